// Scan mode: the time replies kept as they come, in a bounded store the host
// drains (TW_ScanCaptures), and whether the status cycle should ask for them in
// every frame.
#include "ScanCaptures.h"

#include "PluginInternal.h"
#include "ReplyDecode.h"
#include "X-Tarnwick.h"

#include <algorithm>

namespace {

// About four seconds of frames: a host drains after every status call.
constexpr int kKept = 256;

// Departures of the last time requests: the deck reads the time in the field a
// request arrives in, so a reply is dated by the request it answers.
constexpr int kAsked = 8;
int64_t gAsked[kAsked] = {};
int gAskedNext = 0;

bool gOn = false;
TWCapture gRing[kKept];
int gFirst = 0, gCount = 0;
int32_t gDropped = 0;

void Empty() {
    gFirst = gCount = 0;
    gDropped = 0;
}

// The latest request due to leave before the reply came: replies come within a
// few milliseconds and requests a frame apart, and a reply lost on the way
// leaves the next one dated right. 0 when no request is known.
int64_t AskedBefore(int64_t arrival) {
    int64_t best = 0;
    for (int64_t asked : gAsked)
        if (asked != 0 && asked <= arrival && asked > best) best = asked;
    return best;
}

} // namespace

bool ScanModeOn() {
    return gOn;
}

void NoteTimeAsked(int64_t departure) {
    gAsked[gAskedNext] = departure;
    gAskedNext = (gAskedNext + 1) % kAsked;
}

void NoteCapture(const uint8_t* data, bool hasTime, bool hasUserBits, int64_t stamp) {
    if (!gOn) return;
    TWCapture c{};
    c.askedUst = AskedBefore(stamp);
    c.ust = stamp;
    c.hasTime = hasTime ? 1 : 0;
    if (hasTime) {
        c.frames = CurrentLocation;
        c.drop = (data[0] & 0x40) ? 1 : 0;
    }
    if (hasUserBits) {
        // The first pair shown is the last byte on the wire.
        c.userBits = uint32_t(data[7]) << 24 | uint32_t(data[6]) << 16 | uint32_t(data[5]) << 8 |
                     uint32_t(data[4]);
        c.hasUserBits = 1;
    }
    if (gCount == kKept) {
        // Full: the oldest goes, and the host is told.
        gFirst = (gFirst + 1) % kKept;
        --gCount;
        ++gDropped;
    }
    gRing[(gFirst + gCount) % kKept] = c;
    ++gCount;
}

extern "C" TW_EXPORT int32_t TW_ScanCaptures(int32_t on, TWCapture* out, int32_t max,
                                             int32_t* dropped) {
    if ((on != 0) != gOn) {
        gOn = on != 0;
        Empty();
    }
    int n = out ? std::clamp<int32_t>(max, 0, gCount) : 0;
    for (int i = 0; i < n; ++i) out[i] = gRing[(gFirst + i) % kKept];
    gFirst = (gFirst + n) % kKept;
    gCount -= n;
    if (dropped) *dropped = gDropped;
    gDropped = 0;
    return n;
}
