// A deck served on a pseudo-terminal with the test holding the line open.
#pragma once
#include "deck_faults.h"
#include "line_client.h"
#include "served_deck.h"

#include <gtest/gtest.h>
#include <unistd.h>

struct OpenDeck {
    explicit OpenDeck(const deckemu::DeckConfig& config = {}) : served(config) {
        fd = linetest::open_line(served.path());
    }
    ~OpenDeck() {
        if (fd >= 0) close(fd);
    }
    deckemu::Deck& deck() { return served.deck; }
    linetest::Bytes transact(const linetest::Bytes& command, int ms = 500) {
        return linetest::transact(fd, command, ms);
    }

    deckemu::ServedDeck served;
    int fd = -1;
};

// A free-running deck: a command acts in the field it arrives in, so a reply
// read right after it shows its effect. Tests of the frame grid of a deck
// locked to house reference build their configuration themselves.
inline deckemu::DeckConfig config_at(int rate, bool drop, int64_t startFrame) {
    deckemu::DeckConfig c;
    c.freeRun = true;
    c.rate = rate;
    c.drop = drop;
    c.startFrame = startFrame;
    return c;
}

using linetest::hex;
