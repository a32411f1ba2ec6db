#include "TimecodeRules.h"

void StoreLabel(const LabelFields& l, SmpteTime* out) {
    out->hours = static_cast<int16_t>(l.hours);
    out->minutes = static_cast<int16_t>(l.minutes);
    out->seconds = static_cast<int16_t>(l.seconds);
    out->frames = static_cast<int16_t>(l.frames);
}

int64_t DropMinuteStart(int64_t m) {
    return m > 0 ? 1800 + 1798 * (m - 1) : 1798 * m;
}

int64_t DropLabelCount(int64_t hours, int64_t minutes, int64_t within) {
    return DropMinuteStart(minutes % 10) + kDropFramesPer10Min * (hours * 6 + minutes / 10) +
           within;
}

LabelFields DropCountToLabel(int64_t count) {
    int64_t blocks = count / kDropFramesPer10Min;
    int64_t rem = count - blocks * kDropFramesPer10Min;
    // Past the first minute of a block, put back labels 00 and 01 of every minute.
    if (rem >= 1800) rem += 2 * ((rem - 1800) / 1798) + 2;
    int64_t s = rem / 30;
    return {blocks / 6, (blocks % 6) * 10 + s / 60, s % 60, rem % 30};
}

uint64_t NominalLabelCount(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                           int64_t perSecond) {
    // Unsigned, so that fields far out of range wrap instead of overflowing.
    uint64_t r = static_cast<uint64_t>(perSecond);
    return static_cast<uint64_t>(frames) + r * static_cast<uint64_t>(seconds) +
           r * 60 * static_cast<uint64_t>(minutes) + r * 3600 * static_cast<uint64_t>(hours);
}

LabelFields NominalCountToLabel(int64_t count, int64_t perSecond) {
    int64_t s = count / perSecond;
    return {s / 3600, (s / 60) % 60, s % 60, count % perSecond};
}

uint8_t ToBcd(int value) {
    return static_cast<uint8_t>(((value / 10) << 4) + value % 10);
}
