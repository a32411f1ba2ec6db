// Studio preset and select commands (group 4): the audio edit points, shifting,
// resetting and recalling all four points, timer 1, the generator's user bits,
// spot erase, audio split and the selections a controller presets. Each is
// acknowledged with 10 01; time data that names no frame is refused with
// 11 12 01 and changes nothing.
#include "commands_internal.h"

#include <algorithm>

namespace deckemu {

namespace {

enum PointIndex { kIn, kOut, kAudioIn, kAudioOut };

std::optional<int64_t>& point(Deck& d, int which) {
    switch (which) {
    case kIn: return d.inPoint;
    case kOut: return d.outPoint;
    case kAudioIn: return d.studio.audioIn;
    default: return d.studio.audioOut;
    }
}

// Entry: the point becomes the time under the head in the command's field.
template <int P> Bytes entry(Request& r) {
    if (!r.deck.cfg.noCassette) point(r.deck, P) = state_at_field(r.deck, r.field).position;
    return ack_frame();
}

template <int P> Bytes data_preset(Request& r) {
    auto t = time_data(r.deck, r.frame.data.data());
    if (!t) return nack_frame(kNackUndefined);
    point(r.deck, P) = *t;
    return ack_frame();
}

// One frame later or earlier, within the tape; a point not set stays unset.
template <int P, int By> Bytes shift(Request& r) {
    std::optional<int64_t>& p = point(r.deck, P);
    if (p) p = std::clamp<int64_t>(*p + By, 0, tape_end(r.deck));
    return ack_frame();
}

// Reset clears the point and keeps it for a recall; recall puts back the point
// last reset (a point set since stays as set).
template <int P> Bytes reset(Request& r) {
    std::optional<int64_t>& p = point(r.deck, P);
    if (p) r.deck.studio.recall[P] = p;
    p.reset();
    return ack_frame();
}
template <int P> Bytes recall(Request& r) {
    std::optional<int64_t>& p = point(r.deck, P);
    if (!p) p = r.deck.studio.recall[P];
    return ack_frame();
}

// Timer 1 counts the tape: preset makes it read the given time at the head's
// position now, reset makes it read zero there.
Bytes timer1_preset(Request& r) {
    auto t = time_data(r.deck, r.frame.data.data());
    if (!t) return nack_frame(kNackUndefined);
    r.deck.studio.timer1Offset = *t - state_at_field(r.deck, r.field).position;
    return ack_frame();
}
Bytes timer1_reset(Request& r) {
    r.deck.studio.timer1Offset = -state_at_field(r.deck, r.field).position;
    return ack_frame();
}

// The generator's user bits: any four bytes, kept as sent.
Bytes user_bit_preset(Request& r) {
    std::copy_n(r.frame.data.begin(), 4, r.deck.studio.genUserBits.begin());
    return ack_frame();
}

Bytes lost_lock_reset(Request&) {
    return ack_frame(); // the servo here never loses lock: the bit stays 0
}

template <bool StudioState::*Flag, bool On> Bytes set_flag(Request& r) {
    r.deck.studio.*Flag = On;
    return ack_frame();
}

template <uint8_t StudioState::*Field> Bytes select(Request& r) {
    r.deck.studio.*Field = r.frame.data[0];
    return ack_frame();
}

template <uint16_t StudioState::*Field> Bytes off_time(Request& r) {
    r.deck.studio.*Field = uint16_t(r.frame.data[0] << 8 | r.frame.data[1]);
    return ack_frame();
}

constexpr Command kStudioPresets[] = {
    {0x40, 0x00, 4, 4, false, timer1_preset},
    {0x40, 0x05, 4, 4, false, user_bit_preset},
    {0x40, 0x08, 0, 0, false, timer1_reset},
    {0x40, 0x12, 0, 0, false, entry<kAudioIn>},
    {0x40, 0x13, 0, 0, false, entry<kAudioOut>},
    {0x40, 0x16, 4, 4, false, data_preset<kAudioIn>},
    {0x40, 0x17, 4, 4, false, data_preset<kAudioOut>},
    {0x40, 0x18, 0, 0, false, shift<kIn, 1>},
    {0x40, 0x19, 0, 0, false, shift<kIn, -1>},
    {0x40, 0x1A, 0, 0, false, shift<kOut, 1>},
    {0x40, 0x1B, 0, 0, false, shift<kOut, -1>},
    {0x40, 0x1C, 0, 0, false, shift<kAudioIn, 1>},
    {0x40, 0x1D, 0, 0, false, shift<kAudioIn, -1>},
    {0x40, 0x1E, 0, 0, false, shift<kAudioOut, 1>},
    {0x40, 0x1F, 0, 0, false, shift<kAudioOut, -1>},
    {0x40, 0x20, 0, 0, false, reset<kIn>},
    {0x40, 0x21, 0, 0, false, reset<kOut>},
    {0x40, 0x22, 0, 0, false, reset<kAudioIn>},
    {0x40, 0x23, 0, 0, false, reset<kAudioOut>},
    {0x40, 0x24, 0, 0, false, recall<kIn>},
    {0x40, 0x25, 0, 0, false, recall<kOut>},
    {0x40, 0x26, 0, 0, false, recall<kAudioIn>},
    {0x40, 0x27, 0, 0, false, recall<kAudioOut>},
    {0x40, 0x2D, 0, 0, false, lost_lock_reset},
    {0x40, 0x32, 1, 1, false, select<&StudioState::tapeAuto>},
    {0x40, 0x33, 1, 1, false, select<&StudioState::servoRef>},
    {0x40, 0x34, 1, 1, false, select<&StudioState::head>},
    {0x40, 0x35, 1, 1, false, select<&StudioState::colourFrame>},
    {0x40, 0x37, 1, 1, false, select<&StudioState::inputCheck>},
    {0x40, 0x3A, 1, 1, false, select<&StudioState::editField>},
    {0x40, 0x3B, 1, 1, false, select<&StudioState::freezeMode>},
    {0x40, 0x42, 0, 0, false, set_flag<&StudioState::spotErase, false>},
    {0x40, 0x43, 0, 0, false, set_flag<&StudioState::spotErase, true>},
    {0x40, 0x44, 0, 0, false, set_flag<&StudioState::audioSplit, false>},
    {0x40, 0x45, 0, 0, false, set_flag<&StudioState::audioSplit, true>},
    {0x40, 0xF8, 2, 2, false, off_time<&StudioState::stillOffTime>},
    {0x40, 0xFA, 2, 2, false, off_time<&StudioState::standbyOffTime>},
};

} // namespace

std::span<const Command> studio_preset_commands() {
    return kStudioPresets;
}

} // namespace deckemu
