#include "timecode_text.h"

#include "label_text.h"

namespace vdxhost {

bool timecode_shaped(const std::string& text) {
    // Read as the emulator reads --start, so that what one takes the other takes.
    return timecode::parse_label(text).has_value();
}

bool timecode_to_frames(const std::string& text, int rate, bool drop, int32_t* frames,
                        std::string* error) {
    auto label = timecode::parse_label(text);
    if (!label) {
        *error = "'" + text + "' is not a timecode (HH:MM:SS:FF)";
        return false;
    }
    if (!timecode::label_valid(*label, rate, drop)) {
        std::string why;
        if (label->hours > 23)
            why = "hours run to 23";
        else if (label->minutes > 59 || label->seconds > 59)
            why = "minutes and seconds run to 59";
        else if (label->frames >= rate)
            why = "frames run to " + std::to_string(rate - 1);
        else
            why = "frames 00 and 01 are skipped at every minute not divisible by ten";
        *error = "there is no frame " + timecode::format_label(*label, drop) + " at " +
                 rate_words(rate, drop) + " (" + why + ")";
        return false;
    }
    *frames = int32_t(timecode::label_to_frames(*label, rate, drop));
    return true;
}

std::string frames_to_timecode(int64_t frames, int rate, bool drop) {
    if (rate != 25 && rate != 30 && rate != 24) rate = 30;
    return timecode::format_label(timecode::frames_to_label(frames, rate, drop && rate == 30),
                                  drop);
}

std::string rate_words(int rate, bool drop) {
    if (drop) return "29.97 fps drop-frame";
    return std::to_string(rate) + " fps";
}

} // namespace vdxhost
