#include "deck_internal.h"

namespace deckemu {

void studio_status(const Deck& deck, int64_t field, StatusBytes& s) {
    const StudioState& st = deck.studio;
    if (st.freeze) s[3] |= 0x40;
    if (st.colourFrame == 0x02 || st.colourFrame == 0x03) s[3] |= 0x10; // 4- or 8-field framing
    if (st.audioOut) s[3] |= 0x08;
    if (st.audioIn) s[3] |= 0x04;
    if (st.selectEE) s[4] |= 0x80;
    if (st.fullEE) s[4] |= 0x40;
    if (st.audioSplit) s[7] |= 0x20;
    if (st.spotErase) s[7] |= 0x04;
    if (deck.cfg.noCassette) return;
    // Tape speed override: playing or recording off play speed (program speed play).
    TapeState t = state_at_field(deck, field);
    bool atPlay = t.motion == Motion::Play || t.motion == Motion::Record;
    if (atPlay && (t.speed < 1 - 1e-9 || t.speed > 1 + 1e-9)) s[2] |= 0x40;
}

} // namespace deckemu
