// Frame counts and timecodes for the command layer: signed counts, truncating
// division, no clamping, hours not wrapped at 24.
#include "Sony422.h"
#include "TimecodeRules.h"
#include "X-Tarnwick.h"

extern "C" {

void FramesToSmpteTime(int32_t count, int16_t rate, int16_t dropFlag, SmpteTime* out) {
    if (dropFlag) return StoreLabel(DropCountToLabel(count), out);
    if (rate == 0) return;
    StoreLabel(NominalCountToLabel(count, rate), out);
}

int32_t SmpteTimeToFrames(const SmpteTime* time, int16_t rate, int16_t dropFlag) {
    // Cut to the low 32 bits, so large fields wrap rather than overflow.
    int64_t h = time->hours, m = time->minutes, s = time->seconds, f = time->frames;
    if (dropFlag) {
        // The first label of minute m is second 00 frame 02 unless m is a tenth.
        return static_cast<int32_t>(DropLabelCount(h, m, 30 * s + f - (m % 10 > 0 ? 2 : 0)));
    }
    return static_cast<int32_t>(NominalLabelCount(h, m, s, f, rate));
}

uint8_t SonySmpteIsDrop(uint32_t /*locationWord*/) {
    return static_cast<uint8_t>(IsDropFrame);
}

} // extern "C"
