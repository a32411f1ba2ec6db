// Labels and frame counts against published drop-frame and non-drop vectors and
// counts worked out by hand: a drop-frame minute not divisible by ten has 1798
// frames (labels ;00 and ;01 skipped), ten minutes 17982, an hour 107892.
#include "frame_count.h"

#include <gtest/gtest.h>

using timecode::Label;

namespace {

struct TcCase {
    int64_t frames;
    int rate;
    bool drop;
    Label label;
};

void PrintTo(const TcCase& c, std::ostream* os) {
    *os << c.frames << (c.drop ? " drop" : " at ") << c.rate;
}

class TimecodeVectors : public ::testing::TestWithParam<TcCase> {};

TEST_P(TimecodeVectors, ConvertBothWays) {
    const TcCase& c = GetParam();
    EXPECT_EQ(timecode::frames_to_label(c.frames, c.rate, c.drop), c.label);
    EXPECT_TRUE(timecode::label_valid(c.label, c.rate, c.drop));
    EXPECT_EQ(timecode::label_to_frames(c.label, c.rate, c.drop), c.frames);
}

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

// Minute and hour boundaries, where drop-frame counting goes wrong first.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, TimecodeVectors,
    ::testing::Values(
        TcCase{0, 30, true, {0, 0, 0, 0}}, TcCase{1799, 30, true, {0, 0, 59, 29}},
        TcCase{3597, 30, true, {0, 1, 59, 29}}, TcCase{3598, 30, true, {0, 2, 0, 2}},
        TcCase{17981, 30, true, {0, 9, 59, 29}}, TcCase{19782, 30, true, {0, 11, 0, 2}},
        TcCase{107891, 30, true, {0, 59, 59, 29}}, TcCase{107892, 30, true, {1, 0, 0, 0}},
        TcCase{107892 + 17982, 30, true, {1, 10, 0, 0}}, TcCase{89999, 25, false, {0, 59, 59, 24}},
        TcCase{1800, 30, false, {0, 1, 0, 0}}, TcCase{70 * 60 * 30, 30, false, {1, 10, 0, 0}}));

TEST(FrameCount, DayLengthsAndWrap) {
    EXPECT_EQ(timecode::frames_per_day(30, false), 2592000);
    EXPECT_EQ(timecode::frames_per_day(25, false), 2160000);
    EXPECT_EQ(timecode::frames_per_day(30, true), 2589408);
    EXPECT_EQ(timecode::frames_to_label(2589408, 30, true), (Label{0, 0, 0, 0}));
    EXPECT_EQ(timecode::frames_to_label(2592000 + 1800, 30, false), (Label{0, 1, 0, 0}));
    EXPECT_EQ(timecode::frames_to_label(-1, 25, false), (Label{23, 59, 59, 24}));
    EXPECT_EQ(timecode::frames_to_label(-1, 30, true), (Label{23, 59, 59, 29}));
}

TEST(FrameCount, LabelsThatDoNotExist) {
    const struct {
        Label label;
        int rate;
        bool drop;
    } missing[] = {
        {{0, 1, 0, 0}, 30, true},   {{0, 1, 0, 1}, 30, true},   {{0, 0, 0, 30}, 30, false},
        {{0, 0, 0, 30}, 30, true},  {{0, 0, 0, 25}, 25, false}, {{0, 0, 60, 0}, 30, false},
        {{0, 60, 0, 0}, 25, false}, {{24, 0, 0, 0}, 30, false}, {{0, 0, 0, -1}, 30, false},
    };
    for (const auto& m : missing)
        EXPECT_FALSE(timecode::label_valid(m.label, m.rate, m.drop))
            << m.label.hours << ":" << m.label.minutes << ":" << m.label.seconds << ":"
            << m.label.frames << " at " << m.rate << (m.drop ? " drop" : "");
    // The skipped labels exist without drop-frame, and at every tenth minute.
    EXPECT_TRUE(timecode::label_valid({0, 1, 0, 0}, 30, false));
    EXPECT_TRUE(timecode::label_valid({0, 10, 0, 0}, 30, true));
    EXPECT_TRUE(timecode::label_valid({0, 1, 1, 0}, 30, true));
}

TEST(FrameCount, EveryDropFrameCountHasOneLabel) {
    // Every count of two ten-minute blocks maps to a distinct valid label and back.
    for (int64_t n = 0; n < 17982 * 2; ++n) {
        Label tc = timecode::frames_to_label(n, 30, true);
        ASSERT_TRUE(timecode::label_valid(tc, 30, true)) << n;
        ASSERT_EQ(timecode::label_to_frames(tc, 30, true), n);
    }
}

} // namespace
