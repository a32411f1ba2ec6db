// The host's video clock, locked to house sync by the rule the deck follows
// (timecode's video clock): a sample of the field current at a moment, and
// sleeping until a moment.
#ifndef HOST_HOUSE_CLOCK_H
#define HOST_HOUSE_CLOCK_H

#include <cstdint>

#include "video_clock.h"

namespace vdxhost {

struct ClockSample {
    int64_t ust = 0; // start of the field
    int64_t msc = 0; // its number
};

// The field current at `ust` for video of `rate` frames a second (25 or 30).
ClockSample house_sample(int rate, int64_t ust);

// Sleeps until `ust`; returns early when a signal arrives.
void sleep_until(int64_t ust);

} // namespace vdxhost

#endif
