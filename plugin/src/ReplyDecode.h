// What a reply frame says, filed where the rest of the plug-in reads it.
#pragma once

#include <cstdint>

// Decodes one reply whose checksum has been verified; `stamp` is the arrival
// UST of its CMD1.
void DecodeReply(uint8_t cmd1, uint8_t cmd2, int count, const uint8_t* data, int64_t stamp);
