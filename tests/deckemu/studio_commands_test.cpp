// The wider command set of a studio deck, raw frames over the pseudo-terminal,
// byte for byte, on a 25-frame deck and a 29.97 drop-frame one: time sense in
// every form, local disable and enable, edit points, preroll time, edit preset,
// auto mode, timer mode, speed sense, frame steps, edit on and off. Expected
// bytes follow the protocol: ACK 10 01, time data four BCD bytes frames first
// with the drop-frame flag in bit 6 of the frames byte, status bits by the
// deck's status table.
#include "deck_kinds.h"

using linetest::Bytes;
using linetest::framed;

namespace {

const char* kAck = kAckText;

class StudioCommands : public ::testing::TestWithParam<DeckKind> {
  protected:
    deckemu::DeckConfig config() const {
        deckemu::DeckConfig c = config_at(GetParam().rate, GetParam().drop, GetParam().start);
        c.userBits = {0x78, 0x56, 0x34, 0x12}; // shown as 12:34:56:78
        return c;
    }
    static Bytes status(OpenDeck& d) { return status_bytes(d); }
    static Bytes time(OpenDeck& d) { return d.transact({0x61, 0x0C, 0x01}); }
};

} // namespace

TEST_P(StudioCommands, TimeSenseInEveryForm) {
    const DeckKind& k = GetParam();
    OpenDeck d(config());
    const Bytes ub = {0x78, 0x56, 0x34, 0x12};
    struct Form {
        uint8_t which;
        Bytes reply;
    };
    const Form forms[] = {
        {0x01, reply(0x74, 0x04, {k.time})},     // LTC
        {0x02, reply(0x74, 0x06, {k.time})},     // VITC
        {0x03, reply(0x74, 0x04, {k.time})},     // the best there is
        {0x04, reply(0x74, 0x00, {k.time})},     // timer 1
        {0x08, reply(0x74, 0x01, {k.time})},     // timer 2
        {0x10, reply(0x74, 0x05, {ub})},         // LTC user bits
        {0x20, reply(0x74, 0x07, {ub})},         // VITC user bits
        {0x11, reply(0x78, 0x04, {k.time, ub})}, // LTC time and user bits
        {0x22, reply(0x78, 0x06, {k.time, ub})}, // VITC time and user bits
        {0x30, reply(0x74, 0x05, {ub})},         // the best user bits there are
        {0x33, reply(0x78, 0x04, {k.time, ub})}, // the best time and user bits
        {0x00, reply(0x74, 0x04, {k.time})},     // nothing named: LTC
        {0x40, reply(0x70, 0x0D)},               // no reader for it: no time data
        {0x80, reply(0x70, 0x0D)},
    };
    for (const Form& f : forms)
        EXPECT_EQ(hex(d.transact({0x61, 0x0C, f.which})), hex(f.reply))
            << "61 0C " << std::hex << int(f.which);
    // User bits set while the deck runs.
    deckemu::deck_set_user_bits(d.deck(), {0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x10})), hex(reply(0x74, 0x05, {{1, 2, 3, 4}})));
}

TEST_P(StudioCommands, LocalDisableAndEnableLeaveRemoteControlAlone) {
    // They lock and free the deck's panel keys; the local bit (byte 0 bit 0)
    // follows the deck's REMOTE/LOCAL switch only.
    OpenDeck d(config());
    for (uint8_t cmd2 : {0x1D, 0x0C}) {
        EXPECT_EQ(hex(d.transact({0x00, cmd2})), kAck);
        EXPECT_EQ(hex(d.transact({0x20, 0x01})), kAck);
        EXPECT_EQ(hex(status(d)), hex({0x00, 0x81, 0x80, 0, 0, 0, 0, 0, 0})) << "remote: playing";
        EXPECT_EQ(hex(d.transact({0x20, 0x00})), kAck);
        EXPECT_EQ(hex(status(d)), hex({0x00, 0xA0, 0, 0, 0, 0, 0, 0, 0})) << "remote: stopped";
    }
    // With the switch at local, neither gives the line control.
    deckemu::deck_set_local(d.deck(), true);
    for (uint8_t cmd2 : {0x0C, 0x1D}) {
        EXPECT_EQ(hex(d.transact({0x00, cmd2})), kAck);
        EXPECT_EQ(hex(d.transact({0x20, 0x01})), kAck);
        EXPECT_EQ(hex(status(d)), hex({0x01, 0xA0, 0, 0, 0, 0, 0, 0, 0})) << "local: not obeyed";
    }
}

TEST_P(StudioCommands, EditPointsEnteredPresetSensedAndReset) {
    const DeckKind& k = GetParam();
    OpenDeck d(config());
    // Unset points read as zero.
    EXPECT_EQ(hex(d.transact({0x60, 0x10})), hex(reply(0x74, 0x10, {k.zero})));
    EXPECT_EQ(hex(d.transact({0x60, 0x11})), hex(reply(0x74, 0x11, {k.zero})));
    // Entry takes the time under the head.
    EXPECT_EQ(hex(d.transact({0x40, 0x10})), kAck);
    EXPECT_EQ(hex(d.transact({0x60, 0x10})), hex(reply(0x74, 0x10, {k.time})));
    EXPECT_EQ(hex(status(d)), hex({0, 0xA0, 0, 0x01, 0, 0, 0, 0, 0})) << "in set";
    EXPECT_EQ(hex(d.transact({0x20, 0x14})), kAck); // one frame on
    EXPECT_EQ(hex(d.transact({0x40, 0x11})), kAck);
    EXPECT_EQ(hex(d.transact({0x60, 0x11})), hex(reply(0x74, 0x11, {k.oneOn})));
    EXPECT_EQ(hex(status(d)), hex({0, 0x80, 0x02, 0x03, 0, 0, 0, 0, 0})) << "in and out set";
    // Data presets, the flags of the frames byte ignored.
    EXPECT_EQ(hex(d.transact({0x44, 0x14, 0xC1, 0x00, 0x00, 0x01})), kAck);
    EXPECT_EQ(hex(d.transact({0x60, 0x10})), hex(reply(0x74, 0x10, {k.oneOn})));
    EXPECT_EQ(hex(d.transact({0x44, 0x15, 0x24, 0x59, 0x59, 0x00})), kAck);
    EXPECT_EQ(hex(d.transact({0x60, 0x11})),
              hex(reply(0x74, 0x11, {{uint8_t(0x24 | (k.drop ? 0x40 : 0)), 0x59, 0x59, 0}})));
    // A time no tape carries is refused and leaves the point as it was.
    EXPECT_EQ(hex(d.transact({0x44, 0x14, 0x00, 0x60, 0x00, 0x01})), "11 12 01 24 ");
    EXPECT_EQ(hex(d.transact({0x60, 0x10})), hex(reply(0x74, 0x10, {k.oneOn})));
    // Reset.
    EXPECT_EQ(hex(d.transact({0x40, 0x20})), kAck);
    EXPECT_EQ(status(d)[3], 0x02) << "out set only";
    EXPECT_EQ(hex(d.transact({0x40, 0x21})), kAck);
    EXPECT_EQ(status(d)[3], 0x00);
    EXPECT_EQ(hex(d.transact({0x60, 0x10})), hex(reply(0x74, 0x10, {k.zero})));
}

TEST_P(StudioCommands, PrerollTimePresetAndSense) {
    const DeckKind& k = GetParam();
    OpenDeck d(config());
    EXPECT_EQ(hex(d.transact({0x60, 0x31})), hex(reply(0x74, 0x31, {{0x00, 0x05, 0x00, 0x00}})))
        << "five seconds until one is preset";
    EXPECT_EQ(hex(d.transact({0x44, 0x31, 0x10, 0x07, 0x00, 0x00})), kAck);
    EXPECT_EQ(hex(d.transact({0x60, 0x31})), hex(reply(0x74, 0x31, {{0x10, 0x07, 0x00, 0x00}})));
    // Frames past the deck's rate: no such duration, refused; the preset stands.
    const uint8_t tooMany = k.rate == 25 ? 0x25 : 0x30;
    EXPECT_EQ(hex(d.transact({0x44, 0x31, tooMany, 0x00, 0x00, 0x00})), "11 12 01 24 ");
    EXPECT_EQ(hex(d.transact({0x60, 0x31})), hex(reply(0x74, 0x31, {{0x10, 0x07, 0x00, 0x00}})));
}

TEST_P(StudioCommands, EditPresetInBothLengthsAutoModeAndTimerMode) {
    OpenDeck d(config());
    // Status byte 5: insert 0x40, assemble 0x20, video 0x10, A4-A1.
    EXPECT_EQ(hex(d.transact({0x41, 0x30, 0x53})), kAck);
    EXPECT_EQ(status(d)[5], 0x53);
    EXPECT_EQ(hex(d.transact({0x42, 0x30, 0x3F, 0x0F})), kAck);
    EXPECT_EQ(status(d)[5], 0x3F);
    // Auto mode: status byte 3 bit 7.
    EXPECT_EQ(hex(d.transact({0x40, 0x41})), kAck);
    EXPECT_EQ(status(d)[3], 0x80);
    EXPECT_EQ(hex(d.transact({0x40, 0x40})), kAck);
    EXPECT_EQ(status(d)[3], 0x00);
    // Timer mode: kept and reported.
    EXPECT_EQ(hex(d.transact({0x60, 0x36})), hex(reply(0x71, 0x36, {{0x00}})));
    EXPECT_EQ(hex(d.transact({0x41, 0x36, 0x01})), kAck);
    EXPECT_EQ(hex(d.transact({0x60, 0x36})), hex(reply(0x71, 0x36, {{0x01}})));
}

TEST_P(StudioCommands, SpeedSense) {
    OpenDeck d(config());
    struct Case {
        Bytes command;
        uint8_t speed; // 10^(N/32 - 2) times play speed; 0 at rest
    };
    const Case cases[] = {
        {{0x20, 0x00}, 0x00},       {{0x20, 0x01}, 0x40},       {{0x21, 0x13, 0x56}, 0x56},
        {{0x21, 0x23, 0x20}, 0x20}, {{0x21, 0x11, 0x29}, 0x29}, {{0x21, 0x22, 0x4F}, 0x4F},
        {{0x21, 0x13, 0x00}, 0x00}, {{0x20, 0x02}, 0x40},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(hex(d.transact(c.command)), kAck);
        EXPECT_EQ(hex(d.transact({0x60, 0x2E})), hex(reply(0x71, 0x2E, {{c.speed}})))
            << hex(c.command);
    }
}

TEST_P(StudioCommands, FrameStepsMoveOneFrameAndStill) {
    const DeckKind& k = GetParam();
    OpenDeck d(config());
    EXPECT_EQ(hex(d.transact({0x20, 0x14})), kAck);
    EXPECT_EQ(hex(time(d)), hex(reply(0x74, 0x04, {k.oneOn})));
    EXPECT_EQ(hex(status(d)), hex({0, 0x80, 0x02, 0, 0, 0, 0, 0, 0})) << "still";
    EXPECT_EQ(hex(d.transact({0x20, 0x24})), kAck);
    EXPECT_EQ(hex(d.transact({0x20, 0x24})), kAck);
    EXPECT_EQ(hex(time(d)), hex(reply(0x74, 0x04, {k.oneBack})));
    // From play: the tape stills where it is, one frame on.
    EXPECT_EQ(hex(d.transact({0x20, 0x01})), kAck);
    EXPECT_EQ(hex(d.transact({0x20, 0x14})), kAck);
    Bytes first = time(d);
    EXPECT_EQ(hex(status(d)), hex({0, 0x80, 0x02, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hex(time(d)), hex(first)) << "holds";
}

TEST(StudioCommandsDropFrame, FrameStepsOverTheSkippedLabels) {
    // 1799 is 00:00:59;29; the next frame, 1800, is 00:01:00;02.
    OpenDeck d(config_at(30, true, 1799));
    EXPECT_EQ(hex(d.transact({0x20, 0x14})), kAck);
    EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x01})), "74 04 42 00 01 00 BB ");
    EXPECT_EQ(hex(d.transact({0x20, 0x24})), kAck);
    EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x01})), hex(framed({0x74, 0x04, 0x69, 0x59, 0, 0})));
    // The tape's ends hold.
    OpenDeck head(config_at(30, true, 0));
    EXPECT_EQ(hex(head.transact({0x20, 0x24})), kAck);
    EXPECT_EQ(hex(head.transact({0x61, 0x0C, 0x01})), hex(framed({0x74, 0x04, 0x40, 0, 0, 0})));
}

TEST_P(StudioCommands, EditOnAndOffWhilePlaying) {
    OpenDeck d(config());
    // Stopped, edit on does nothing.
    EXPECT_EQ(hex(d.transact({0x20, 0x65})), kAck);
    EXPECT_EQ(hex(status(d)), hex({0, 0xA0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hex(d.transact({0x20, 0x01})), kAck);
    EXPECT_EQ(hex(d.transact({0x20, 0x65})), kAck);
    // Play and record, servo lock, edit.
    EXPECT_EQ(hex(status(d)), hex({0, 0x83, 0x80, 0, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(hex(d.transact({0x20, 0x64})), kAck);
    EXPECT_EQ(hex(status(d)), hex({0, 0x81, 0x80, 0, 0, 0, 0, 0, 0}));

    deckemu::deck_set_record_inhibit(d.deck(), true);
    EXPECT_EQ(hex(d.transact({0x20, 0x65})), kAck);
    EXPECT_EQ(hex(status(d)), hex({0, 0x81, 0x80, 0, 0, 0, 0, 0, 0x01})) << "the tab wins";
}

TEST_P(StudioCommands, AnythingElseIsAnUndefinedCommand) {
    OpenDeck d(config());
    const Bytes undefined = {0x11, 0x12, 0x01, 0x24};
    // Vendor extensions of other makers, and known commands with the wrong
    // number of data bytes.
    const Bytes others[] = {
        {0x02, 0x02, 0x00, 0x00},       // 02 02
        {0x20, 0x29},                   // 20 29
        {0x41, 0x42, 0x00},             // 41 42
        {0x41, 0x44, 0x00},             // 41 44
        {0x81, 0x03, 0x00},             // 81 03
        {0xA1, 0x01, 0x00},             // A1 01
        {0x01, 0x0C, 0x00},             // local disable with a data byte
        {0x43, 0x30, 0x3F, 0x0F, 0x00}, // edit preset with three bytes
    };
    for (const Bytes& c : others) EXPECT_EQ(hex(d.transact(c)), hex(undefined)) << hex(c);
}

INSTANTIATE_TEST_SUITE_P(Decks, StudioCommands, DECK_KINDS_NAMED);
