// What is recorded on an emulated tape, read from a small text file: segments
// of time code (start label, length, drop-frame flag, user bits) and blank
// stretches with no time data, in tape order.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_count.h"

namespace deckemu {

// Files larger than this are refused: a day of tape fits in far fewer lines.
constexpr int64_t kTapeFileMaxBytes = 1 << 20;

struct TapeItem {
    bool blank = false;
    int64_t tapeStart = 0;  // tape frame of the item's first frame, from the tape's head
    int64_t length = 0;     // frames
    int64_t startLabel = 0; // frame count of the first label (segments)
    bool drop = false;
    std::array<uint8_t, 4> userBits{}; // as time sense sends them, data byte 0 first
    int line = 0;                      // where it stands in the file
};

struct TapeContents {
    int rate = 30;
    std::vector<TapeItem> items; // in tape order, each starting where the last ended
};

// Tape frames from the head to the end of the last item.
int64_t tape_length(const TapeContents& tape);

// What the head reads at one tape frame.
struct TapeFrame {
    bool onTape = false;  // false before the head or past the end
    bool hasTime = false; // false over blank tape
    int64_t label = 0;    // frame count of the label, wrapped at midnight
    bool drop = false;
    std::array<uint8_t, 4> userBits{};
};

TapeFrame tape_frame_at(const TapeContents& tape, int64_t frame);

// The tape frame that carries a label: its first occurrence in tape order, or,
// when no segment carries it, the segment frame whose label is nearest to it
// (the head when the tape has no time code at all). A label skipped by
// drop-frame means the first frame of its minute on a drop-frame segment.
int64_t tape_frame_of_label(const TapeContents& tape, const timecode::Label& label);

// The text of a tape file, `name` being how errors call it. On failure returns
// nullopt with `error` one line: "NAME:LINE: what is wrong" (or "NAME: ..." for
// the file as a whole).
std::optional<TapeContents> parse_tape_text(const std::string& text, const std::string& name,
                                            int rate, std::string* error);

// Reads and parses a tape file; refuses anything but a regular file no larger
// than kTapeFileMaxBytes, without blocking on a pipe or a device.
std::optional<TapeContents> read_tape_file(const std::string& path, int rate, std::string* error);

// User bits as a controller shows them, "12:34:56:78" or "12345678"; the first
// pair is the last byte on the wire.
std::optional<std::array<uint8_t, 4>> user_bits_from_text(const std::string& text);

} // namespace deckemu
