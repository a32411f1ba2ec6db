// The plug-in's timecode rules, each written once: drop-frame and nominal
// counting between labels and frame counts, and BCD digits. The exported
// conversions keep their own signedness and wrap rules and call these; counts
// and fields here are 64-bit, divided with C++'s truncation, nothing clamped.
#pragma once

#include <cstdint>

#include "TimeUtils.h"

// A label's fields as plain integers: hours not wrapped, negative where a
// negative count gives them.
struct LabelFields {
    int64_t hours, minutes, seconds, frames;
};

// The fields into a timecode, each cut to 16 bits.
void StoreLabel(const LabelFields& l, SmpteTime* out);

constexpr int64_t kDropFramesPer10Min = 17982; // 10 x 1800 labels less 9 x 2 skipped

// First frame of minute m within its ten-minute block: minute 0 keeps all 1800
// labels, every later one drops two. Linear below 0, so no input indexes a table.
int64_t DropMinuteStart(int64_t m);

// Drop-frame count of the frame `within` frames after the first frame of
// minute `minutes` of hour `hours`.
int64_t DropLabelCount(int64_t hours, int64_t minutes, int64_t within);

// Drop-frame label of a count (30 labels a second whatever the rate).
LabelFields DropCountToLabel(int64_t count);

// Count of a label at `perSecond` labels a second, without drop-frame, modulo
// 2^64: callers keep the low bits they return, so it wraps as they do.
uint64_t NominalLabelCount(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                           int64_t perSecond);

// Label of a count at `perSecond` (not 0) labels a second, without drop-frame.
LabelFields NominalCountToLabel(int64_t count, int64_t perSecond);

// Two decimal digits of a field in one byte, tens in the high nibble.
uint8_t ToBcd(int value);
