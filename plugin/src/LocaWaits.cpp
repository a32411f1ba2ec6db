// Waits on the deck's position: until it changes, until it changes often
// enough for the tape to be running, or until it changes at all.
#include "PluginInternal.h"
#include "Sony422.h"

namespace {

constexpr uint32_t kChangeTimeOutTicks = 600; // about 9.8 s
constexpr int kMostPolls = 60;

} // namespace

extern "C" {

int GetTimeTillChangedLoca(DeviceRecord* rec, VtrContext* ctx, int16_t rate, int16_t drop,
                           int32_t* position, uint32_t* elapsed) {
    int32_t remembered = *position;
    int64_t start = 0;
    Microseconds(&start);
    uint32_t deadline = TickCount() + kChangeTimeOutTicks;
    for (;;) {
        int r = GetLoca(ctx, rate, drop, position);
        if (r != 0) return r;
        sginap(1);
        if (*position != remembered) {
            *elapsed = RelativeCurrTime(&start);
            return 0;
        }
        if (static_cast<int32_t>(TickCount()) > static_cast<int32_t>(deadline))
            return errLocaUnchanged;
        if (HostCancelled(rec)) return kUserCancelled;
    }
}

int WaitTillMinLocaPeriod(DeviceRecord* rec, VtrContext* ctx, int16_t rate, int16_t drop,
                          uint32_t longest) {
    int32_t position = 0;
    int r = GetLoca(ctx, rate, drop, &position);
    if (r != 0) return r;
    sginap(1);
    for (;;) {
        uint32_t elapsed = 0;
        r = GetTimeTillChangedLoca(rec, ctx, rate, drop, &position, &elapsed);
        sginap(1);
        if (r != 0) return r;
        if (HostCancelled(rec)) return kUserCancelled;
        if (elapsed <= longest) return 0;
    }
}

int WaitForChangedLoca(DeviceRecord* rec, VtrContext* ctx, int16_t rate, int16_t drop,
                       int32_t* position) {
    int32_t previous = 0;
    int r = GetLoca(ctx, rate, drop, &previous);
    if (r != 0) return r;
    sginap(1);
    for (int i = 0; i < kMostPolls; ++i) {
        r = GetLoca(ctx, rate, drop, position);
        sginap(1);
        if (r != 0) return r;
        if (*position != previous) return 0;
        if (HostCancelled(rec)) return kUserCancelled;
        previous = *position;
    }
    return kRefused;
}

} // extern "C"
