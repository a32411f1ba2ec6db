// Frame counts of the timecodes the deck reports, and back.
#include <algorithm>

#include "TimecodeRules.h"
#include "X-Tarnwick.h"

extern "C" {

void TimeToLong(int32_t* out, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                int16_t rate, int16_t dropFlag) {
    int64_t count;
    if (dropFlag) {
        int64_t m = minutes % 10;
        // A skipped label counts as the minute's first frame.
        int64_t within = std::max<int64_t>(0, int64_t{seconds} * 30 + frames - (m != 0 ? 2 : 0));
        count = DropLabelCount(hours, minutes, within);
    } else {
        count = static_cast<int64_t>(NominalLabelCount(hours, minutes, seconds, frames, rate));
    }
    *out = static_cast<int32_t>(count);
}

void LongToTime(int32_t count, int16_t* hoursOut, int16_t* minutesOut, int16_t* secondsOut,
                int16_t* framesOut, int16_t rate, int16_t dropFlag) {
    // Drop-frame counting always has 30 labels a second, whatever the rate says.
    if (!dropFlag && rate <= 0) return; // no timecode at a rate of 0
    int64_t c = count;
    if (c < 0) {
        int32_t day = 0;
        TimeToLong(&day, 24, 0, 0, 0, rate, dropFlag);
        c %= day;
        if (c < 0) c += day;
    }
    LabelFields l = dropFlag ? DropCountToLabel(c) : NominalCountToLabel(c, rate);
    *hoursOut = static_cast<int16_t>(l.hours);
    *minutesOut = static_cast<int16_t>(l.minutes);
    *secondsOut = static_cast<int16_t>(l.seconds);
    *framesOut = static_cast<int16_t>(l.frames);
}

} // extern "C"
