// Two decimal digits a byte, as on the deck's line.
#include "bcd.h"

#include <gtest/gtest.h>

namespace {

TEST(Bcd, BothWays) {
    const std::pair<int, uint8_t> pairs[] = {{0, 0x00},  {7, 0x07},  {10, 0x10},
                                             {29, 0x29}, {59, 0x59}, {99, 0x99}};
    for (const auto& [value, byte] : pairs) {
        EXPECT_EQ(timecode::to_bcd(value), byte) << value;
        EXPECT_EQ(timecode::from_bcd(byte), value) << int(byte);
    }
}

TEST(Bcd, NibblesAboveNineAreRefused) {
    for (uint8_t byte : {0x3A, 0xA0, 0x0F, 0xFF})
        EXPECT_EQ(timecode::from_bcd(byte), std::nullopt) << int(byte);
}

} // namespace
