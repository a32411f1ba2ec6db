// The host's video clock, locked to house sync: field n starts at UST n times
// the field length (59.94 fields a second for 30-frame video, 50 for 25), the
// same rule the deck follows. UST is CLOCK_MONOTONIC in nanoseconds.
#ifndef HOST_HOUSE_CLOCK_H
#define HOST_HOUSE_CLOCK_H

#include <cstdint>

namespace vdxhost {

struct ClockSample {
    int64_t ust = 0; // start of the field
    int64_t msc = 0; // its number
};

int64_t now_ust();

// The field current at `ust` for video of `rate` frames a second (25 or 30).
ClockSample house_sample(int rate, int64_t ust);

// UST at which field `msc` starts.
int64_t field_start(int rate, int64_t msc);

// Sleeps until `ust`; returns early when a signal arrives.
void sleep_until(int64_t ust);

} // namespace vdxhost

#endif
