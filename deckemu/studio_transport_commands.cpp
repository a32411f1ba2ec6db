// Studio transport commands (group 2) beyond the plain transport: sync play,
// program speed play, out point preview, the picture path (EE, freeze) and the
// dynamic motion memory. Each is acknowledged with 10 01.
#include "commands_internal.h"

#include <algorithm>

namespace deckemu {

namespace {

// Plays locked to reference, as play does on this deck (always referenced).
Bytes sync_play(Request& r) {
    r.deck.threaded = true;
    start_motion(r.deck, r.field, Motion::Play, 1);
    return ack_frame();
}

// Program speed play + and -: play speed off by the data byte in 0.1 % steps,
// up to 25.5 %; status byte 2 shows tape speed override.
template <bool Minus> Bytes program_speed_play(Request& r) {
    double off = r.frame.data[0] / 1000.0;
    r.deck.threaded = true;
    start_motion(r.deck, r.field, Motion::Play, Minus ? 1 - off : 1 + off);
    return ack_frame();
}

// Out point preview: as preview, round the out point: cue to the out point
// less the preroll time, play through it and the postroll, stop. Without an
// out point it does nothing.
Bytes out_point_preview(Request& r) {
    Deck& d = r.deck;
    if (!d.outPoint) return ack_frame();
    d.threaded = true;
    const int64_t out = *d.outPoint;
    const int64_t preroll = timecode::label_to_frames(d.prerollTime, d.cfg.rate, false);
    const int64_t start = std::max<int64_t>(out - preroll, 0);
    const int64_t end = std::min(out + int64_t(d.cfg.postrollSeconds) * d.cfg.rate, tape_end(d));
    start_cue(d, r.field, start, kStatusPreview);
    int64_t at = d.tape.back().endField; // the cue arrives: play from there
    Segment play = make_segment(at, double(start), Motion::Play, 1, false, tape_end(d));
    play.editBits = kStatusPreview;
    push_segment(d, play);
    at += 2 * (end - start); // two fields a frame at play speed
    push_segment(d, make_segment(at, double(end), Motion::Stop, 0, false, end));
    return ack_frame();
}

// Full EE off clears both EE modes; full EE on and select EE on set theirs.
Bytes full_ee_off(Request& r) {
    r.deck.studio.fullEE = r.deck.studio.selectEE = false;
    return ack_frame();
}
Bytes full_ee_on(Request& r) {
    r.deck.studio.fullEE = true;
    return ack_frame();
}
Bytes select_ee_on(Request& r) {
    r.deck.studio.selectEE = true;
    return ack_frame();
}

template <bool On> Bytes freeze(Request& r) {
    r.deck.studio.freeze = On;
    return ack_frame();
}

// Dynamic motion memory set: a speed (one or two speed bytes) kept for a later
// playback of the memory, which this deck does not run.
template <bool Reverse> Bytes dmc_set(Request& r) {
    const Bytes& d = r.frame.data;
    r.deck.studio.dmcSpeed = speed_from_data(d[0], d.size() > 1 ? d[1] : 0);
    r.deck.studio.dmcReverse = Reverse;
    return ack_frame();
}

constexpr Command kStudioTransport[] = {
    {0x20, 0x34, 0, 0, true, sync_play},
    {0x20, 0x38, 1, 1, true, program_speed_play<false>},
    {0x20, 0x39, 1, 1, true, program_speed_play<true>},
    {0x20, 0x43, 0, 0, true, out_point_preview},
    {0x20, 0x5C, 1, 2, false, dmc_set<false>},
    {0x20, 0x5D, 1, 2, false, dmc_set<true>},
    {0x20, 0x60, 0, 0, false, full_ee_off},
    {0x20, 0x61, 0, 0, false, full_ee_on},
    {0x20, 0x63, 0, 0, false, select_ee_on},
    {0x20, 0x6A, 0, 0, false, freeze<false>},
    {0x20, 0x6B, 0, 0, false, freeze<true>},
};

} // namespace

std::span<const Command> studio_transport_commands() {
    return kStudioTransport;
}

} // namespace deckemu
