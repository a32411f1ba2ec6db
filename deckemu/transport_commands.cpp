// Transport commands (group 2): what moves the tape, acknowledged with 10 01.
#include "commands_internal.h"

namespace deckemu {

namespace {

// Remote transport commands thread the tape, like a deck leaving standby.
Bytes move(Request& r, Motion m, double speed = 0, bool reverse = false) {
    r.deck.threaded = true;
    start_motion(r.deck, r.field, m, speed, reverse);
    return ack_frame();
}

Bytes stop(Request& r) {
    return move(r, Motion::Stop);
}
Bytes play(Request& r) {
    return move(r, Motion::Play, 1);
}
Bytes record(Request& r) {
    if (r.deck.cfg.recordInhibit) return ack_frame(); // the cassette's tab wins
    return move(r, Motion::Record, 1);
}
Bytes fast_forward(Request& r) {
    return move(r, Motion::FastFwd, r.deck.cfg.windSpeed);
}
Bytes rewind(Request& r) {
    return move(r, Motion::Rewind, r.deck.cfg.windSpeed, true);
}

Bytes standby_off(Request& r) {
    start_motion(r.deck, r.field, Motion::Stop);
    r.deck.threaded = false;
    return ack_frame();
}

Bytes standby_on(Request& r) {
    r.deck.threaded = true;
    return ack_frame();
}

Bytes eject(Request& r) {
    start_motion(r.deck, r.field, Motion::Stop);
    r.deck.threaded = false;
    r.deck.cfg.noCassette = true;
    return ack_frame();
}

// Shuttle, jog and variable: CMD2 0x1x forward, 0x2x reverse; speed byte and an
// optional fraction byte.
Bytes variable(Request& r, Motion m) {
    const Bytes& d = r.frame.data;
    double speed = speed_from_data(d[0], d.size() > 1 ? d[1] : 0);
    if (speed == 0) return move(r, Motion::Still);
    return move(r, m, speed, (r.frame.cmd2 & 0xF0) == 0x20);
}
Bytes jog(Request& r) {
    return variable(r, Motion::Jog);
}
Bytes var(Request& r) {
    return variable(r, Motion::Var);
}
Bytes shuttle(Request& r) {
    return variable(r, Motion::Shuttle);
}

template <bool Reverse> Bytes step(Request& r) {
    step_frame(r.deck, r.field, Reverse);
    return ack_frame();
}

// Cue-up with data. A time that is no label the tape can carry (not BCD, or
// past its hours, minutes, seconds or frames) is refused: acknowledged, it would
// leave a controller waiting for a cue-up complete that never comes.
Bytes cue_up(Request& r) {
    auto target = tape_time_data(r.deck, r.frame.data.data());
    if (!target) return nack_frame(kNackUndefined);
    r.deck.threaded = true;
    start_cue(r.deck, r.field, *target);
    return ack_frame();
}

Bytes preroll(Request& r) {
    start_preroll(r.deck, r.field);
    return ack_frame();
}

// Preview, review, auto edit: `Mode` is the sequence's status byte 4 bit.
template <uint8_t Mode> Bytes edit_sequence(Request& r) {
    start_edit_sequence(r.deck, r.field, Mode);
    return ack_frame();
}

template <bool On> Bytes edit(Request& r) {
    if (!On) r.deck.studio.selectEE = false; // edit off also ends select EE
    set_edit(r.deck, r.field, On);
    return ack_frame();
}

constexpr Command kTransport[] = {
    {0x20, 0x00, 0, 0, true, stop},
    {0x20, 0x01, 0, 0, true, play},
    {0x20, 0x02, 0, 0, true, record},
    {0x20, 0x04, 0, 0, true, standby_off},
    {0x20, 0x05, 0, 0, true, standby_on},
    {0x20, 0x0F, 0, 0, true, eject},
    {0x20, 0x10, 0, 0, true, fast_forward},
    {0x20, 0x11, 1, 2, true, jog},
    {0x20, 0x12, 1, 2, true, var},
    {0x20, 0x13, 1, 2, true, shuttle},
    {0x20, 0x14, 0, 0, true, step<false>},
    {0x20, 0x20, 0, 0, true, rewind},
    {0x20, 0x21, 1, 2, true, jog},
    {0x20, 0x22, 1, 2, true, var},
    {0x20, 0x23, 1, 2, true, shuttle},
    {0x20, 0x24, 0, 0, true, step<true>},
    {0x20, 0x30, 0, 0, true, preroll},
    {0x20, 0x31, 4, 4, true, cue_up},
    {0x20, 0x40, 0, 0, true, edit_sequence<kStatusPreview>},
    {0x20, 0x41, 0, 0, true, edit_sequence<kStatusReview>},
    {0x20, 0x42, 0, 0, true, edit_sequence<kStatusAutoEdit>},
    {0x20, 0x64, 0, 0, true, edit<false>},
    {0x20, 0x65, 0, 0, true, edit<true>},
};

} // namespace

std::span<const Command> transport_commands() {
    return kTransport;
}

} // namespace deckemu
