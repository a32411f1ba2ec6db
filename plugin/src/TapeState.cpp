// What the status bytes say about the tape, threading it, and waiting for it to
// stop after a cue.
#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

namespace {

constexpr int32_t kStopTicks = 180; // an unchanged position this long means stopped
constexpr int32_t kFeatureMask = 0xFFE8;

} // namespace

extern "C" {

int16_t MachineMode(VtrContext* ctx) {
    if (StatusIsSet(ctx, kStatusStop)) return 0;
    if (StatusIsSet(ctx, kStatusStill)) return 4;
    if (StatusIsSet(ctx, kStatusPlay)) return StatusIsSet(ctx, kStatusRecord) ? 7 : 1;
    if (StatusIsSet(ctx, kStatusFastFwd)) return 5;
    if (StatusIsSet(ctx, kStatusRewind)) return 6;
    if (StatusIsSet(ctx, kStatusShuttle) || StatusIsSet(ctx, kStatusJog) ||
        StatusIsSet(ctx, kStatusVarSpeed))
        return StatusIsSet(ctx, kStatusReverse) ? 10 : 9;
    return -1;
}

int ThreadTape(VtrContext* ctx) {
    if (StatusIsSet(ctx, kStatusStandby)) return 0;
    BuildCmdString(ctx, cmdStill);
    MicroSecsDelay(10000);
    int r = SendAndWait(ctx);
    NEWBUGMSG(r, "p in SendAndWait for cmdStill in ThreadTape");
    if (r != 0 && r != kAcceptedResult) return r;
    Delay(160);
    return r;
}

int WaitForTapeToStop(VtrContext* ctx, DeviceRecord* rec) {
    int16_t rate = FrmPerSec ? FrmPerSec : 30;
    int16_t drop = IsDropFrame;
    ctx->stopFrames = -1;
    ctx->stopDeadline = 0;
    for (;;) {
        BuildCmdString(ctx, cmdStatusInqA);
        sginap(2);
        int r = SendAndWait(ctx);
        if (r != 0) return r;
        if (StatusIsSet(ctx, kStatusCueUpComplete)) return 0;

        BuildCmdString(ctx, cmdLocationInq);
        sginap(2);
        r = SendAndWait(ctx);
        if (r != 0) return r;
        SmpteTime t{ctx->location[0], ctx->location[1], ctx->location[2], ctx->location[3]};
        int32_t count = SmpteTimeToFrames(&t, rate, drop);
        if (count != ctx->stopFrames) {
            ctx->stopDeadline = static_cast<int32_t>(TickCount() + kStopTicks);
            ctx->stopFrames = count;
        } else if (static_cast<int32_t>(TickCount()) > ctx->stopDeadline) {
            return 0;
        }
        if (HostCancelled(rec)) return kUserCancelled;
    }
}

int32_t DoGetFeatures(void) {
    return kFeatureMask;
}

} // extern "C"
