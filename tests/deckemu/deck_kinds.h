// The two decks the command tests run on, a 25-frame deck and a 29.97
// drop-frame one, each at 01:00:00:00, with the time data the tests expect
// worked out from the protocol (four BCD bytes, frames first, the drop-frame
// flag in bit 6 of the frames byte).
#pragma once
#include "deck_fixture.h"

#include <initializer_list>
#include <ostream>

struct DeckKind {
    const char* name;
    int rate;
    bool drop;
    int64_t start;           // 01:00:00:00: 90000 frames at 25, 107892 drop-frame
    linetest::Bytes time;    // 01:00:00:00 as time data
    linetest::Bytes oneOn;   // 01:00:00:01
    linetest::Bytes oneBack; // 00:59:59 and the last frame of its second
    linetest::Bytes zero;    // 00:00:00:00
    uint8_t df;              // the drop-frame flag of the frames byte
    uint8_t tooMany;         // a frames digit pair past the deck's rate
};

inline const DeckKind kDecks[] = {
    {"Pal",
     25,
     false,
     90000,
     {0x00, 0x00, 0x00, 0x01},
     {0x01, 0x00, 0x00, 0x01},
     {0x24, 0x59, 0x59, 0x00},
     {0x00, 0x00, 0x00, 0x00},
     0x00,
     0x25},
    {"NtscDrop",
     30,
     true,
     107892,
     {0x40, 0x00, 0x00, 0x01},
     {0x41, 0x00, 0x00, 0x01},
     {0x69, 0x59, 0x59, 0x00},
     {0x40, 0x00, 0x00, 0x00},
     0x40,
     0x30},
};

inline void PrintTo(const DeckKind& d, std::ostream* os) {
    *os << d.name;
}

inline deckemu::DeckConfig config_of(const DeckKind& k) {
    return config_at(k.rate, k.drop, k.start);
}

// CMD1 CMD2 followed by the bytes of each part, framed with its checksum.
inline linetest::Bytes reply(uint8_t cmd1, uint8_t cmd2,
                             std::initializer_list<linetest::Bytes> parts = {}) {
    linetest::Bytes f{cmd1, cmd2};
    for (const linetest::Bytes& p : parts) f.insert(f.end(), p.begin(), p.end());
    return linetest::framed(f);
}

// Status bytes 0 to 8 from the full status sense.
inline linetest::Bytes status_bytes(OpenDeck& d) {
    linetest::Bytes r = d.transact({0x61, 0x20, 0x09});
    if (r.size() != 12) return r;
    return linetest::Bytes(r.begin() + 2, r.end() - 1);
}

inline const char* const kAckText = "10 01 11 ";

#define DECK_KINDS_NAMED                                                                           \
    ::testing::ValuesIn(kDecks), [](const auto& info) { return std::string(info.param.name); }
