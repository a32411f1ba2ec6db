// Faults a test gives the emulated deck, as seen on the line by whoever talks to
// it. The server applies them; the deckemu program never sets any.
#pragma once
#include "deck.h"

namespace deckemu {

void deck_inject_garbage(Deck& deck, const Bytes& bytes);
void deck_inject_bad_checksum(Deck& deck);
void deck_inject_lost_reply(Deck& deck);
void deck_inject_late_reply(Deck& deck, int64_t ms);
void deck_set_mute(Deck& deck, bool on);
void deck_close_line(Deck& deck);

} // namespace deckemu
