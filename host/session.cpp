// Calls into the plug-in with the house clock, and the status polling of a host.
#include "session.h"

#include "house_clock.h"
#include "interrupt.h"
#include "timecode_text.h"
#include "vdx_host.h"

namespace vdxhost {

namespace {

constexpr int64_t kSecond = 1'000'000'000;
// Until the deck has said its frame rate the clock's field length is unknown:
// polls in that time are spaced as 59.94 fields a second would be.
constexpr int64_t kUnclockedField = 16'683'334;
constexpr int kSettleMinFields = 4;
// A deck answers within milliseconds; a busy machine may hold the host back for
// a good part of a second. Silence this long means the deck is not answering.
constexpr int64_t kLongestSilence = 3 * kSecond;
constexpr int kSettleMaxFields = 180;
// The plug-in queues its frames to leave on coming field boundaries, at most a
// few fields after the call that sent them, and closing the line drops what has
// not left yet: a stop that ends a cancelled locate, for one.
constexpr int64_t kQueuedFramesLeave = 120'000'000;

// After first contact, a deck that the plug-in asks and that says nothing for
// this long has gone quiet.
constexpr int64_t kQuietLimit = kSecond;
// A deck that refuses the requests for its status this long will not answer them.
constexpr int kRefusedFields = 30;

Session* gWatched = nullptr;
Session* gActive = nullptr; // the session whose plug-in waits may consult the deck's news

void count_alert(DeviceRecord*) {
    if (gWatched) gWatched->alerts++;
}

void count_parent(Widget) {
    if (gWatched) gWatched->alerts++;
}

DeckNews news_of(const Session& s) {
    DeckNews n{};
    if (s.plugin.news) s.plugin.news(&n);
    return n;
}

// The host's abort check: Ctrl-C, or a deck gone quiet while the plug-in waits
// on it (a wait of the plug-in's own would take many seconds to give up).
int32_t check_abort(DeviceRecord*) {
    if (abort_requested()) return 1;
    if (!gActive || !gActive->plugin.news) return 0;
    Report r;
    r.hasNews = true;
    r.news = news_of(*gActive);
    if (!deck_quiet(r, gActive->waitStart)) return 0;
    gActive->deckLost = true;
    gActive->last = r;
    return 1;
}

// Calls the entry point with the sample already in the record.
int32_t enter(Session& s, uint32_t selector) {
    int32_t result = s.plugin.entry(selector, &s.rec);
    s.lastCall = timecode::now_ust();
    return result;
}

} // namespace

int32_t call_plugin(Session& s, uint32_t selector) {
    if (s.clocked) {
        ClockSample sample = house_sample(s.rate, timecode::now_ust());
        s.rec.ust = sample.ust;
        s.rec.msc = sample.msc;
    } else {
        s.rec.ust = 0;
        s.rec.msc = 0;
    }
    return enter(s, selector);
}

int32_t run_command(Session& s, uint16_t command) {
    s.rec.command = command;
    if (command != cmdStatus) s.waitStart = timecode::now_ust();
    return call_plugin(s, dsCommand);
}

Report poll_status(Session& s) {
    run_command(s, cmdStatus);
    Report r;
    if (s.plugin.news) {
        r.hasNews = true;
        r.news = news_of(s);
    }
    r.mode = s.rec.mode;
    r.timeCode = s.rec.timeCode;
    r.drop = s.rec.timeFormat != 0;
    r.rate = s.rec.timeRate == 25 ? 25 : 30;
    r.ust = s.rec.ust;
    r.msc = s.rec.msc;
    return r;
}

void wait_next_field(const Session& s) {
    int64_t now = timecode::now_ust();
    // A little into the next field, so that the sample names it.
    int64_t until =
        s.clocked ? timecode::field_start_ust(s.rate, house_sample(s.rate, now).msc + 1) + 500'000
                  : now + kUnclockedField;
    // A signal cuts a sleep short, and its handler may run only after the sleep has
    // returned: sleep on until the field has come or an abort has been asked for.
    while (timecode::now_ust() < until && !abort_requested()) sleep_until(until);
}

bool deck_quiet(const Report& r, int64_t since) {
    if (!r.hasNews) return false;
    if (r.news.lineEnded) return true;
    int64_t from = r.news.replyUst > since ? r.news.replyUst : since;
    return r.news.sentUst > r.news.replyUst && timecode::now_ust() - from > kQuietLimit;
}

bool start_device(Session& s) {
    Hooks h = hooks();
    h.checkAbort = check_abort;
    set_hooks(h);
    gActive = &s;
    s.clocked = false;
    call_plugin(s, dsRestart);

    // Without a clock sample the plug-in asks the deck for its type at once and
    // then for the time. A time that arrived after this point was read after
    // the type, so the rate reported with it is the deck's own. The sample's
    // field stays 0 so that no poll is placed on a field yet; its UST makes the
    // plug-in report the arrival time of the last time it read.
    int64_t start = timecode::now_ust();
    s.waitStart = start;
    s.damagedBefore = news_of(s).damaged;
    int64_t deadline = start + kLongestSilence;
    while (timecode::now_ust() < deadline && !abort_requested()) {
        s.rec.command = cmdStatus;
        s.rec.ust = timecode::now_ust();
        s.rec.msc = 0;
        enter(s, dsCommand);
        DeckNews n = news_of(s);
        s.last.hasNews = s.plugin.news != nullptr;
        s.last.news = n;
        if (n.lineEnded) break;
        // A deck without a cassette has no time to give: its "no time data"
        // reply, after its device type, is news as good.
        if (s.rec.ust > start || n.noTimeUst > start) {
            s.rate = s.rec.timeRate == 25 ? 25 : 30;
            s.clocked = true;
            return true;
        }
        sleep_until(timecode::now_ust() + kUnclockedField);
    }
    s.clocked = true; // carry on at 30 frames; the caller decides
    return false;
}

namespace {

// Stopped, a report carries the arrival time of the last time read; playing,
// the current field: either way news from after `start`. With the deck's news,
// its status must have come since as well, and a time or word that it has none.
bool news_since(const Report& r, int64_t start) {
    if (!r.hasNews) return r.ust > start;
    const DeckNews& n = r.news;
    return n.statusUst > start && (r.ust > start || n.noTimeUst > start);
}

} // namespace

bool settled_status(Session& s, Report* report) {
    int64_t start = timecode::now_ust();
    s.waitStart = start;
    s.damagedBefore = news_of(s).damaged;
    for (int field = 1; field <= kSettleMaxFields && !abort_requested(); ++field) {
        wait_next_field(s);
        *report = poll_status(s);
        s.last = *report;
        if (field >= kSettleMinFields && news_since(*report, start)) return true;
        if (deck_quiet(*report, start)) return false;
        const DeckNews& n = report->news;
        if (field >= kRefusedFields && n.refusedUst > start && n.statusUst <= start) return false;
    }
    return false;
}

void stop_device(Session& s) {
    int64_t until = s.lastCall + kQueuedFramesLeave;
    while (timecode::now_ust() < until) sleep_until(until);
    call_plugin(s, dsCleanup);
    if (gWatched == &s) gWatched = nullptr;
    if (gActive == &s) gActive = nullptr;
}

void watch_alerts(Session& s) {
    gWatched = &s;
    Hooks h = hooks();
    h.suspended = count_alert;
    h.parentAsked = count_parent;
    set_hooks(h);
}

} // namespace vdxhost
