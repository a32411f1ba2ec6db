// Locate with preroll: park the deck a preroll before the host's target and
// have it running at play speed when the call returns.
#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cstdio>

namespace {

constexpr int16_t kLeastPreroll = 3; // seconds
constexpr uint32_t kRunningPeriodMs = 100;
constexpr int kRunningChecks = 3;

bool Accepted(int r) {
    return r == 0 || r == kAcceptedResult;
}

void Failed(const char* line) {
    if (debug) std::fputs(line, stderr);
}

// A preset command: built, sent after the 10 ms pause, reported when it failed.
int SendPreset(VtrContext* ctx, int16_t command, const char* trace, const char* failure) {
    BuildCmdString(ctx, command);
    MicroSecsDelay(10000);
    int r = SendAndWait(ctx);
    NEWBUGMSG(r, trace);
    if (!Accepted(r)) Failed(failure);
    return r;
}

// Cue to the start, then wait until the tape has stopped there.
int CueAndWait(VtrContext* ctx, DeviceRecord* rec, const SmpteTime* start) {
    BuildSonyTimeCodeCmd(ctx, cmdFind, start, 0);
    MicroSecsDelay(10000);
    int r = SendAndWait(ctx);
    NEWBUGMSG(r, " in SendAndWait for cmdFind in DoLocate");
    if (r != 0) {
        Failed("DoLocate failed in SendAndWait for BuildSonyTimeCodeCmd\n");
        return r;
    }
    sginap(20);
    r = WaitForTapeToStop(ctx, rec);
    if (r != 0) Failed("DoLocate failed in SendAndWait for WaitForTapeToStop\n");
    return r;
}

// Any failure once the deck may be moving: tell it to stop.
int StopExit(VtrContext* ctx, int result) {
    BuildCmdString(ctx, cmdStop);
    MicroSecsDelay(10000);
    SendSony(ctx);
    DoLocateFlag = 0;
    return result;
}

// The stop that starts a locate, then the deck's readiness.
int StopAndCheck(VtrContext* ctx, int16_t command) {
    BuildCmdString(ctx, command);
    sginap(2);
    int r = SendAndWait(ctx);
    NEWBUGMSG(r, " in cmdStatusInqA in DoLocate");
    if (r != 0) {
        Failed("DoLocate failed in cmdStatusInqA in DoLocate\n");
        return r;
    }
    return MachineNotReady(ctx, nullptr, 1);
}

// Presets, the tape's rate, the two cues and the run-up; the stop exit on failure.
int CueAndRun(VtrContext* ctx, DeviceRecord* rec) {
    ThreadTape(ctx);
    int r = SendPreset(ctx, cmdAssembleAll, " in SendAndWait for cmdAssembleAll in DoLocate",
                       "DoLocate failed in SendAndWait for cmdAssembleAll\n");
    if (!Accepted(r)) return r;
    sginap(110);
    r = SendPreset(ctx, cmdInsrtAssemOff, " in SendAndWait for cmdInsrtAssemOff in DoLocate",
                   "DoLocate failed in SendAndWait for cmdInsrtAssemOff\n");
    if (!Accepted(r)) return r;
    sginap(5);
    r = SendPreset(ctx, cmdAutoOn, " in SendAndWait for cmdAutoOn in DoLocate",
                   "DoLocate failed in SendAndWait for cmdAutoOn\n");
    if (!Accepted(r)) return r;

    sginap(5);
    int16_t rate = 30, drop = 0;
    r = GetVtrTimeSpec(ctx, &rate, &drop);
    if (r != 0) {
        Failed("DoLocate failed in SendAndWait for GetVtrTimeSpec\n");
        return r;
    }
    sginap(5);
    // In 32 bits: a long preroll must not wrap. A start before the beginning of
    // the tape is cued to 00:00:00:00.
    int64_t start = int64_t{rec->timeCode} - int64_t{rate} * rec->preroll;
    if (start < 0) start = 0;
    SmpteTime startTime{0, 0, 0, 0};
    FramesToSmpteTime(static_cast<int32_t>(start), rate, drop, &startTime);
    for (int cue = 0; cue < 2; ++cue) {
        r = CueAndWait(ctx, rec, &startTime);
        if (r != 0) return r;
    }

    r = SendPreset(ctx, cmdPlay, " in SendAndWait for cmdPlay in DoLocate",
                   "DoLocate failed in SendAndWait for cmdPlay\n");
    if (r != 0) return r;
    for (int i = 0; i < kRunningChecks; ++i) {
        r = WaitTillMinLocaPeriod(rec, ctx, rate, drop, kRunningPeriodMs);
        if (r != 0) return r;
    }
    int32_t position = 0;
    return WaitForChangedLoca(rec, ctx, rate, drop, &position);
}

} // namespace

extern "C" int DoLocate(VtrContext* ctx, DeviceRecord* rec) {
    if (rec->preroll < kLeastPreroll) {
        DoAlertSystem(rec, 5000, 9, 0, 0, 0, " DoLocate: Illegal preroll value");
        Failed("DoLocate: Illegal preroll value\n");
        return kRefused;
    }
    int r = WaitForCmdReply(ctx);
    NEWBUGMSG(r, " in WaitForCmdReply in DoLocate");
    if (r != 0) {
        Failed("DoLocate failed first WaitForCmdReply\n");
        return r;
    }
    r = StopAndCheck(ctx, cmdStop);
    if (r != 0) return r;
    sginap(100);
    r = StopAndCheck(ctx, cmdStatusInqA);
    if (r != 0) return r;

    r = CueAndRun(ctx, rec);
    if (r != 0) return StopExit(ctx, r);
    sginap(5);
    DoLocateFlag = 1;
    return 0;
}

extern "C" int GetVtrTimeSpec(VtrContext* ctx, int16_t* rate, int16_t* drop) {
    int r = BadConnection(ctx);
    if (r != 0) return r;
    *rate = (ctx->deviceType[0] & 0x01) ? 25 : 30;
    BuildCmdString(ctx, cmdLocationInq);
    MicroSecsDelay(10000);
    r = SendAndWait(ctx);
    NEWBUGMSG(r, "p in SendSony cmdLocationInq in GetVtrTimeSpec");
    if (r == kAcceptedResult) r = 0;
    if (r != 0) return r;
    *drop = SonySmpteIsDrop(0);
    return 0;
}
