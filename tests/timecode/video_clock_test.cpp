// The house video clock: a field lasts 1001/60000 s at 30 frames and 1/50 s at 25;
// field n starts at the first whole nanosecond at or after n field lengths.
#include "video_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoClock, FieldRates) {
    EXPECT_EQ(timecode::fields_num(30), 60000);
    EXPECT_EQ(timecode::fields_den(30), 1001);
    EXPECT_EQ(timecode::fields_num(25), 50);
    EXPECT_EQ(timecode::fields_den(25), 1);
}

TEST(VideoClock, FieldStartsAndTheFieldOfAMoment) {
    const struct {
        int rate;
        int64_t field, start; // start: the first nanosecond of the field
    } cases[] = {
        {30, 0, 0},
        {30, 1, 16'683'334},            // 16 683 333.3 ns, rounded up
        {30, 2, 33'366'667},            // 33 366 666.7 ns
        {30, 60000, 1'001'000'000'000}, // 1001 s exactly
        {30, -1, -16'683'333},          // before the epoch: -16 683 333.3 ns
        {25, 1, 20'000'000},
        {25, 50 * 86400 * 100, 8'640'000'000'000'000}, // 100 days of uptime
        {30, 60000LL * 8640, 8'648'640'000'000'000},   // 8640 x 1001 s, about 100 days
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timecode::field_start_ust(c.rate, c.field), c.start) << c.field;
        EXPECT_EQ(timecode::field_at_ust(c.rate, c.start), c.field) << c.field;
        EXPECT_EQ(timecode::field_at_ust(c.rate, c.start - 1), c.field - 1) << c.field;
    }
}

TEST(VideoClock, NowMovesForward) {
    int64_t a = timecode::now_ust();
    int64_t b = timecode::now_ust();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}

} // namespace
