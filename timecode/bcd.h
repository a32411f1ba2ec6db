// Two decimal digits in a byte, as timecode travels on the deck's line.
#pragma once
#include <cstdint>
#include <optional>

namespace timecode {

// The last two decimal digits of a value from 0 up.
uint8_t to_bcd(int value);

// Value of a BCD byte, nullopt when a nibble is above 9.
std::optional<int> from_bcd(uint8_t byte);

} // namespace timecode
