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

// Departures of the time requests not yet answered, oldest first. The deck
// reads the time in the field a request reaches it and answers in order, so a
// reply is dated by the oldest request that left before it came, however late
// it is read; dated by an older request (one whose reply was lost), it only
// fails the host's check that request and reply share a frame.
constexpr int kAsked = 8;
int64_t gAsked[kAsked] = {};
int gAskedCount = 0;
// A request unanswered this long is taken as lost.
constexpr int64_t kReplyLost = 500'000'000;

void DropAsked(int n) {
    for (int i = n; i < gAskedCount; ++i) gAsked[i - n] = gAsked[i];
    gAskedCount -= n;
}

// The departure of the request a reply arriving at `arrival` answers; 0 when none.
int64_t TakeAsked(int64_t arrival) {
    int lost = 0;
    while (lost < gAskedCount && gAsked[lost] < arrival - kReplyLost) ++lost;
    DropAsked(lost);
    if (gAskedCount == 0 || gAsked[0] > arrival) return 0;
    int64_t asked = gAsked[0];
    DropAsked(1);
    return asked;
}

bool gOn = false;
TWCapture gRing[kKept];
int gFirst = 0, gCount = 0;
int32_t gDropped = 0;

void Empty() {
    gFirst = gCount = 0;
    gDropped = 0;
}

} // namespace

bool ScanModeOn() {
    return gOn;
}

void NoteTimeAsked(int64_t departure) {
    if (gAskedCount == kAsked) DropAsked(1);
    gAsked[gAskedCount++] = departure;
}

void NoteCapture(const uint8_t* data, bool hasTime, bool hasUserBits, int64_t stamp) {
    if (!gOn) return;
    TWCapture c{};
    c.askedUst = TakeAsked(stamp);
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
        gAskedCount = 0;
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
