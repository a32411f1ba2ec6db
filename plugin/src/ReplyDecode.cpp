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

void print_tc(const uint8_t* b) {
    std::fprintf(stderr, "%02xh:%02xm:%02xs:%02xf%s", b[3], b[2], b[1] & 0x7F, b[0],
                 (b[1] & 0x80) ? "*" : "");
}

void print_ub(const uint8_t* b) {
    std::fprintf(stderr, "ub%02x:%02x:%02x:%02x", b[3], b[2], b[1], b[0]);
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

// A BCD digit pair within its field: units at most 9, tens at most `maxTens`.
bool BcdDigits(uint8_t byte, int maxTens) {
    return (byte & 0x0F) <= 9 && (byte >> 4) <= maxTens;
}

// Time data whose digits are not BCD (a units digit over 9, tens out of range
// for frames, seconds, minutes or hours) is damaged, not a position: decoded
// as it stands it would read as a plausible time.
bool ValidTimeDigits(const uint8_t* data) {
    return BcdDigits(data[0] & 0x3F, 2) && BcdDigits(data[1] & 0x7F, 5) &&
           BcdDigits(data[2] & 0x7F, 5) && BcdDigits(data[3] & 0x3F, 2);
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
    NoteTime(stamp);
    TimeToLong(&CurrentLocation, hours, minutes, seconds, frames, FrmPerSec, IsDropFrame);
}

void TraceTime(const char* label, const uint8_t* data) {
    if (!readit_verbose) return;
    std::fprintf(stderr, "%s", label);
    print_tc(data);
    std::fprintf(stderr, "\n");
}

void TraceTimeAndBits(const char* timeLabel, const char* bitsLabel, const uint8_t* data) {
    if (!readit_verbose) return;
    std::fprintf(stderr, "%s", timeLabel);
    print_tc(data);
    std::fprintf(stderr, "%s", bitsLabel);
    print_ub(data + 4);
    std::fprintf(stderr, "\n");
}

void TraceBits(const char* label, const uint8_t* data) {
    if (!readit_verbose) return;
    std::fprintf(stderr, "%s", label);
    print_ub(data);
    std::fprintf(stderr, "\n");
}

void ReportUnknown(int code, int count, const uint8_t* data) {
    if (!readit_verbose) return;
    std::fprintf(stderr, "Command %04x: ", code);
    for (int i = 0; i < count; ++i) std::fprintf(stderr, "%02x ", data[i]);
    std::fprintf(stderr, "\n");
}

} // namespace

bool DecodeReply(uint8_t cmd1, uint8_t cmd2, int count, const uint8_t* data, int64_t stamp) {
    // CMD1 carries the data count, so each code comes with the data bytes it reads.
    int code = cmd1 * 256 + cmd2;
    // In scan mode the time comes with its user bits and moves the position.
    bool scanTime = code == 0x7804 && ScanModeOn();
    if ((code == 0x7404 || code == 0x7414 || scanTime) && !ValidTimeDigits(data)) {
        if (debugSerialErrorMessages)
            std::fprintf(stderr, "time digits not BCD: %02x %02x %02x %02x\n", data[0], data[1],
                         data[2], data[3]);
        NoteDamagedReply();
        return false;
    }
    NoteReply(cmd1, cmd2, data, stamp);
    if (cmd2 == 0x20) {
        FileStatus(count, data);
        return true;
    }
    switch (code) {
    case 0x1001:
        if (readit_verbose) std::fprintf(stderr, "ACK\n");
        return true;
    case 0x1112:
        if (readit_verbose) std::fprintf(stderr, "NACK %02x\n", data[0]);
        return true;
    case 0x1211:
        FileDeviceType(data);
        if (readit_verbose) std::fprintf(stderr, "Device Type %02x %02x\n", data[0], data[1]);
        return true;
    case 0x700D:
        if (readit_verbose) std::fprintf(stderr, "no time to report, sorry.\n");
        NoteCapture(data, false, false, stamp);
        return true;
    case 0x7400: TraceTime("TIMER-1 tc: ", data); return true;
    case 0x7414: TraceTime("LTC (interp) tc: ", data); [[fallthrough]];
    case 0x7404:
        if (debug > 100) TraceTime("LTC tc: ", data);
        CaptureTime(data, stamp);
        NoteCapture(data, true, false, stamp);
        return true;
    case 0x7405: TraceBits("LTC ub: ", data); return true;
    case 0x7406: TraceTime("VITC tc: ", data); return true;
    case 0x7407: TraceBits("VITC ub: ", data); return true;
    case 0x7416: TraceTime("VITC (hold) tc: ", data); return true;
    case 0x7804:
        TraceTimeAndBits("LTC tc: ", " LTC ub: ", data);
        if (!scanTime) return true;
        CaptureTime(data, stamp);
        NoteCapture(data, true, true, stamp);
        return true;
    case 0x7806: TraceTimeAndBits("VITC tc: ", " VITC ub: ", data); return true;
    case 0x7814: TraceTimeAndBits("LTC (interp) tc: ", " LTC (interp) ub: ", data); return true;
    case 0x7816: TraceTimeAndBits("VITC (hold) tc: ", " VITC (hold) ub: ", data); return true;
    default: ReportUnknown(code, count, data); return true;
    }
}
