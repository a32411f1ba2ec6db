// Preset and select commands (group 4): edit points, edit preset, preroll time,
// auto mode, timer mode. Each is acknowledged; a time that is no label (not BCD,
// or out of range) is refused with a NACK and leaves the preset as it was.
#include "commands_internal.h"

namespace deckemu {

namespace {

using Point = std::optional<int64_t> Deck::*;

// In or out entry: the point becomes the time under the head in the command's field.
template <Point P> Bytes entry(Request& r) {
    if (!r.deck.cfg.noCassette) r.deck.*P = state_at_field(r.deck, r.field).position;
    return ack_frame();
}
template <Point P> Bytes data_preset(Request& r) {
    auto t = tape_time_data(r.deck, r.frame.data.data());
    if (!t) return nack_frame(kNackUndefined);
    r.deck.*P = *t;
    return ack_frame();
}
// The time code generator's time: held as preset, reported by 61 0A.
Bytes timecode_preset(Request& r) {
    auto t = time_data(r.deck, r.frame.data.data());
    if (!t) return nack_frame(kNackUndefined);
    r.deck.studio.genTime = *t;
    return ack_frame();
}

// A duration: hours, minutes, seconds and frames at the nominal rate.
Bytes preroll_preset(Request& r) {
    std::optional<timecode::Label> t = bcd_label(r.frame.data.data());
    if (!t || !timecode::label_valid(*t, r.deck.cfg.rate, false)) return nack_frame(kNackUndefined);
    r.deck.prerollTime = *t;
    return ack_frame();
}

// 41 30 or 42 30: insert/assemble, video and audio channels, and a second byte
// of channels on decks that have more.
Bytes edit_preset(Request& r) {
    r.deck.editPreset = {r.frame.data[0], r.frame.data.size() > 1 ? r.frame.data[1] : uint8_t(0)};
    return ack_frame();
}

template <bool On> Bytes auto_mode(Request& r) {
    r.deck.autoMode = On;
    return ack_frame();
}

Bytes timer_mode(Request& r) {
    r.deck.timerMode = r.frame.data[0];
    return ack_frame();
}

constexpr Command kPresets[] = {
    {0x40, 0x04, 4, 4, false, timecode_preset},
    {0x40, 0x10, 0, 0, false, entry<&Deck::inPoint>},
    {0x40, 0x11, 0, 0, false, entry<&Deck::outPoint>},
    {0x40, 0x14, 4, 4, false, data_preset<&Deck::inPoint>},
    {0x40, 0x15, 4, 4, false, data_preset<&Deck::outPoint>},
    {0x40, 0x30, 1, 2, false, edit_preset},
    {0x40, 0x31, 4, 4, false, preroll_preset},
    {0x40, 0x36, 1, 1, false, timer_mode},
    {0x40, 0x40, 0, 0, false, auto_mode<false>},
    {0x40, 0x41, 0, 0, false, auto_mode<true>},
};

} // namespace

std::span<const Command> preset_commands() {
    return kPresets;
}

} // namespace deckemu
