// The deck's command table, in parts by command group: each entry names the
// command, how many data bytes it takes and the handler that acts and answers.
#pragma once
#include "deck_internal.h"

#include <optional>
#include <span>

namespace deckemu {

struct Request {
    Deck& deck;
    const ReceivedFrame& frame;
    int64_t field; // the field in which the command arrived; for a transport
                   // command, the field at which it takes effect
};

using Handler = Bytes (*)(Request&);

struct Command {
    uint8_t group; // high nibble of CMD1
    uint8_t cmd2;
    uint8_t minData, maxData;
    bool transport; // refused (acknowledged, not obeyed) in local and without a cassette
    Handler handle;
};

std::span<const Command> transport_commands();
std::span<const Command> preset_commands();
std::span<const Command> sense_commands();
std::span<const Command> studio_transport_commands();
std::span<const Command> studio_preset_commands();
std::span<const Command> studio_sense_commands();

// Four BCD time bytes at `d[0]`, frames first, as a label; the drop-frame and
// colour-frame flags are masked. nullopt when a digit is not decimal.
std::optional<timecode::Label> bcd_label(const uint8_t* d);

// Four BCD time bytes at `d[0]`, frames first, as a frame count on this deck's
// tape; the drop-frame and colour-frame flags are masked. nullopt when the bytes
// are no label the tape can carry.
std::optional<int64_t> time_data(const Deck& deck, const uint8_t* d);

// Four BCD time bytes at `d[0]` as a place on the tape: on a described tape
// (--tape) the frame that carries that label (tape_frame_of_label), otherwise
// as time_data. nullopt when the bytes are no label.
std::optional<int64_t> tape_time_data(const Deck& deck, const uint8_t* d);

// A frame count as four BCD time bytes, frames first, with the drop-frame flag.
Bytes time_bytes(const Deck& deck, int64_t frames);

// What the head reads at a tape position: the label's four BCD bytes with its
// drop-frame flag and the user bits recorded with it; no time over blank tape.
struct HeadRead {
    bool hasTime = true;
    Bytes time;
    Bytes userBits;
};
HeadRead head_read(const Deck& deck, int64_t position);

} // namespace deckemu
