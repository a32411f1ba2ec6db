// One run of the plug-in against one deck: the device record, the calls into
// the plug-in with the house clock's sample, and the status reports.
#ifndef HOST_SESSION_H
#define HOST_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_module.h"

namespace vdxhost {

// Machine modes the plug-in reports.
enum MachineModeValue : int16_t {
    kModeStop = 0,
    kModePlay = 1,
    kModeStill = 4,
    kModeFastForward = 5,
    kModeRewind = 6,
    kModeRecord = 7,
    kModeForward = 9, // shuttle, jog or variable speed forward
    kModeReverse = 10,
};

// What a status call reported.
struct Report {
    int16_t mode = -1;
    int32_t timeCode = 0;
    bool drop = false;
    int rate = 30;
    int64_t ust = 0;
    int64_t msc = 0;
    bool hasNews = false; // the plug-in tells what the deck last said
    DeckNews news{};
    // The deck has given a position (a deck without a cassette has none).
    bool timeKnown() const { return !hasNews || news.timeUst != 0; }
};

struct Session {
    PluginModule plugin;
    DeviceRecord rec{};
    std::string device;   // the serial line the plug-in is given
    int rate = 30;        // of the house clock, once known
    bool clocked = false; // calls carry a sample of the house clock
    int alerts = 0;       // dialogs the plug-in raised (an alert, without a display)
    int64_t lastCall = 0; // UST at which the last call into the plug-in returned
    // Why the last wait for the deck ended without its news: the report it got
    // and when the wait began; deckLost once the deck fell silent or the line
    // went while the plug-in waited on it.
    Report last;
    int64_t waitStart = 0;
    int damagedBefore = 0; // damaged replies counted when the wait began
    bool deckLost = false;
};

// Calls the entry point with the house clock's sample in the record (none while
// the clock is not yet known) and returns its result.
int32_t call_plugin(Session& s, uint32_t selector);
int32_t run_command(Session& s, uint16_t command);

// One status call and what it reported.
Report poll_status(Session& s);

// Starts the plug-in on its line (restart with the stored settings) and learns
// the deck's frame rate from its first answers, so that the house clock runs at
// the deck's field rate. False when the deck did not answer within three seconds,
// or Ctrl-C came first.
bool start_device(Session& s);

// Polls once a field until the plug-in reports what the deck said after the
// polling began: its status and its time (or that it has none). False when the
// deck did not answer the status request, refused it, fell silent for a second,
// the line went, or Ctrl-C came first; s.last and s.waitStart then tell which.
bool settled_status(Session& s, Report* report);

// The deck has said nothing for a second since `since` although the plug-in
// asked, or its line has gone.
bool deck_quiet(const Report& r, int64_t since);

// Waits for the next field of the house clock.
void wait_next_field(const Session& s);

// Releases the device data and closes the line, once what the plug-in queued
// on the line has left.
void stop_device(Session& s);

// Counts dialogs the plug-in raises from now on in s.alerts.
void watch_alerts(Session& s);

std::string mode_words(int16_t mode);

// The conditions the status bytes report, in words: "local", "no cassette",
// "record inhibit", "servo lock".
std::vector<std::string> condition_words(const Report& r);

// "play 01:00:10;12", then the conditions: "stop 00:00:00:00  local".
std::string report_line(const Report& r);

// {"mode":"play","timecode":"01:00:10;12","frames":107892,"field":...,"ust":...,
//  "conditions":[...]}; timecode and frames are null while the deck has given none.
std::string report_json(const Report& r);

} // namespace vdxhost

#endif
