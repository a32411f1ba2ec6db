// Typed timecodes read as labels of the deck's own rate and drop-frame mode,
// and frame counts shown as labels.
#include <gtest/gtest.h>

#include "timecode_text.h"

namespace {

struct Label {
    const char* text;
    int rate;
    bool drop;
    int32_t frames;
};

// Drop-frame and non-drop labels with their frame counts from 00:00:00:00.
const Label kLabels[] = {
    {"00:00:00;00", 30, true, 0},      {"00:00:59;29", 30, true, 1799},
    {"00:01:00;02", 30, true, 1800},   {"00:01:59;29", 30, true, 3597},
    {"00:02:00;02", 30, true, 3598},   {"00:09:59;29", 30, true, 17981},
    {"00:10:00;00", 30, true, 17982},  {"00:11:00;02", 30, true, 19782},
    {"00:59:59;29", 30, true, 107891}, {"01:00:00;00", 30, true, 107892},
    {"01:00:00:00", 25, false, 90000}, {"00:59:59:24", 25, false, 89999},
    {"00:01:00:00", 30, false, 1800},
};

TEST(TimecodeText, TypedLabelsGiveTheirFrameCounts) {
    for (const Label& l : kLabels) {
        int32_t frames = -1;
        std::string error;
        EXPECT_TRUE(vdxhost::timecode_to_frames(l.text, l.rate, l.drop, &frames, &error))
            << l.text << ": " << error;
        EXPECT_EQ(frames, l.frames) << l.text;
    }
}

TEST(TimecodeText, FrameCountsShowAsTheirLabels) {
    for (const Label& l : kLabels)
        EXPECT_EQ(vdxhost::frames_to_timecode(l.frames, l.rate, l.drop), l.text) << l.frames;
}

TEST(TimecodeText, AnySeparatorBeforeTheFramesNamesTheSameLabel) {
    // On a drop-frame deck 01:10:00:00 is the label 01:10:00;00.
    int32_t a = -1, b = -2, c = -3;
    std::string error;
    ASSERT_TRUE(vdxhost::timecode_to_frames("01:10:00;00", 30, true, &a, &error));
    ASSERT_TRUE(vdxhost::timecode_to_frames("01:10:00:00", 30, true, &b, &error));
    ASSERT_TRUE(vdxhost::timecode_to_frames("01:10:00.00", 30, true, &c, &error));
    EXPECT_EQ(a, 107892 + 17982);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
    // Short fields, and ';' or '.' anywhere, as a user may type them.
    ASSERT_TRUE(vdxhost::timecode_to_frames("1;10;0;0", 30, true, &c, &error));
    EXPECT_EQ(c, a);
    // On a non-drop deck the same text is a non-drop label.
    ASSERT_TRUE(vdxhost::timecode_to_frames("01:10:00;00", 30, false, &a, &error));
    EXPECT_EQ(a, 70 * 60 * 30);
}

TEST(TimecodeText, LabelsThatDoNotExistAtTheDecksRateAreRefused) {
    const Label kMissing[] = {
        {"00:00:00:30", 30, false, 0}, {"00:00:00;30", 30, true, 0},  {"00:00:00:25", 25, false, 0},
        {"00:01:00;00", 30, true, 0},  {"00:01:00;01", 30, true, 0},  {"00:00:60:00", 30, false, 0},
        {"00:60:00:00", 25, false, 0}, {"24:00:00:00", 30, false, 0}, {"+1:00:00:00", 30, false, 0},
        {"01:00:00", 30, false, 0},
    };
    for (const Label& l : kMissing) {
        int32_t frames = 1234;
        std::string error;
        EXPECT_FALSE(vdxhost::timecode_to_frames(l.text, l.rate, l.drop, &frames, &error))
            << l.text;
        EXPECT_EQ(frames, 1234) << l.text;
        EXPECT_FALSE(error.empty()) << l.text;
    }
    int32_t frames = 0;
    std::string error;
    vdxhost::timecode_to_frames("00:01:00;00", 30, true, &frames, &error);
    EXPECT_NE(error.find("00:01:00;00"), std::string::npos) << error;
    EXPECT_NE(error.find("drop-frame"), std::string::npos) << error;
}

} // namespace
