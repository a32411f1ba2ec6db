// scan: plays a tape through (or the stretch asked for), reads the deck's label
// in every field, and writes its timecode report: frames.csv as the pass runs,
// then breaks.csv, report.txt and timeline.svg.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "house_clock.h"
#include "interrupt.h"
#include "printable.h"
#include "scan_report.h"
#include "scan_start.h"
#include "timecode_text.h"
#include "vdx_host.h"

namespace vdxhost {

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;
// Play that has not begun (with servo lock) this long after the command failed.
constexpr int64_t kPlayStartLimit = 10 * kSecond;
constexpr int kCapturesPerDrain = 64;

void fail_line(const std::string& text) {
    std::fprintf(stderr, "vdxhost: %s\n", printable(text).c_str());
}

bool playing(const Report& r) {
    bool moving = r.mode == kModePlay || r.mode == kModeRecord;
    // Without the status bytes the mode is all there is.
    return moving && (!r.hasNews || (r.news.status[2] & 0x80));
}

struct Pass {
    Session& s;
    FILE* frames = nullptr;
    std::string framesPath;
    std::vector<FieldObservation> seen;
    int64_t lastField = -1;
    int64_t playingSince = 0; // arrival of the first status that said play with servo lock
    int64_t endField = -1;    // --for: the last field to read
    int32_t to = -1;          // --to: the label to stop at, once shown
    bool reached = false;     // --to or --for reached
    bool writeFailed = false;
    explicit Pass(Session& session) : s(session) {}
    ~Pass() {
        if (frames) std::fclose(frames);
    }
};

// One field of the pass: kept, logged, and checked against the end asked for.
// --to ends the pass at the first field that shows its label, or that runs past
// it across fields missed while the label ran on: a jump over it is a break to
// report, not the end.
void add_field(Pass& p, const FieldObservation& o) {
    if (o.field <= p.lastField || p.reached) return;
    bool ranPastTo = false;
    if (p.to >= 0 && o.hasTime && !p.seen.empty() && p.seen.back().hasTime) {
        const FieldObservation& last = p.seen.back();
        int64_t ran = int64_t(o.frames) - last.frames, frames = (o.field - last.field) / 2 + 1;
        ranPastTo = last.frames < p.to && o.frames > p.to && ran <= frames;
    }
    p.lastField = o.field;
    p.seen.push_back(o);
    if (!p.writeFailed && std::fputs(frames_csv_row(o, p.s.rate).c_str(), p.frames) < 0)
        p.writeFailed = true;
    if ((p.to >= 0 && o.hasTime && o.frames == p.to) || ranPastTo ||
        (p.endField >= 0 && o.field >= p.endField))
        p.reached = true;
}

// The time replies since the last call: each names the frame showing in the
// field its request reached the deck in, which the deck shows in that frame's
// two fields. That field lies between the request's departure (it may leave
// late, never early) and the reply's arrival: a reply whose request and
// arrival fall in different frames cannot be placed, and its frame counts as
// not seen rather than risk a break that is not on the tape. Replies from
// before play had locked are not judged.
void add_captures(Pass& p, int16_t mode) {
    TWCapture c[kCapturesPerDrain];
    int32_t n = 0;
    do {
        n = p.s.plugin.scanCaptures(1, c, kCapturesPerDrain, nullptr);
        for (int32_t i = 0; i < n; ++i) {
            if (p.playingSince == 0 || c[i].ust < p.playingSince) continue;
            int64_t asked = house_sample(p.s.rate, c[i].askedUst).msc;
            int64_t answered = house_sample(p.s.rate, c[i].ust).msc;
            if (c[i].askedUst == 0 || (asked | 1) != (answered | 1)) continue;
            FieldObservation o;
            o.hasTime = c[i].hasTime != 0;
            o.frames = c[i].frames;
            o.drop = c[i].drop != 0;
            o.userBits = c[i].userBits;
            o.mode = mode;
            for (int64_t f : {asked & ~int64_t{1}, asked | 1}) {
                o.field = f;
                o.ust = timecode::field_start_ust(p.s.rate, f);
                add_field(p, o);
            }
        }
    } while (n == kCapturesPerDrain);
}

std::string progress_text(const Pass& p, int64_t started, size_t breaks) {
    std::string label = "--:--:--:--";
    if (!p.seen.empty() && p.seen.back().hasTime)
        label = frames_to_timecode(p.seen.back().frames, p.s.rate, p.seen.back().drop);
    else if (!p.seen.empty())
        label = "blank tape ";
    double elapsed = double(timecode::now_ust() - started) / double(kSecond);
    return "scanning " + label + "  " + tape_time_text(elapsed) + "  breaks " +
           std::to_string(breaks);
}

// Opens DIR/frames.csv (making DIR) and writes its header.
bool open_frames(Pass& p, const std::string& dir) {
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        fail_line("cannot make " + dir + ": " + std::strerror(errno));
        return false;
    }
    p.framesPath = dir + "/frames.csv";
    p.frames = std::fopen(p.framesPath.c_str(), "w");
    if (!p.frames || std::fputs(frames_csv_header().c_str(), p.frames) < 0) {
        fail_line("cannot write " + p.framesPath + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void stop_deck(Session& s) {
    s.rec.mode = kModeStop;
    run_command(s, cmdNewMode);
}

} // namespace

int run_scan(Session& s, const Options& o) {
    Report first;
    if (!settled_status(s, &first)) return deck_silent(s);
    if (int status = not_ready(s, first); status != kExitOk) return status;
    Pass p(s);
    if (!o.scanTo.empty()) {
        std::string error;
        if (!timecode_to_frames(o.scanTo, first.rate, first.drop, &p.to, &error)) {
            fail_line(error);
            return kExitUsage;
        }
    }
    if (!open_frames(p, o.reportDir)) return kExitFailed;
    int status = o.scanFrom.empty() ? rewind_to_head(s) : run_goto(s, o.scanFrom);
    if (status != kExitOk) return status;

    bool captures = s.plugin.scanCaptures != nullptr;
    if (captures) s.plugin.scanCaptures(1, nullptr, 0, nullptr);
    s.rec.mode = kModePlay;
    run_command(s, cmdNewMode);

    ScanEnd end;
    if (!captures)
        end.notes.push_back("the plug-in has no scan mode: the labels are the status reports "
                            "alone, blank tape and user bits could not be seen, and a break may "
                            "show up to two frames late.");
    bool live = isatty(STDOUT_FILENO);
    int64_t started = timecode::now_ust(), lastLine = 0;
    int64_t fieldsToRead =
        o.scanSeconds > 0
            ? int64_t(std::ceil(o.scanSeconds * (s.rate == 25 ? 50.0 : 60000.0 / 1001)))
            : -1;
    size_t breaks = 0;
    while (true) {
        wait_next_field(s);
        if (abort_requested()) {
            clear_interrupts();
            end = ScanEnd{true, "stopped by Ctrl-C", end.notes};
            stop_deck(s);
            break;
        }
        Report r = poll_status(s);
        s.last = r;
        if (r.hasNews && r.news.lineEnded) {
            end = ScanEnd{true, "the line to the deck was closed", end.notes};
            break;
        }
        if (deck_quiet(r, started)) {
            end = ScanEnd{true, "the deck stopped answering", end.notes};
            break;
        }
        if (p.playingSince == 0 && playing(r)) {
            p.playingSince = r.hasNews ? r.news.statusUst : r.ust;
            if (fieldsToRead >= 0)
                p.endField = house_sample(s.rate, timecode::now_ust()).msc + fieldsToRead;
        }
        if (p.playingSince == 0) {
            if (timecode::now_ust() - started > kPlayStartLimit) {
                stop_deck(s);
                fail_line("scan: the deck did not play (it reports " + report_line(r) + ")");
                return kExitFailed;
            }
            if (captures) s.plugin.scanCaptures(1, nullptr, 0, nullptr); // not yet at speed
            continue;
        }
        if (captures)
            add_captures(p, r.mode);
        else if (playing(r))
            add_field(p, report_observation(r, s.rate));
        if (p.writeFailed) {
            fail_line("cannot write " + p.framesPath + ": " + std::strerror(errno));
            end = ScanEnd{true, "frames.csv could not be written", end.notes};
            stop_deck(s);
            break;
        }
        if (p.reached) {
            stop_deck(s);
            end.why = o.scanTo.empty() ? "after the " + std::to_string(int64_t(o.scanSeconds)) +
                                             " seconds asked for"
                                       : "at " + o.scanTo + ", as asked";
            break;
        }
        if (!playing(r)) {
            bool tapeEnd = r.hasNews && (r.news.status[8] & 0x10);
            end.why = tapeEnd ? "at the end of the tape"
                              : "the deck left play (" + mode_words(r.mode) + ")";
            break;
        }
        int64_t now = timecode::now_ust();
        if (now - lastLine >= (live ? kSecond / 4 : 10 * kSecond)) {
            breaks = find_breaks(p.seen, s.rate).breaks.size();
            std::printf(live ? "\r%s\033[K" : "%s\n", progress_text(p, started, breaks).c_str());
            std::fflush(stdout);
            lastLine = now;
        }
    }
    if (captures) s.plugin.scanCaptures(0, nullptr, 0, nullptr);
    if (live) std::printf("\n");

    bool framesOk = std::fflush(p.frames) == 0 && !std::ferror(p.frames);
    ScanFindings found = find_breaks(p.seen, s.rate);
    std::string error;
    if (!write_scan_files(o.reportDir, found, end, &error) || !framesOk) {
        fail_line(framesOk ? error : "cannot write " + p.framesPath + ": " + std::strerror(errno));
        return kExitFailed;
    }
    std::string cut = end.cutShort ? " (" + end.why + ")" : "";
    std::printf(
        "%zu break%s in %s of tape%s; the report is in %s\n", found.breaks.size(),
        found.breaks.size() == 1 ? "" : "s",
        tape_time_text(fields_to_seconds(found.lastField - found.firstField, s.rate)).c_str(),
        cut.c_str(), printable(o.reportDir).c_str());
    std::fflush(stdout);
    if (end.cutShort && end.why == "stopped by Ctrl-C") return kExitInterrupted;
    return end.cutShort ? kExitFailed : kExitOk;
}

} // namespace vdxhost
