// Labels HH:MM:SS:FF and frame counts at 25 or 30 labels a second, 30 optionally
// drop-frame, within one day of tape.
#pragma once
#include <cstdint>

namespace timecode {

struct Label {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool operator==(const Label&) const = default;
};

// Frames in 24 hours of tape: 2160000 at 25, 2592000 at 30, 2589408 drop-frame.
int64_t frames_per_day(int rate, bool drop);

// True when the label names a frame that exists (drop-frame skips ;00 and ;01
// at the start of every minute not divisible by ten).
bool label_valid(const Label& tc, int rate, bool drop);

// Frame count of a valid label.
int64_t label_to_frames(const Label& tc, int rate, bool drop);

// Label of a frame count; counts outside one day wrap around it.
Label frames_to_label(int64_t count, int rate, bool drop);

} // namespace timecode
