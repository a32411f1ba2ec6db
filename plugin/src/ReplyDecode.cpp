// Decoding the deck's replies: acknowledgements, device type (frame rate and
// field clock), status bytes, and LTC time captured with its arrival stamp.
#include "PluginInternal.h"
#include "ReplyDecode.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cstdio>
#include <cstring>

extern "C" {

int16_t hours = 0;
int16_t minutes = 0;
int16_t seconds = 0;
int16_t frames = 0;
uint8_t tc[4] = {};
int32_t CurrentLocation = 0;
int64_t CurrentLocationStamp = 0;

int16_t BCDtoShort(int byte) {
    int b = byte & 0xFF;
    return static_cast<int16_t>((b >> 4) * 10 + (b & 0x0F));
}

void print_tc(const uint8_t* b) {
    std::printf("%02xh:%02xm:%02xs:%02xf%s", b[3], b[2], b[1] & 0x7F, b[0],
                (b[1] & 0x80) ? "*" : "");
}

void print_ub(const uint8_t* b) {
    std::printf("ub%02x:%02x:%02x:%02x", b[3], b[2], b[1], b[0]);
}

} // extern "C"

namespace {

// Status bytes land at the places their request asked for (61 20 XY: from X).
void FileStatus(int count, const uint8_t* data) {
    int start = gStatusStartForCount[count & 0x0F];
    for (int k = 0; k < count && start + k < static_cast<int>(sizeof ld->status); ++k)
        ld->status[start + k] = data[k];
}

void FileDeviceType(const uint8_t* data) {
    FrmPerSec = (data[0] & 0x01) ? 25 : 30;
    vl_timing_to_video_field_rate(FrmPerSec, nullptr, &fields_per_sec);
    video_ust_per_msc = 1e9 / fields_per_sec;
    ld->deviceType[0] = data[0];
    ld->deviceType[1] = data[1];
}

// LTC time: frames, seconds, minutes, hours in BCD; bit 6 of the frames byte
// marks drop-frame.
void CaptureTime(const uint8_t* data, int64_t stamp) {
    hours = BCDtoShort(data[3] & 0x3F);
    minutes = BCDtoShort(data[2] & 0x7F);
    seconds = BCDtoShort(data[1] & 0x7F);
    frames = BCDtoShort(data[0] & 0x3F);
    IsDropFrame = (data[0] & 0x40) ? 1 : 0;
    if (readit_verbose)
        std::fprintf(stderr, "h=%d m=%d s=%df=%d\n", hours, minutes, seconds, frames);
    tc[0] = static_cast<uint8_t>(hours);
    tc[1] = static_cast<uint8_t>(minutes);
    tc[2] = static_cast<uint8_t>(seconds);
    tc[3] = static_cast<uint8_t>(frames);
    std::memcpy(ld->location, tc, sizeof tc);
    CurrentLocationStamp = stamp;
    TimeToLong(&CurrentLocation, hours, minutes, seconds, frames, FrmPerSec, IsDropFrame);
}

void TraceTime(const char* label, const uint8_t* data) {
    if (!readit_verbose) return;
    std::printf("%s", label);
    print_tc(data);
    std::printf("\n");
}

void TraceTimeAndBits(const char* timeLabel, const char* bitsLabel, const uint8_t* data) {
    if (!readit_verbose) return;
    std::printf("%s", timeLabel);
    print_tc(data);
    std::printf("%s", bitsLabel);
    print_ub(data + 4);
    std::printf("\n");
}

void TraceBits(const char* label, const uint8_t* data) {
    if (!readit_verbose) return;
    std::printf("%s", label);
    print_ub(data);
    std::printf("\n");
}

void ReportUnknown(int code, int count, const uint8_t* data) {
    std::printf("Command %04x: ", code);
    for (int i = 0; i < count; ++i) std::printf("%02x ", data[i]);
    std::printf("\n");
}

} // namespace

void DecodeReply(uint8_t cmd1, uint8_t cmd2, int count, const uint8_t* data, int64_t stamp) {
    if (cmd2 == 0x20) {
        FileStatus(count, data);
        return;
    }
    // CMD1 carries the data count, so each code comes with the data bytes it reads.
    int code = cmd1 * 256 + cmd2;
    switch (code) {
    case 0x1001:
        if (readit_verbose) std::printf("ACK\n");
        return;
    case 0x1112:
        if (readit_verbose) std::printf("NACK %02x\n", data[0]);
        return;
    case 0x1211:
        FileDeviceType(data);
        if (readit_verbose) std::printf("Device Type %02x %02x\n", data[0], data[1]);
        return;
    case 0x700D:
        if (readit_verbose) std::printf("no time to report, sorry.\n");
        return;
    case 0x7400: TraceTime("TIMER-1 tc: ", data); return;
    case 0x7414: TraceTime("LTC (interp) tc: ", data); [[fallthrough]];
    case 0x7404:
        if (debug > 100) TraceTime("LTC tc: ", data);
        CaptureTime(data, stamp);
        return;
    case 0x7405: TraceBits("LTC ub: ", data); return;
    case 0x7406: TraceTime("VITC tc: ", data); return;
    case 0x7407: TraceBits("VITC ub: ", data); return;
    case 0x7416: TraceTime("VITC (hold) tc: ", data); return;
    case 0x7804: TraceTimeAndBits("LTC tc: ", " LTC ub: ", data); return;
    case 0x7806: TraceTimeAndBits("VITC tc: ", " VITC ub: ", data); return;
    case 0x7814: TraceTimeAndBits("LTC (interp) tc: ", " LTC (interp) ub: ", data); return;
    case 0x7816: TraceTimeAndBits("VITC (hold) tc: ", " VITC (hold) ub: ", data); return;
    default: ReportUnknown(code, count, data); return;
    }
}
