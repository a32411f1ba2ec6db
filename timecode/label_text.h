// Labels as text: written "HH:MM:SS:FF" with ';' before the frames when
// drop-frame, read as a user types them.
#pragma once
#include <optional>
#include <string>

#include "frame_count.h"

namespace timecode {

// "HH:MM:SS:FF" as a user types it: fields of one or two digits, each separated by
// ':', ';' or '.' ("1:2:3;4" too); nullopt when malformed. Whether the label exists
// at a deck's rate is for label_valid to say.
std::optional<Label> parse_label(const std::string& text);

// "HH:MM:SS:FF", with ';' before the frames when drop-frame.
std::string format_label(const Label& tc, bool drop);

} // namespace timecode
