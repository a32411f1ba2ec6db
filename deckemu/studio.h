// The studio deck's settings beyond transport and the video edit points: the
// audio edit points, the timers and the time code generator, the picture path
// (EE, freeze), and the selections a controller may preset. Held in the deck
// (`Deck::studio`) under its mutex; the commands that set them and the senses
// that report them live in the studio_*_commands sources.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace deckemu {

struct StudioState {
    std::optional<int64_t> audioIn, audioOut;
    // What each point (in, out, audio in, audio out) held when last reset: a
    // recall puts it back.
    std::array<std::optional<int64_t>, 4> recall{};
    int64_t timer1Offset = 0; // timer 1 = tape position + this, over one day
    int64_t genTime = 0;      // the time code generator: preset, held
    std::array<uint8_t, 4> genUserBits{};
    bool fullEE = false, selectEE = false, freeze = false;
    bool spotErase = false, audioSplit = false;
    double dmcSpeed = 0; // dynamic motion memory: set, not run
    bool dmcReverse = false;
    // Selections kept as sent (41 32 to 41 3B): tape/auto, servo reference,
    // head, colour frame, input check, edit field, freeze mode.
    uint8_t tapeAuto = 0, servoRef = 0, head = 0, colourFrame = 0, inputCheck = 0, editField = 0,
            freezeMode = 0;
    uint16_t stillOffTime = 0, standbyOffTime = 0; // as sent, first byte high
};

} // namespace deckemu
