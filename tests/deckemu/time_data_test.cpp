// Time data that names no frame (a digit that is not decimal, or seconds,
// minutes, hours or frames out of range) is refused with the undefined-command
// NACK 11 12 01 and changes nothing: a cue acknowledged and then ignored would
// leave a controller waiting for a cue-up complete that never comes.
#include "deck_kinds.h"

using linetest::Bytes;

namespace {

const char* kNack = "11 12 01 24 ";

class TimeData : public ::testing::TestWithParam<DeckKind> {};

} // namespace

TEST_P(TimeData, NoLabelIsRefusedAndChangesNothing) {
    const DeckKind& k = GetParam();
    OpenDeck d(config_at(k.rate, k.drop, k.start));
    const Bytes bad[] = {
        {0x0A, 0x00, 0x00, 0x00},      // frames digit A
        {0xFF, 0xFF, 0xFF, 0xFF},      // nothing decimal
        {0x00, 0x5A, 0x00, 0x00},      // seconds digit A
        {0x00, 0x00, 0x60, 0x00},      // minute 60
        {0x00, 0x60, 0x00, 0x00},      // second 60
        {0x00, 0x00, 0x00, 0x24},      // hour 24
        {k.tooMany, 0x00, 0x00, 0x00}, // a frame past the rate
    };
    const uint8_t withTime[][2] = {
        {0x24, 0x31}, // cue up with data
        {0x44, 0x14}, // in point preset
        {0x44, 0x15}, // out point preset
        {0x44, 0x31}, // preroll time preset
        {0x44, 0x04}, // time code preset
        {0x44, 0x00}, // timer-1 preset
        {0x44, 0x16}, // audio in point preset
        {0x44, 0x17}, // audio out point preset
    };
    for (const auto& c : withTime) {
        for (const Bytes& t : bad) {
            Bytes command = t;
            command.insert(command.begin(), {c[0], c[1]});
            EXPECT_EQ(hex(d.transact(command)), kNack) << hex(command);
        }
    }
    // Stopped where it started, no cue under way or complete, no points, the
    // preroll time as it was; and the deck in step for what follows.
    EXPECT_EQ(hex(d.transact({0x61, 0x20, 0x15})),
              hex(linetest::framed({0x75, 0x20, 0x80 | 0x20, 0, 0, 0, 0})));
    EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x01})),
              hex(linetest::framed({0x74, 0x04, k.time[0], 0, 0, 1})));
    EXPECT_EQ(hex(d.transact({0x60, 0x31})), hex(linetest::framed({0x74, 0x31, 0x00, 0x05, 0, 0})));
    EXPECT_EQ(hex(d.transact({0x24, 0x31, 0x00, 0x00, 0x00, 0x01})), "10 01 11 ");
}

TEST(TimeDataDropFrame, ASkippedLabelIsTheFirstFrameOfItsMinute) {
    // 00:01:00;00 is no drop-frame label, but a deck cues to 00:01:00;02.
    OpenDeck d(config_at(30, true, 0));
    EXPECT_EQ(hex(d.transact({0x44, 0x14, 0x40, 0x00, 0x01, 0x00})), "10 01 11 ");
    EXPECT_EQ(hex(d.transact({0x60, 0x10})),
              hex(linetest::framed({0x74, 0x10, 0x42, 0x00, 0x01, 0x00})));
}

INSTANTIATE_TEST_SUITE_P(Decks, TimeData, DECK_KINDS_NAMED);
