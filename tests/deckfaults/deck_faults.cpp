/*
 * Each call records one fault in the deck's fault record while holding deck.mu, so the side
 * serving the line reads the record consistently. Closing the line also wakes the deck, so a
 * waiting server sees the flag without waiting for other input.
 */
#include "deck_faults.h"

#include <algorithm>

namespace deckemu {

void deck_inject_garbage(Deck& deck, const Bytes& bytes) {
    std::lock_guard lock(deck.mu);
    deck.faults.garbageBeforeNext = bytes;
}

void deck_inject_bad_checksum(Deck& deck) {
    std::lock_guard lock(deck.mu);
    deck.faults.badChecksumNext = true;
}

void deck_inject_lost_reply(Deck& deck) {
    std::lock_guard lock(deck.mu);
    deck.faults.loseNext = true;
}

void deck_inject_late_reply(Deck& deck, int64_t ms) {
    std::lock_guard lock(deck.mu);
    // A negative delay clamps to 0; milliseconds become nanoseconds, so 250 ms is stored as
    // 250000000.
    deck.faults.lateNextNs = std::max<int64_t>(ms, 0) * 1'000'000;
}

void deck_set_mute(Deck& deck, bool on) {
    std::lock_guard lock(deck.mu);
    deck.faults.mute = on;
}

void deck_close_line(Deck& deck) {
    {
        std::lock_guard lock(deck.mu);
        deck.faults.closeLine = true;
    }
    // The wake comes after the lock's scope ends, so closeLine is already stored when the deck
    // wakes.
    deck_wake(deck);
}

} // namespace deckemu
