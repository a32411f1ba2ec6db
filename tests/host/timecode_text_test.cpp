// What the host adds to the timecode library: a typed timecode read at the deck's
// own rate and drop-frame mode, and a line saying why a label is refused.
#include <gtest/gtest.h>

#include "timecode_text.h"

namespace {

TEST(TimecodeText, TypedLabelsReadAtTheDecksMode) {
    const struct {
        const char* text;
        int rate;
        bool drop;
        int32_t frames;
    } labels[] = {
        {"00:01:00;02", 30, true, 1800},
        {"01:10:00:00", 30, true, 107892 + 17982},
        {"01:10:00;00", 30, false, 70 * 60 * 30},
        {"01:00:00:00", 25, false, 90000},
    };
    for (const auto& l : labels) {
        int32_t frames = -1;
        std::string error;
        EXPECT_TRUE(vdxhost::timecode_to_frames(l.text, l.rate, l.drop, &frames, &error))
            << l.text << ": " << error;
        EXPECT_EQ(frames, l.frames) << l.text;
    }
    EXPECT_EQ(vdxhost::frames_to_timecode(1800, 30, true), "00:01:00;02");
    EXPECT_EQ(vdxhost::frames_to_timecode(89999, 25, false), "00:59:59:24");
}

TEST(TimecodeText, RefusalsSayWhy) {
    const struct {
        const char* text;
        int rate;
        bool drop;
        const char* why;
    } missing[] = {
        {"00:00:00:30", 30, false, "frames run to 29"},
        {"00:00:00;30", 30, true, "frames run to 29"},
        {"00:00:00:25", 25, false, "frames run to 24"},
        {"00:01:00;00", 30, true, "skipped at every minute not divisible by ten"},
        {"00:01:00;01", 30, true, "skipped at every minute not divisible by ten"},
        {"00:00:60:00", 30, false, "minutes and seconds run to 59"},
        {"00:60:00:00", 25, false, "minutes and seconds run to 59"},
        {"24:00:00:00", 30, false, "hours run to 23"},
        {"+1:00:00:00", 30, false, "is not a timecode"},
        {"01:00:00", 30, false, "is not a timecode"},
    };
    for (const auto& m : missing) {
        int32_t frames = 1234;
        std::string error;
        EXPECT_FALSE(vdxhost::timecode_to_frames(m.text, m.rate, m.drop, &frames, &error))
            << m.text;
        EXPECT_EQ(frames, 1234) << m.text;
        EXPECT_NE(error.find(m.why), std::string::npos) << m.text << ": " << error;
    }
    int32_t frames = 0;
    std::string error;
    vdxhost::timecode_to_frames("00:01:00;00", 30, true, &frames, &error);
    EXPECT_NE(error.find("00:01:00;00"), std::string::npos) << error;
    EXPECT_NE(error.find("29.97 fps drop-frame"), std::string::npos) << error;
}

} // namespace
