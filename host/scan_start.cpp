/*
 * Puts the deck in rewind and then polls it once a field until it has sat in stop on one timecode
 * long enough to count as the head of the tape, returning an exit status. A Ctrl-C, a deck that
 * falls quiet, or a rewind running past five minutes also ends the wait. The timeout and Ctrl-C
 * paths command a stop before returning.
 */
#include "scan_start.h"

#include <cstdio>

#include "commands.h"
#include "house_clock.h"
#include "interrupt.h"
#include "printable.h"
#include "vdx_host.h"

namespace vdxhost {

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;
// A rewind across a whole tape.
constexpr int64_t kLongestRewind = 300 * kSecond;
// Time for the deck to take up the rewind before its stop can mean the head.
constexpr int64_t kTakeUp = 500 * kMs;
// Stopped at one position this long: at the head.
constexpr int64_t kHeld = 300 * kMs;

// Sets stop as the mode, sends it with the new-mode command, prints the message and hands back the
// status given.
int stop_with(Session& s, const std::string& text, int status) {
    s.rec.mode = kModeStop;
    run_command(s, cmdNewMode);
    std::fprintf(stderr, "vdxhost: %s\n", printable(text).c_str());
    return status;
}

} // namespace

int rewind_to_head(Session& s) {
    s.rec.mode = kModeRewind;
    run_command(s, cmdNewMode);
    int64_t start = timecode::now_ust(), heldSince = start;
    int32_t last = -1;
    while (!abort_requested()) {
        if (timecode::now_ust() - start > kLongestRewind)
            return stop_with(s, "scan: the deck did not reach the head of the tape in 300 s",
                             kExitFailed);
        wait_next_field(s);
        Report r = poll_status(s);
        s.last = r;
        if (deck_quiet(r, start)) {
            std::fprintf(stderr, "vdxhost: the deck on %s stopped answering during the rewind\n",
                         printable(s.device).c_str());
            return kExitFailed;
        }
        // Any new timecode, or any mode but stop, restarts the hold. A stop counts only after the
        // take-up time, so a stop reported before the rewind has taken hold is not taken for the
        // head.
        if (r.timeCode != last || r.mode != kModeStop) {
            last = r.timeCode;
            heldSince = timecode::now_ust();
        } else if (timecode::now_ust() - start > kTakeUp &&
                   timecode::now_ust() - heldSince > kHeld) {
            return kExitOk;
        }
    }
    // Cleared so that the Ctrl-C that ended the rewind does not also cut short the stop command
    // and whatever the caller runs next.
    clear_interrupts();
    return stop_with(s, "scan cancelled during the rewind; the deck was told to stop",
                     kExitInterrupted);
}

} // namespace vdxhost
