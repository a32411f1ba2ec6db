// House sync arithmetic, shared with the deck emulator so both follow one rule.
#include "house_clock.h"

#include <ctime>

#include "house_sync.h"

namespace vdxhost {

int64_t now_ust() {
    return deckemu::now_ust();
}

ClockSample house_sample(int rate, int64_t ust) {
    ClockSample s;
    s.msc = deckemu::field_at_ust(rate, ust);
    s.ust = deckemu::field_start_ust(rate, s.msc);
    return s;
}

int64_t field_start(int rate, int64_t msc) {
    return deckemu::field_start_ust(rate, msc);
}

void sleep_until(int64_t ust) {
    if (ust <= 0) return;
    timespec ts{};
    ts.tv_sec = time_t(ust / 1'000'000'000);
    ts.tv_nsec = long(ust % 1'000'000'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

} // namespace vdxhost
