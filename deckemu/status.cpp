// Status bytes as the deck reports them: bits true to the transport and the edit
// presets at one field. What the deck does not model (byte 6, alarms) stays 0.
#include "deck_internal.h"

namespace deckemu {

namespace {
constexpr uint8_t bit(int n) {
    return uint8_t(1u << n);
}
} // namespace

StatusBytes status_at_field(const Deck& deck, int64_t field) {
    StatusBytes s{};
    const DeckConfig& c = deck.cfg;
    if (c.local) s[0] |= bit(0);
    if (c.noCassette) s[0] |= bit(5);
    if (c.recordInhibit) s[8] |= bit(0);
    if (deck.autoMode) s[3] |= bit(7);
    if (deck.outPoint) s[3] |= bit(1);
    if (deck.inPoint) s[3] |= bit(0);
    s[5] = deck.editPreset[0] & 0x7F; // insert, assemble, video, A4-A1
    studio_status(deck, field, s);
    if (c.noCassette) {
        s[1] |= bit(5); // stop
        return s;
    }
    if (deck.threaded) s[1] |= bit(7);

    field = frame_start_field(deck, field); // bits change where frames do
    TapeState t = state_at_field(deck, field);
    // Real decks raise play and record a few frames after the tape moves, once
    // the servo has locked.
    bool lagged = field - t.lockedSince < 2 * int64_t(c.statusLagFrames);
    switch (t.motion) {
    case Motion::Stop: s[1] |= bit(5); break;
    case Motion::Still: s[2] |= bit(1); break;
    case Motion::Play:
    case Motion::Record:
        if (lagged) break;
        s[1] |= bit(0);
        if (t.motion == Motion::Record) s[1] |= bit(1);
        s[2] |= bit(7); // servo lock
        break;
    case Motion::FastFwd: s[1] |= bit(2); break;
    case Motion::Rewind: s[1] |= bit(3); break;
    case Motion::Shuttle: s[2] |= bit(5); break;
    case Motion::Jog: s[2] |= bit(4); break;
    case Motion::Var: s[2] |= bit(3); break;
    case Motion::Cue: s[1] |= t.reverse ? bit(3) : bit(2); break; // winding to the target
    }
    bool variable =
        t.motion == Motion::Shuttle || t.motion == Motion::Jog || t.motion == Motion::Var;
    if (variable && t.reverse) s[2] |= bit(2);
    if (t.cueComplete) s[2] |= bit(0);
    // A tape that has run to its end stops there and says so (EOT).
    if (c.tapeFile && t.position >= tape_end(deck)) s[8] |= bit(4);
    if (t.cueing) s[4] |= kStatusCueing;
    s[4] |= t.editBits;
    return s;
}

} // namespace deckemu
