// How the deck dates the bytes it reads: bytes a read left queued had arrived by
// the time of that read, never later and, in a long burst, not at its start.
#include "frame.h"

#include <gtest/gtest.h>

TEST(ReadStamps, QueuedBytesAreDatedByTheReadBeforeThem) {
    deckemu::ReadStamps stamps;
    EXPECT_EQ(stamps.date(1000, false), 1000) << "nothing queued: the read's own time";
    EXPECT_EQ(stamps.date(2000, true), 2000);
    EXPECT_EQ(stamps.date(9000, true), 2000) << "left queued by the read at 2000";
    EXPECT_EQ(stamps.date(9500, true), 9000) << "a burst goes on: dated by the read before";
    EXPECT_EQ(stamps.date(9600, false), 9500);
    EXPECT_EQ(stamps.date(12000, false), 12000) << "the queue was empty: own time again";
}
