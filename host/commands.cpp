// status, transport, shuttle, goto, locate and features.
#include "commands.h"

#include <cstdio>
#include <cstring>

#include "house_clock.h"
#include "interrupt.h"
#include "printable.h"
#include "timecode_text.h"
#include "vdx_host.h"

namespace vdxhost {

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;
// How long a deck is given to take up a transport command before it is asked.
constexpr int64_t kSettleAfterCommand = 500 * kMs;
// A cue to a far timecode may wind the whole tape.
constexpr int64_t kLongestCue = 300 * kSecond;
// A cue is over once the position has held this long.
constexpr int64_t kCueHeld = 2 * kSecond;

// Locate results of the plug-in.
constexpr int32_t kCancelled = 1;
constexpr int32_t kRefused = -1;
constexpr int32_t kReplyTimeOut = 900;
constexpr int32_t kBusy = 901;
constexpr int32_t kLocal = 930;
constexpr int32_t kNoCassette = 931;
constexpr int32_t kNoMotion = 932;
constexpr int32_t kRecordInhibited = 933;
constexpr int kShortestPreroll = 3;

struct ModeCommand {
    const char* name;
    int16_t mode;
};

constexpr ModeCommand kModeCommands[] = {
    {"stop", 0}, {"play", 1},   {"still", 4}, {"ff", 5},
    {"rew", 6},  {"record", 7}, {"step", 9},  {"back", 10},
};

void fail_line(const std::string& text) {
    std::fprintf(stderr, "vdxhost: %s\n", printable(text).c_str());
}

std::string on_device(const Session& s) {
    return " on " + s.device;
}

// The deck fell silent or its line went while the plug-in waited on it: says
// which. Nothing more is sent.
int deck_lost(const Session& s, const std::string& during) {
    if (s.last.news.lineEnded)
        fail_line("the line to the deck" + on_device(s) + " was closed " + during);
    else
        fail_line("the deck" + on_device(s) + " stopped answering " + during);
    return kExitFailed;
}

// The alert texts a deck that cannot be driven gets, as the plug-in shows them.
constexpr const char* kLocalAlert =
    "Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote.";
constexpr const char* kNoCassetteAlert = "Cannot complete command:\nNo media in machine.";

} // namespace

int not_ready(const Session& s, const Report& r) {
    if (!r.hasNews) return kExitOk;
    if (r.news.status[0] & 0x01) {
        std::fprintf(stderr, "%s\n", kLocalAlert);
        fail_line("the deck" + on_device(s) + " is in local mode (switch it to remote)");
        return kExitFailed;
    }
    if (r.news.status[0] & 0x20) {
        std::fprintf(stderr, "%s\n", kNoCassetteAlert);
        fail_line("there is no cassette in the deck" + on_device(s));
        return kExitFailed;
    }
    return kExitOk;
}

namespace {

// Tells a moving deck to stop after Ctrl-C; the exit status of a cancelled command.
int cancelled(Session& s, const std::string& what) {
    clear_interrupts();
    s.rec.mode = kModeStop;
    run_command(s, cmdNewMode);
    fail_line(what + " cancelled; the deck was told to stop");
    return kExitInterrupted;
}

// Keeps polling, as a host does, for `span`.
void poll_for(Session& s, int64_t span) {
    int64_t end = timecode::now_ust() + span;
    while (timecode::now_ust() < end && !abort_requested()) {
        wait_next_field(s);
        poll_status(s);
    }
}

// A transport command the deck did not take shows an alert (or its text on
// standard error when there is no display).
// A record the cassette does not allow is refused without an alert.
int after_command(Session& s, int alertsBefore, const std::string& what, bool recording = false) {
    Report r;
    if (s.alerts == alertsBefore && !recording) return show_status(s);
    if (!settled_status(s, &r)) return deck_silent(s);
    std::printf("%s\n", report_line(r).c_str());
    std::fflush(stdout);
    if (s.alerts != alertsBefore) {
        fail_line("the deck did not take " + what +
                  (dialog_parent() ? " (see the alert)" : " (see the message above)"));
        return kExitFailed;
    }
    if (r.hasNews && (r.news.status[8] & 0x01) && r.mode != kModeRecord) {
        fail_line("the deck did not take " + what + ": the cassette does not allow recording");
        return kExitFailed;
    }
    return not_ready(s, r);
}

// A mode change or a shuttle: the value goes in the record's mode field.
int run_transport(Session& s, uint16_t command, int16_t value, const std::string& what) {
    Report before;
    if (!settled_status(s, &before)) return deck_silent(s);
    int alerts = s.alerts;
    s.rec.mode = value;
    run_command(s, command);
    poll_for(s, kSettleAfterCommand);
    return after_command(s, alerts, what, command == cmdNewMode && value == kModeRecord);
}

// Reads a typed timecode at the deck's own rate and drop-frame mode.
bool deck_frames(Session& s, const std::string& text, Report* deck, int32_t* frames, int* exit) {
    if (!settled_status(s, deck)) {
        *exit = deck_silent(s);
        return false;
    }
    std::string error;
    if (!timecode_to_frames(text, deck->rate, deck->drop, frames, &error)) {
        fail_line(error);
        *exit = kExitUsage;
        return false;
    }
    return true;
}

} // namespace

int run_goto(Session& s, const std::string& text) {
    Report deck;
    int32_t target = 0;
    int exit = kExitOk;
    if (!deck_frames(s, text, &deck, &target, &exit)) return exit;
    int alerts = s.alerts;
    s.rec.timeCode = target;
    s.rec.timeRate = int16_t(deck.rate);
    s.rec.timeFormat = deck.drop ? 1 : 0;
    run_command(s, cmdGoTo);
    if (s.deckLost) return deck_lost(s, "before the cue");
    if (abort_requested()) return cancelled(s, "goto " + text);
    if (s.alerts != alerts) return after_command(s, alerts, "the cue");

    // The deck cues on its own: follow it until it holds still at the target,
    // for as long as a cue across a whole tape takes (Ctrl-C ends the wait).
    int64_t start = timecode::now_ust();
    int64_t end = start + kLongestCue;
    int64_t heldSince = start;
    int32_t last = deck.timeCode;
    Report r;
    while (!abort_requested()) {
        if (timecode::now_ust() >= end) {
            s.rec.mode = kModeStop;
            run_command(s, cmdNewMode);
            fail_line("goto " + text + ": the deck did not get there in " +
                      std::to_string(kLongestCue / kSecond) + " s; it was told to stop");
            return kExitFailed;
        }
        wait_next_field(s);
        r = poll_status(s);
        s.last = r;
        if (deck_quiet(r, start)) return deck_lost(s, "during the cue");
        if (r.timeCode != last) {
            last = r.timeCode;
            heldSince = timecode::now_ust();
        } else if (r.timeCode == target && (r.mode == kModeStill || r.mode == kModeStop)) {
            break;
        } else if (timecode::now_ust() - heldSince > kCueHeld) {
            std::printf("%s\n", report_line(r).c_str());
            fail_line("goto " + text + ": the deck did not get there; it holds at " +
                      frames_to_timecode(r.timeCode, r.rate, r.drop));
            return kExitFailed;
        }
    }
    if (abort_requested()) return cancelled(s, "goto " + text);
    return show_status(s);
}

namespace {

std::string locate_failure(int32_t result, int preroll) {
    switch (result) {
    case kCancelled: return "cancelled; the deck was told to stop";
    case kRefused:
        return preroll < kShortestPreroll
                   ? "refused: the preroll must be at least 3 seconds"
                   : "gave up: the position did not change after play; the deck was told to stop";
    case kReplyTimeOut: return "the deck did not answer";
    case kBusy: return "the deck was still busy with another command";
    case kLocal: return "the deck is in local mode (switch it to remote)";
    case kNoCassette: return "there is no cassette in the deck";
    case kNoMotion: return "the tape did not move after play; the deck was told to stop";
    case kRecordInhibited: return "the cassette does not allow recording";
    default: return "failed with code " + std::to_string(result);
    }
}

int run_locate(Session& s, const std::string& text, int preroll) {
    Report deck;
    int32_t target = 0;
    int exit = kExitOk;
    if (!deck_frames(s, text, &deck, &target, &exit)) return exit;
    s.rec.timeCode = target;
    s.rec.timeRate = int16_t(deck.rate);
    s.rec.timeFormat = deck.drop ? 1 : 0;
    s.rec.preroll = int16_t(preroll);
    int64_t started = timecode::now_ust();
    int32_t result = run_command(s, cmdLocate);
    double seconds = double(timecode::now_ust() - started) / double(kSecond);
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    if (s.deckLost) return deck_lost(s, std::string("during the locate, after ") + took);
    if (result != 0) {
        fail_line("locate " + text + ": " + locate_failure(result, preroll) + ", " + took);
        bool interrupted = result == kCancelled && abort_requested();
        clear_interrupts();
        if (!quit_requested()) show_status(s);
        return interrupted ? kExitInterrupted : kExitFailed;
    }
    int64_t start = int64_t(target) - int64_t(deck.rate) * preroll;
    std::printf("playing from %s, %s\n",
                frames_to_timecode(start < 0 ? 0 : start, deck.rate, deck.drop).c_str(), took);
    std::fflush(stdout);
    // Where the tape runs a moment later.
    poll_for(s, kSecond);
    return show_status(s);
}

} // namespace

int deck_silent(const Session& s) {
    if (abort_requested()) return kExitInterrupted;
    const Report& r = s.last;
    const DeckNews& n = r.news;
    if (!r.hasNews || (n.replyUst <= s.waitStart && !n.lineEnded)) {
        fail_line("no answer from the deck" + on_device(s));
    } else if (n.lineEnded) {
        fail_line("the line to the deck" + on_device(s) + " was closed");
    } else if (n.refusedUst > s.waitStart) {
        fail_line("the deck" + on_device(s) + " refused the requests for its status");
    } else if (n.damaged > s.damagedBefore && n.timeUst <= s.waitStart &&
               n.noTimeUst <= s.waitStart) {
        fail_line("the deck" + on_device(s) +
                  " sent only damaged time replies (bad checksums, or digits that are not BCD)");
    } else if (n.statusUst <= s.waitStart) {
        fail_line("the deck" + on_device(s) + " did not answer the status request");
    } else {
        fail_line("the deck" + on_device(s) + " stopped answering");
    }
    return kExitFailed;
}

int show_status(Session& s, bool json) {
    Report r;
    if (!settled_status(s, &r)) return deck_silent(s);
    std::printf("%s\n", (json ? report_json(r) : report_line(r)).c_str());
    std::fflush(stdout);
    return not_ready(s, r);
}

int run_features(Session& s) {
    int32_t result = run_command(s, cmdGetFeatures);
    if (result != 0) {
        fail_line("the plug-in refused the features query (code " + std::to_string(result) + ")");
        return kExitFailed;
    }
    const PluginModule& p = s.plugin;
    std::string name = p.displayName;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string shown = printable(name.empty() ? p.path : name);
    if (!p.vendor.empty()) shown += " (" + printable(p.vendor) + ")";
    std::printf("plug-in   %s\n", shown.c_str());
    std::printf("version   0x%lX\n", static_cast<unsigned long>(p.version));
    std::printf("features  0x%08X\n", static_cast<uint32_t>(s.rec.features));
    return kExitOk;
}

int run_device_command(Session& s, const Options& o) {
    if (o.command == "status") return show_status(s, o.json);
    if (o.command == "watch") return run_watch(s, o.logFile, o.json);
    if (o.command == "scan") return run_scan(s, o);
    if (o.command == "shuttle") return run_transport(s, cmdShuttle, o.shuttleSpeed, "the shuttle");
    if (o.command == "goto") return run_goto(s, o.timecode);
    if (o.command == "locate") return run_locate(s, o.timecode, o.preroll);
    for (const ModeCommand& m : kModeCommands)
        if (o.command == m.name) return run_transport(s, cmdNewMode, m.mode, m.name);
    fail_line("unknown command '" + o.command + "'");
    return kExitUsage;
}

} // namespace vdxhost
