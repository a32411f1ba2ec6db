// The deck's timecode arithmetic against published drop-frame and non-drop vectors.
#include "timecode.h"

#include <gtest/gtest.h>
#include <utility>

using namespace deckemu;

// One published vector: a frame count, the rate and drop flag it is read at, and the label it must
// become, checked in both directions.
struct TcCase {
    int64_t frames;
    int rate;
    bool drop;
    TcLabel label;
};

// gtest calls this overload to name a failing parameter, printing the frame count, then the drop
// mark or "at", then the rate.
void PrintTo(const TcCase& c, std::ostream* os) {
    *os << c.frames << (c.drop ? " drop" : " at ") << c.rate;
}

class TimecodeVectors : public ::testing::TestWithParam<TcCase> {};

TEST_P(TimecodeVectors, ConvertBothWays) {
    const TcCase& c = GetParam();
    EXPECT_EQ(frames_to_label(c.frames, c.rate, c.drop), c.label);
    EXPECT_TRUE(label_valid(c.label, c.rate, c.drop));
    EXPECT_EQ(label_to_frames(c.label, c.rate, c.drop), c.frames);
}

// For 30 drop, the first minute keeps all 1800 labels and each of the next nine loses ;00 and ;01,
// so ten minutes are 1800 + 9 × 1798 = 17982 frames. Non-drop 1084319 at 30 is 36143 s and 29
// frames, which is 10:02:23:29.
INSTANTIATE_TEST_SUITE_P(Published, TimecodeVectors,
                         ::testing::Values(TcCase{1800, 30, true, {0, 1, 0, 2}},
                                           TcCase{10789, 30, true, {0, 5, 59, 29}},
                                           TcCase{10790, 30, true, {0, 6, 0, 2}},
                                           TcCase{17982, 30, true, {0, 10, 0, 0}},
                                           TcCase{1084319, 30, true, {10, 3, 0, 5}},
                                           TcCase{1084319, 30, false, {10, 2, 23, 29}},
                                           TcCase{111694, 30, false, {1, 2, 3, 4}},
                                           TcCase{90000, 25, false, {1, 0, 0, 0}},
                                           TcCase{2591999, 30, false, {23, 59, 59, 29}},
                                           TcCase{2589407, 30, true, {23, 59, 59, 29}},
                                           TcCase{0, 25, false, {0, 0, 0, 0}}));

// A drop-frame day is 144 ten-minute blocks × 17982 = 2589408 frames. One full day of frames wraps
// back to 00:00:00;00, and frame -1 wraps to the day's last label.
TEST(Timecode, DayLengthsAndWrap) {
    EXPECT_EQ(frames_per_day(30, false), 2592000);
    EXPECT_EQ(frames_per_day(25, false), 2160000);
    EXPECT_EQ(frames_per_day(30, true), 2589408);
    EXPECT_EQ(frames_to_label(2589408, 30, true), (TcLabel{0, 0, 0, 0}));
    EXPECT_EQ(frames_to_label(-1, 25, false), (TcLabel{23, 59, 59, 24}));
}

TEST(Timecode, DropFrameSkipsTwoLabelsInMostMinutes) {
    EXPECT_FALSE(label_valid({0, 1, 0, 0}, 30, true));
    EXPECT_FALSE(label_valid({0, 1, 0, 1}, 30, true));
    EXPECT_TRUE(label_valid({0, 1, 0, 0}, 30, false));
    EXPECT_TRUE(label_valid({0, 10, 0, 0}, 30, true));
    EXPECT_TRUE(label_valid({0, 1, 1, 0}, 30, true));
    EXPECT_FALSE(label_valid({0, 0, 0, 25}, 25, false));
    EXPECT_FALSE(label_valid({24, 0, 0, 0}, 30, false));
    // Every count of a ten-minute block maps to a distinct valid label and back.
    for (int64_t n = 0; n < 17982 * 2; ++n) {
        TcLabel tc = frames_to_label(n, 30, true);
        ASSERT_TRUE(label_valid(tc, 30, true)) << n;
        ASSERT_EQ(label_to_frames(tc, 30, true), n);
    }
}

// A byte with a nibble above 9, as in 0x3A or 0xA0, is no BCD digit pair, so from_bcd gives
// nullopt.
TEST(Timecode, BcdAndText) {
    EXPECT_EQ(to_bcd(59), 0x59);
    EXPECT_EQ(to_bcd(7), 0x07);
    EXPECT_EQ(from_bcd(0x29), 29);
    EXPECT_EQ(from_bcd(0x3A), std::nullopt);
    EXPECT_EQ(from_bcd(0xA0), std::nullopt);
    EXPECT_EQ(format_label({0, 1, 0, 2}, true), "00:01:00;02");
    EXPECT_EQ(format_label({1, 2, 3, 4}, false), "01:02:03:04");
}

// A label as a user types it: one or two digits a field, ':', ';' or '.' between
// them; nothing a number reader would also take (signs, spaces, a third digit).
TEST(Timecode, TypedLabels) {
    // Field values are not range-checked here: 99:99:99:99 is accepted, and label_valid is what
    // refuses it.
    const std::pair<const char*, TcLabel> taken[] = {
        {"01:02:03:04", {1, 2, 3, 4}}, {"00:01:00;02", {0, 1, 0, 2}},
        {"01:02:03.04", {1, 2, 3, 4}}, {"1:2:3:4", {1, 2, 3, 4}},
        {"1;02.3:04", {1, 2, 3, 4}},   {"23:59:59;29", {23, 59, 59, 29}},
        {"0:0:0:0", {0, 0, 0, 0}},     {"99:99:99:99", {99, 99, 99, 99}},
    };
    for (const auto& [text, label] : taken) EXPECT_EQ(parse_label(text), label) << text;
    for (const char* text :
         {"", "1:2:3", "01:02:03:04x", "1:2:3:4:5", "001:02:03:04", "1:2:3:", ":1:2:3", "+1:2:3:4",
          " 1:2:3:4", "1:-2:3:4", "1: 2:3:4", "1-2-3-4", "1::2:3", "a:b:c:d"})
        EXPECT_EQ(parse_label(text), std::nullopt) << text;
}
