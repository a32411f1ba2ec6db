// BCD digits and packed BCD location words to timecode.
#include "TimeUtils.h"
#include "X-Tarnwick.h"

namespace {

// Units in the low nibble; only the tens bits a valid value needs are read, so
// the flag bits that share a byte (drop-frame, colour-frame) fall away.
int16_t BcdField(uint32_t word, int shift, uint32_t tensMask) {
    return BCDtoShort(static_cast<int>((word >> shift) & (tensMask | 0x0F)));
}

} // namespace

extern "C" int16_t BCDtoShort(int byte) {
    int b = byte & 0xFF;
    return static_cast<int16_t>((b >> 4) * 10 + (b & 0x0F));
}

extern "C" void SmpteToSmpteTime(uint32_t word, SmpteTime* out) {
    out->hours = BcdField(word, 24, 0x30);
    out->minutes = BcdField(word, 16, 0x70);
    out->seconds = BcdField(word, 8, 0x70);
    out->frames = BcdField(word, 0, 0x30);
}
