// The exported conversions with upper-case names and the two text routines.
// Frame counts are taken as unsigned here.
#include "TimeUtils.h"
#include "TimecodeRules.h"

extern "C" {

void FRAMESTOSMPTETIME(uint32_t count, int16_t rate, int16_t dropFlag, SmpteTime* out) {
    if (dropFlag) return StoreLabel(DropCountToLabel(count), out);
    // A zero rate has no timecode; leave the destination alone rather than divide by it.
    if (rate == 0) return;
    // The rate is read as unsigned as well.
    StoreLabel(NominalCountToLabel(count, static_cast<uint32_t>(static_cast<int32_t>(rate))), out);
}

uint32_t SMPTETIMETOFRAMES(const SmpteTime* time, int16_t rate, int16_t dropFlag) {
    // Unsigned throughout: out-of-range fields wrap instead of overflowing.
    auto u = [](int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); };
    uint32_t h = u(time->hours), m = u(time->minutes), s = u(time->seconds), f = u(time->frames);
    if (dropFlag) {
        // The first label of minute m is second 00 frame 02 unless m is a tenth.
        return static_cast<uint32_t>(DropLabelCount(h, m, 30 * int64_t{s} + f - (m % 10 ? 2 : 0)));
    }
    return static_cast<uint32_t>(NominalLabelCount(h, m, s, f, u(rate)));
}

void SmpteTimeToStr(const SmpteTime* time, char* text) {
    const int16_t fields[4] = {time->hours, time->minutes, time->seconds, time->frames};
    for (int i = 0; i < 4; ++i) {
        text[i * 3] = static_cast<char>('0' + fields[i] / 10);
        text[i * 3 + 1] = static_cast<char>('0' + fields[i] % 10);
    }
}

void StrToSmpteTime(const char* text, SmpteTime* out) {
    int16_t fields[4];
    for (int i = 0; i < 4; ++i)
        fields[i] = static_cast<int16_t>((text[i * 3] - '0') * 10 + (text[i * 3 + 1] - '0'));
    out->hours = fields[0];
    out->minutes = fields[1];
    out->seconds = fields[2];
    out->frames = fields[3];
}

} // extern "C"
