#include "house_clock.h"

#include <ctime>

namespace vdxhost {

ClockSample house_sample(int rate, int64_t ust) {
    ClockSample s;
    s.msc = timecode::field_at_ust(rate, ust);
    s.ust = timecode::field_start_ust(rate, s.msc);
    return s;
}

void sleep_until(int64_t ust) {
    if (ust <= 0) return;
    timespec ts{};
    ts.tv_sec = time_t(ust / 1'000'000'000);
    ts.tv_nsec = long(ust % 1'000'000'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

} // namespace vdxhost
