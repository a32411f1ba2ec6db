#include "bcd.h"

namespace timecode {

uint8_t to_bcd(int value) {
    return uint8_t(((value / 10) % 10) << 4 | (value % 10));
}

std::optional<int> from_bcd(uint8_t byte) {
    int hi = byte >> 4, lo = byte & 0x0F;
    if (hi > 9 || lo > 9) return std::nullopt;
    return hi * 10 + lo;
}

} // namespace timecode
