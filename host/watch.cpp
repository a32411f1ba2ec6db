// watch: status polled every field as a host does, one live line, and a CSV
// row per reported field.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "commands.h"
#include "house_clock.h"
#include "interrupt.h"
#include "printable.h"
#include "scan_report.h"
#include "timecode_text.h"

namespace vdxhost {

namespace {

constexpr int64_t kSecond = 1'000'000'000;

struct Log {
    FILE* file = nullptr;
    bool toStdout = false; // "-": the rows are the standard output
    int64_t lastField = -1;
    ~Log() {
        if (file && !toStdout) std::fclose(file);
    }
};

// The plug-in dates a report to an even field and keeps it for the next field
// too, and a stopped deck's report keeps its capture's field until a new time
// is read: a row goes out only for a field later than the last one logged. Its
// UST is that field's start by the house-sync rule, so one field always has
// one UST.
bool log_row(Log& log, const Report& r, int rate) {
    if (r.msc <= log.lastField) return true;
    log.lastField = r.msc;
    std::fputs(frames_csv_row(report_observation(r, rate), rate).c_str(), log.file);
    if (log.toStdout) std::fflush(log.file);
    return !std::ferror(log.file);
}

// Stopped, a report carries the arrival time of the deck's last time reply; one
// older than a second means the deck has gone quiet.
bool silent(const Report& r, int64_t now) {
    bool running = r.mode == kModePlay || r.mode == kModeRecord;
    return !running && now - r.ust > kSecond;
}

} // namespace

int run_watch(Session& s, const std::string& logFile, bool json) {
    Log log;
    log.toStdout = logFile == "-";
    if (!logFile.empty()) {
        log.file = log.toStdout ? stdout : std::fopen(logFile.c_str(), "w");
        if (!log.file) {
            std::fprintf(stderr, "vdxhost: cannot write %s: %s\n", printable(logFile).c_str(),
                         std::strerror(errno));
            return kExitFailed;
        }
        std::fputs(frames_csv_header().c_str(), log.file);
    }
    // From the first report that carries what the deck said.
    Report first;
    if (!settled_status(s, &first)) return abort_requested() ? kExitOk : deck_silent(s);
    bool live = !json && isatty(STDOUT_FILENO);
    int64_t lastLine = 0;
    std::string lastText;
    bool failed = false;
    while (!abort_requested()) {
        wait_next_field(s);
        if (abort_requested()) break; // Ctrl-C cut the wait short: no field to report
        Report r = poll_status(s);
        if (r.hasNews && r.news.lineEnded) {
            // Nothing more can reach the deck: say so once and end.
            std::fprintf(stderr, "vdxhost: the line to the deck on %s was closed\n",
                         printable(s.device).c_str());
            failed = true;
            break;
        }
        std::string tc = frames_to_timecode(r.timeCode, r.rate, r.drop);
        if (log.file && !log_row(log, r, s.rate)) {
            std::fprintf(stderr, "vdxhost: cannot write %s: %s\n",
                         log.toStdout ? "the standard output" : printable(logFile).c_str(),
                         std::strerror(errno));
            failed = true;
            break;
        }
        if (json) {
            // For scripts: every report, as it comes.
            std::printf("%s\n", report_json(r).c_str());
            std::fflush(stdout);
            continue;
        }
        if (log.toStdout) continue; // the rows are the output: no status line among them
        int64_t now = timecode::now_ust();
        std::string text = mode_words(r.mode);
        text.resize(18, ' ');
        text += tc + "  field " + std::to_string(r.msc);
        if (silent(r, now)) text += "  (no answer from the deck)";
        if (live) {
            std::printf("\r%s\033[K", text.c_str());
            std::fflush(stdout);
        } else if (now - lastLine >= kSecond || text.compare(0, 18, lastText, 0, 18) != 0) {
            // Into a file or a pipe: a line a second, and at each change of mode.
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
            lastLine = now;
            lastText = text;
        }
    }
    if (live && !log.toStdout) std::printf("\n");
    if (log.file && std::fflush(log.file) != 0) {
        std::fprintf(stderr, "vdxhost: cannot write %s: %s\n",
                     log.toStdout ? "the standard output" : printable(logFile).c_str(),
                     std::strerror(errno));
        failed = true;
    }
    return failed ? kExitFailed : kExitOk;
}

} // namespace vdxhost
