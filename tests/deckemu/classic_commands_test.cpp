// The rest of the classic studio command table, raw frames over the
// pseudo-terminal on a 25-frame deck and a 29.97 drop-frame one: each command's
// reply byte for byte, and the state a later sense or status sense shows.
// Expected bytes follow the protocol's tables: ACK 10 01, time data four BCD
// bytes frames first with the drop-frame flag in bit 6 of the frames byte, the
// status bits by the status table (byte 2 bit 6 tape speed override, byte 3
// freeze 40, colour frame 10, audio out 08, audio in 04, byte 4 select EE 80,
// full EE 40, byte 7 audio split 20, spot erase 04).
#include "deck_kinds.h"

#include "video_clock.h"

using linetest::Bytes;

namespace {

const char* kAck = kAckText;

class ClassicCommands : public ::testing::TestWithParam<DeckKind> {
  protected:
    static Bytes time_of(OpenDeck& d, uint8_t which) { return d.transact({0x61, 0x0C, which}); }
};

// h:m:s:f as time data on deck `k` (drop-frame flag included).
Bytes tc(const DeckKind& k, uint8_t h, uint8_t m, uint8_t s, uint8_t f) {
    return {uint8_t(f | k.df), s, m, h};
}

} // namespace

TEST_P(ClassicCommands, SyncPlayAndProgramSpeedPlay) {
    OpenDeck d(config_of(GetParam()));
    EXPECT_EQ(hex(d.transact({0x20, 0x34})), kAck);
    EXPECT_EQ(hex(status_bytes(d)), hex({0, 0x81, 0x80, 0, 0, 0, 0, 0, 0})) << "play, servo lock";
    struct Case {
        Bytes command;
        uint8_t speedByte; // the nearest speed byte, 10^(N/32 - 2) times play
    };
    const Case cases[] = {
        {{0x21, 0x38, 0x0A}, 0x40}, // + 1.0 %
        {{0x21, 0x39, 0xFF}, 0x3C}, // - 25.5 %: 0.745 of play speed
        {{0x21, 0x38, 0xFF}, 0x43}, // + 25.5 %: 1.255 of play speed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(d.transact(c.command)), kAck) << hex(c.command);
        EXPECT_EQ(hex(status_bytes(d)), hex({0, 0x81, 0xC0, 0, 0, 0, 0, 0, 0}))
            << "play, servo lock, tape speed override";
        EXPECT_EQ(hex(d.transact({0x60, 0x2E})), hex(reply(0x71, 0x2E, {{c.speedByte}})));
    }
    EXPECT_EQ(hex(d.transact({0x20, 0x01})), kAck);
    EXPECT_EQ(hex(status_bytes(d)), hex({0, 0x81, 0x80, 0, 0, 0, 0, 0, 0})) << "back to play";
}

TEST_P(ClassicCommands, OutPointPreviewRollsThroughTheOutPoint) {
    const DeckKind& k = GetParam();
    OpenDeck d(config_of(k));
    // No out point: nothing moves.
    EXPECT_EQ(hex(d.transact({0x20, 0x43})), kAck);
    EXPECT_EQ(hex(status_bytes(d)), hex({0, 0xA0, 0, 0, 0, 0, 0, 0, 0}));
    // Out at 01:00:02:00; preroll 5 s: cue back to 00:59:57:00, preview on.
    Bytes out = tc(k, 0x01, 0x00, 0x02, 0x00);
    out.insert(out.begin(), {0x44, 0x15});
    EXPECT_EQ(hex(d.transact(out)), kAck);
    EXPECT_EQ(hex(d.transact({0x20, 0x43})), kAck);
    Bytes s = status_bytes(d);
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[4] & 0x02, 0x02) << "preview";
    // The deck's own plan: played through the out point and two seconds on,
    // then stopped at 01:00:04:00.
    int64_t later = linetest::ust_now() + 12'000'000'000;
    EXPECT_EQ(deckemu::deck_position(d.deck(), later), k.start + 4 * k.rate);
    EXPECT_EQ(deckemu::deck_state(d.deck(), later).motion, deckemu::Motion::Stop);
    EXPECT_EQ(hex(d.transact({0x20, 0x00})), kAck);
    EXPECT_EQ(status_bytes(d)[4], 0x00) << "stop ends it";
}

TEST_P(ClassicCommands, EeAndFreeze) {
    OpenDeck d(config_of(GetParam()));
    struct Step {
        Bytes command;
        uint8_t byte3, byte4;
        Bytes signal; // 62 23: EE and freeze, then the tape/auto selection
    };
    const Step steps[] = {
        {{0x20, 0x61}, 0x00, 0x40, {0x40, 0x00}},       // full EE on
        {{0x20, 0x63}, 0x00, 0xC0, {0xC0, 0x00}},       // select EE on
        {{0x20, 0x60}, 0x00, 0x00, {0x00, 0x00}},       // full EE off: both off
        {{0x20, 0x63}, 0x00, 0x80, {0x80, 0x00}},       // select EE on
        {{0x20, 0x64}, 0x00, 0x00, {0x00, 0x00}},       // edit off ends select EE
        {{0x20, 0x6B}, 0x40, 0x00, {0x20, 0x00}},       // freeze on
        {{0x41, 0x32, 0x01}, 0x40, 0x00, {0x20, 0x01}}, // tape selected
        {{0x20, 0x6A}, 0x00, 0x00, {0x00, 0x01}},       // freeze off
    };
    for (const Step& st : steps) {
        EXPECT_EQ(hex(d.transact(st.command)), kAck) << hex(st.command);
        Bytes s = status_bytes(d);
        ASSERT_EQ(s.size(), 9u);
        EXPECT_EQ(s[3], st.byte3) << hex(st.command);
        EXPECT_EQ(s[4], st.byte4) << hex(st.command);
        EXPECT_EQ(hex(d.transact({0x62, 0x23, 0x00, 0x00})), hex(reply(0x72, 0x23, {st.signal})));
    }
}

TEST_P(ClassicCommands, MotionMemorySetKeepsItsSpeed) {
    OpenDeck d(config_of(GetParam()));
    EXPECT_EQ(hex(d.transact({0x22, 0x5C, 0x40, 0x00})), kAck);
    {
        std::lock_guard lock(d.deck().mu);
        EXPECT_DOUBLE_EQ(d.deck().studio.dmcSpeed, 1.0);
        EXPECT_FALSE(d.deck().studio.dmcReverse);
    }
    EXPECT_EQ(hex(d.transact({0x22, 0x5D, 0x20, 0x00})), kAck);
    {
        std::lock_guard lock(d.deck().mu);
        EXPECT_DOUBLE_EQ(d.deck().studio.dmcSpeed, 0.1);
        EXPECT_TRUE(d.deck().studio.dmcReverse);
    }
    EXPECT_EQ(hex(status_bytes(d)), hex({0, 0xA0, 0, 0, 0, 0, 0, 0, 0})) << "set, not run";
}

TEST_P(ClassicCommands, TimerOnePresetResetAndCount) {
    const DeckKind& k = GetParam();
    OpenDeck d(config_of(k));
    EXPECT_EQ(hex(time_of(d, 0x04)), hex(reply(0x74, 0x00, {k.time}))) << "the tape's time";
    Bytes preset = tc(k, 0x00, 0x10, 0x00, 0x00);
    preset.insert(preset.begin(), {0x44, 0x00});
    EXPECT_EQ(hex(d.transact(preset)), kAck);
    EXPECT_EQ(hex(time_of(d, 0x04)), hex(reply(0x74, 0x00, {tc(k, 0, 0x10, 0, 0)})));
    EXPECT_EQ(hex(d.transact({0x20, 0x14})), kAck); // one frame on
    EXPECT_EQ(hex(time_of(d, 0x04)), hex(reply(0x74, 0x00, {tc(k, 0, 0x10, 0, 0x01)})));
    EXPECT_EQ(hex(time_of(d, 0x01)), hex(reply(0x74, 0x04, {k.oneOn}))) << "LTC as it was";
    EXPECT_EQ(hex(d.transact({0x40, 0x08})), kAck);
    EXPECT_EQ(hex(time_of(d, 0x04)), hex(reply(0x74, 0x00, {k.zero})));
    EXPECT_EQ(hex(d.transact({0x20, 0x24})), kAck); // one frame back: the day before
    const uint8_t last = k.rate == 25 ? 0x24 : 0x29;
    EXPECT_EQ(hex(time_of(d, 0x04)), hex(reply(0x74, 0x00, {tc(k, 0x23, 0x59, 0x59, last)})));
}

TEST_P(ClassicCommands, GeneratorTimeAndUserBits) {
    const DeckKind& k = GetParam();
    OpenDeck d(config_of(k));
    const Bytes ub = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(hex(d.transact({0x61, 0x0A, 0x01})), hex(reply(0x74, 0x08, {k.zero})));
    Bytes preset = tc(k, 0x10, 0x00, 0x00, 0x00);
    preset.insert(preset.begin(), {0x44, 0x04});
    EXPECT_EQ(hex(d.transact(preset)), kAck);
    EXPECT_EQ(hex(d.transact({0x44, 0x05, 0x78, 0x56, 0x34, 0x12})), kAck);
    const Bytes ten = tc(k, 0x10, 0, 0, 0);
    EXPECT_EQ(hex(d.transact({0x61, 0x0A, 0x01})), hex(reply(0x74, 0x08, {ten})));
    EXPECT_EQ(hex(d.transact({0x61, 0x0A, 0x10})), hex(reply(0x74, 0x09, {ub})));
    EXPECT_EQ(hex(d.transact({0x61, 0x0A, 0x11})), hex(reply(0x78, 0x08, {ten, ub})));
    EXPECT_EQ(hex(d.transact({0x61, 0x0A, 0x02})), hex(reply(0x70, 0x0D))) << "no such reader";
    EXPECT_EQ(hex(time_of(d, 0x01)), hex(reply(0x74, 0x04, {k.time}))) << "the tape as it was";
}

TEST_P(ClassicCommands, AudioAndVideoPointsShiftResetAndRecall) {
    const DeckKind& k = GetParam();
    OpenDeck d(config_of(k));
    struct Point {
        const char* name;
        uint8_t entry, preset, plus, minus, reset, recall, sense, bit;
    };
    const Point points[] = {
        {"in", 0x10, 0x14, 0x18, 0x19, 0x20, 0x24, 0x10, 0x01},
        {"out", 0x11, 0x15, 0x1A, 0x1B, 0x21, 0x25, 0x11, 0x02},
        {"audio in", 0x12, 0x16, 0x1C, 0x1D, 0x22, 0x26, 0x12, 0x04},
        {"audio out", 0x13, 0x17, 0x1E, 0x1F, 0x23, 0x27, 0x13, 0x08},
    };
    uint8_t set = 0; // status byte 3 bits of the points set so far
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        auto sense = [&] { return hex(d.transact({0x60, p.sense})); };
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {k.zero}))) << "not set";
        EXPECT_EQ(hex(d.transact({0x40, p.plus})), kAck);
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {k.zero}))) << "a point not set stays so";
        EXPECT_EQ(hex(d.transact({0x40, p.entry})), kAck);
        set |= p.bit;
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {k.time})));
        EXPECT_EQ(status_bytes(d)[3], set);
        EXPECT_EQ(hex(d.transact({0x40, p.plus})), kAck);
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {k.oneOn})));
        EXPECT_EQ(hex(d.transact({0x40, p.minus})), kAck);
        EXPECT_EQ(hex(d.transact({0x40, p.minus})), kAck);
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {k.oneBack})));
        EXPECT_EQ(hex(d.transact({0x40, p.reset})), kAck);
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {k.zero})));
        EXPECT_EQ(status_bytes(d)[3], set & ~p.bit);
        EXPECT_EQ(hex(d.transact({0x40, p.recall})), kAck);
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {k.oneBack}))) << "recalled";
        EXPECT_EQ(status_bytes(d)[3], set);
        Bytes preset = tc(k, 0x02, 0x03, 0x04, 0x05);
        preset.insert(preset.begin(), {0x44, p.preset});
        EXPECT_EQ(hex(d.transact(preset)), kAck);
        EXPECT_EQ(sense(), hex(reply(0x74, p.sense, {tc(k, 0x02, 0x03, 0x04, 0x05)})));
    }
}

TEST_P(ClassicCommands, SpotEraseAudioSplitAndLostLockReset) {
    OpenDeck d(config_of(GetParam()));
    struct Step {
        Bytes command;
        uint8_t byte7;
    };
    const Step steps[] = {
        {{0x40, 0x43}, 0x04}, {{0x40, 0x45}, 0x24}, {{0x40, 0x42}, 0x20},
        {{0x40, 0x44}, 0x00}, {{0x40, 0x2D}, 0x00},
    };
    for (const Step& st : steps) {
        EXPECT_EQ(hex(d.transact(st.command)), kAck) << hex(st.command);
        Bytes s = status_bytes(d);
        ASSERT_EQ(s.size(), 9u);
        EXPECT_EQ(s[7], st.byte7) << hex(st.command);
        EXPECT_EQ(s[8] & 0x40, 0x00) << "no lost lock";
    }
}

TEST_P(ClassicCommands, SelectionsAndTheirExtendedStatus) {
    OpenDeck d(config_of(GetParam()));
    EXPECT_EQ(hex(d.transact({0x61, 0x21, 0x08})), hex(reply(0x78, 0x21, {Bytes(8, 0)})));
    const Bytes selections[] = {
        {0x41, 0x32, 0x01},       // tape/auto: tape
        {0x41, 0x33, 0x02},       // servo reference: input
        {0x41, 0x34, 0x03},       // head
        {0x41, 0x35, 0x02},       // colour frame: 4 field
        {0x41, 0x36, 0x01},       // timer mode: timer 1
        {0x41, 0x37, 0x01},       // input check on
        {0x41, 0x3A, 0x02},       // edit field 2
        {0x41, 0x3B, 0x11},       // freeze a frame
        {0x42, 0xF8, 0x01, 0x2C}, // still-off time
        {0x42, 0xFA, 0x00, 0x0A}, // standby-off time
    };
    for (const Bytes& c : selections) EXPECT_EQ(hex(d.transact(c)), kAck) << hex(c);
    EXPECT_EQ(hex(d.transact({0x61, 0x21, 0x08})),
              hex(reply(0x78, 0x21, {{0x01, 0x02, 0x03, 0x02, 0x01, 0x01, 0x02, 0x11}})));
    EXPECT_EQ(hex(d.transact({0x61, 0x21, 0x32})), hex(reply(0x72, 0x21, {{0x02, 0x01}})));
    EXPECT_EQ(status_bytes(d)[3], 0x10) << "colour framing";
    std::lock_guard lock(d.deck().mu);
    EXPECT_EQ(d.deck().studio.stillOffTime, 0x012C);
    EXPECT_EQ(d.deck().studio.standbyOffTime, 0x000A);
}

TEST_P(ClassicCommands, TheOtherSenses) {
    const DeckKind& k = GetParam();
    OpenDeck d(config_of(k));
    // What is left of a day of tape from 01:00:00:00, at the nominal rate.
    const Bytes left = k.rate == 25 ? Bytes{0x24, 0x59, 0x59, 0x22} : Bytes{0x05, 0x37, 0x58, 0x22};
    const struct {
        Bytes command, reply;
    } cases[] = {
        {{0x61, 0x2A, 0x01}, reply(0x71, 0x2A, {{0x00}})}, // stopped: no RF
        {{0x60, 0x2B}, reply(0x76, 0x2B, {left, {0x00, 0x00}})},
        {{0x61, 0x30, 0x01}, reply(0x71, 0x30, {{0x00}})},
        {{0x60, 0x3E}, reply(0x72, 0x3E, {{0x00, 0x00}})},
        {{0x60, 0x52}, reply(0x71, 0x52, {{0x00}})},
        {{0x60, 0x53}, reply(0x71, 0x53, {{0x00}})},
        {{0x60, 0x58}, reply(0x71, 0x58, {{0x00}})},
        {{0x61, 0xAA, 0x00}, reply(0x71, 0xAA, {{0x00}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(d.transact(c.command)), hex(c.reply)) << hex(c.command);

    EXPECT_EQ(hex(d.transact({0x42, 0x30, 0x53, 0x0F})), kAck);
    EXPECT_EQ(hex(d.transact({0x61, 0x30, 0x02})), hex(reply(0x72, 0x30, {{0x53, 0x0F}})));
    EXPECT_EQ(hex(d.transact({0x61, 0x30, 0x11})), hex(reply(0x71, 0x30, {{0x0F}})));
    deckemu::deck_set_record_inhibit(d.deck(), true);
    EXPECT_EQ(hex(d.transact({0x60, 0x3E})), hex(reply(0x72, 0x3E, {{0x01, 0x00}})));
    EXPECT_EQ(hex(d.transact({0x20, 0x01})), kAck);
    EXPECT_EQ(hex(d.transact({0x61, 0x2A, 0x01})), hex(reply(0x71, 0x2A, {{0xFF}}))) << "playing";
}

INSTANTIATE_TEST_SUITE_P(Decks, ClassicCommands, DECK_KINDS_NAMED);
