// Timecodes as a user types and reads them: HH:MM:SS:FF, with ';' before the
// frames for drop-frame video. Typed, each field may have one or two digits and
// each separator may be ':', ';' or '.'.
#ifndef HOST_TIMECODE_TEXT_H
#define HOST_TIMECODE_TEXT_H

#include <cstdint>
#include <string>

namespace vdxhost {

// True when the text has the shape of a timecode (four fields of digits).
bool timecode_shaped(const std::string& text);

// The frame count of a typed timecode, read as a label of a deck running at
// `rate` frames a second with or without drop-frame. False, with `error` saying
// why, when no frame of that deck carries the label.
bool timecode_to_frames(const std::string& text, int rate, bool drop, int32_t* frames,
                        std::string* error);

// The label of a frame count, ';' before the frames when drop-frame.
std::string frames_to_timecode(int64_t frames, int rate, bool drop);

// "29.97 fps drop-frame", "30 fps", "25 fps".
std::string rate_words(int rate, bool drop);

} // namespace vdxhost

#endif
