// Studio senses (group 6): the generator, the audio edit points, extended
// status, signal control, head meter, remaining tape, edit preset, record
// inhibit and the digital audio settings. Where no public description gives a
// reply's layout, the layout here is this deck's own (the README says which).
#include "bcd.h"
#include "commands_internal.h"

#include <algorithm>

namespace deckemu {

namespace {

// Y bytes from byte X of `all` (zeros past its end), in a 7Y reply: the way
// status sense counts, used by the senses that take an XY byte.
Bytes bytes_from(uint8_t xy, const Bytes& all) {
    Bytes out;
    for (int i = 0; i < (xy & 0x0F); ++i) {
        size_t k = size_t((xy >> 4) + i);
        out.push_back(k < all.size() ? all[k] : 0);
    }
    return out;
}

// 61 0A: the generator as 61 0C reads the tape: 01 time (74 08), 10 user bits
// (74 09), 11 both (78 08); anything else 70 0D.
Bytes generator_sense(Request& r) {
    const StudioState& st = r.deck.studio;
    uint8_t which = r.frame.data[0];
    Bytes time = time_bytes(r.deck, st.genTime);
    const Bytes bits(st.genUserBits.begin(), st.genUserBits.end());
    bool wantsTime = which & 0x01, wantsBits = which & 0x10;
    if (wantsTime && wantsBits) {
        time.insert(time.end(), bits.begin(), bits.end());
        return make_frame(0x70, 0x08, time);
    }
    if (wantsTime) return make_frame(0x70, 0x08, time);
    if (wantsBits) return make_frame(0x70, 0x09, bits);
    return make_frame(0x70, 0x0D);
}

template <std::optional<int64_t> StudioState::*P, uint8_t Cmd2>
Bytes audio_point_sense(Request& r) {
    return make_frame(0x70, Cmd2, time_bytes(r.deck, (r.deck.studio.*P).value_or(0)));
}

// 61 21 XY: the selections, in the order they are preset (41 32 to 41 3B, with
// the timer mode in place of 41 36), as status sense counts.
Bytes extended_status(Request& r) {
    const StudioState& st = r.deck.studio;
    Bytes all = {st.tapeAuto,      st.servoRef,   st.head,      st.colourFrame,
                 r.deck.timerMode, st.inputCheck, st.editField, st.freezeMode};
    return make_frame(0x70, 0x21, bytes_from(r.frame.data[0], all));
}

// 62 23: the picture path, two bytes: EE and freeze as status bytes 3 and 4
// show them (select EE 80, full EE 40, freeze 20, input check 01), then the
// tape/auto selection.
Bytes signal_control_sense(Request& r) {
    const StudioState& st = r.deck.studio;
    uint8_t path = uint8_t((st.selectEE ? 0x80 : 0) | (st.fullEE ? 0x40 : 0) |
                           (st.freeze ? 0x20 : 0) | (st.inputCheck ? 0x01 : 0));
    return make_frame(0x70, 0x23, {path, st.tapeAuto});
}

// 61 2A: the playback RF level, full scale while the heads read the tape at
// play or record speed, 0 otherwise.
Bytes head_meter_sense(Request& r) {
    if (r.deck.cfg.noCassette) return make_frame(0x70, 0x2A, {0x00});
    TapeState t = state_at_field(r.deck, r.field);
    bool reading = t.motion == Motion::Play || t.motion == Motion::Record;
    return make_frame(0x70, 0x2A, {uint8_t(reading ? 0xFF : 0x00)});
}

// 60 2B: the tape left before its end as a duration (four BCD bytes, frames
// first, at the nominal rate, no drop-frame flag) and two bytes 00.
Bytes remaining_time_sense(Request& r) {
    const Deck& d = r.deck;
    int64_t left = d.cfg.noCassette ? 0 : tape_end(d) - state_at_field(d, r.field).position;
    timecode::Label t = timecode::frames_to_label(left, d.cfg.rate, false);
    return make_frame(0x70, 0x2B,
                      {timecode::to_bcd(t.frames), timecode::to_bcd(t.seconds),
                       timecode::to_bcd(t.minutes), timecode::to_bcd(t.hours), 0, 0});
}

// 61 30 XY: the edit preset's bytes (41 30 / 42 30), as status sense counts.
Bytes edit_preset_sense(Request& r) {
    const auto& e = r.deck.editPreset;
    return make_frame(0x70, 0x30, bytes_from(r.frame.data[0], {e[0], e[1]}));
}

// 60 3E: the cassette's record-inhibit tab in bit 0 of the first byte; the
// second byte (an inhibit set from the line) stays 00.
Bytes record_inhibit_sense(Request& r) {
    return make_frame(0x70, 0x3E, {uint8_t(r.deck.cfg.recordInhibit ? 0x01 : 0x00), 0x00});
}

// Digital audio of this analogue-audio deck: no emphasis on input or playback,
// 48 kHz (00); cross-fade time 00 (none preset).
Bytes no_emphasis(Request& r) {
    return make_frame(0x70, r.frame.cmd2, {0x00});
}
Bytes sampling_frequency(Request&) {
    return make_frame(0x70, 0x58, {0x00});
}
Bytes cross_fade_time(Request&) {
    return make_frame(0x70, 0xAA, {0x00});
}

constexpr Command kStudioSenses[] = {
    {0x60, 0x0A, 1, 1, false, generator_sense},
    {0x60, 0x12, 0, 0, false, audio_point_sense<&StudioState::audioIn, 0x12>},
    {0x60, 0x13, 0, 0, false, audio_point_sense<&StudioState::audioOut, 0x13>},
    {0x60, 0x21, 1, 1, false, extended_status},
    {0x60, 0x23, 2, 2, false, signal_control_sense},
    {0x60, 0x2A, 1, 1, false, head_meter_sense},
    {0x60, 0x2B, 0, 0, false, remaining_time_sense},
    {0x60, 0x30, 1, 1, false, edit_preset_sense},
    {0x60, 0x3E, 0, 0, false, record_inhibit_sense},
    {0x60, 0x52, 0, 0, false, no_emphasis},
    {0x60, 0x53, 0, 0, false, no_emphasis},
    {0x60, 0x58, 0, 0, false, sampling_frequency},
    {0x60, 0xAA, 1, 1, false, cross_fade_time},
};

} // namespace

std::span<const Command> studio_sense_commands() {
    return kStudioSenses;
}

} // namespace deckemu
