// The host's transport requests: a new transport mode, shuttle at a given
// speed, and a cue to a timecode.
#include "PluginInternal.h"
#include "Sony422.h"
#include "TransportStep.h"
#include "X-Tarnwick.h"

#include <cstdio>

extern "C" {
int32_t DoLocateFlag = 0;
}

namespace {

enum : uint16_t {
    kModeStop = 0,
    kModePlay = 1,
    kModeFwdSlow = 2,
    kModeFwdSlower = 3,
    kModeStill = 4,
    kModeFastFwd = 5,
    kModeRewind = 6,
    kModeRecord = 7,
    kModeStepFwd = 9,
    kModeStepRev = 10,
    kModePlayRev = 11,
    kModeRevSlow = 12,
    kModeRevSlower = 13,
};

bool Shuttling(const VtrContext* ctx) {
    return StatusIsSet(ctx, kStatusShuttle) && !StatusIsSet(ctx, kStatusStill);
}

// A second wind request while the first runs as a shuttle becomes a true wind;
// from stop the deck winds at once; otherwise it shuttles fast.
int16_t WindCommand(const VtrContext* ctx, int16_t opposite, int16_t wind, int16_t shuttle) {
    if (Shuttling(ctx) && ctx->lastMode != opposite) return wind;
    if (StatusIsSet(ctx, kStatusStop)) return wind;
    return shuttle;
}

} // namespace

extern "C" int DoNewMode(VtrContext* ctx, int16_t mode) {
    int r = WaitForCmdReply(ctx);
    if (r != 0) return r;
    r = MachineNotReady(ctx, nullptr, 1);
    if (r != 0) return r;

    int16_t command;
    switch (static_cast<uint16_t>(mode)) {
    case kModeStop:
        DoLocateFlag = 0;
        command = cmdStop;
        break;
    case kModePlay:
        DoLocateFlag = 0;
        command = cmdPlay;
        break;
    case kModeFwdSlow: command = cmdShuttleFwdSlow; break;
    case kModeFwdSlower: command = cmdShuttleFwdSlower; break;
    case kModeStill:
        DoLocateFlag = 0;
        command = cmdStill;
        break;
    case kModeFastFwd:
        command = WindCommand(ctx, kModeRewind, cmdFastFwd, cmdShuttleFwdFast);
        break;
    case kModeRewind: command = WindCommand(ctx, kModeFastFwd, cmdRewind, cmdShuttleRevFast); break;
    case kModeRecord:
        BuildCmdString(ctx, cmdStatusInqB);
        r = SendAndWait(ctx);
        if (r != 0) return r;
        if (StatusIsSet(ctx, kStatusRecordInhibit)) return errRecordInhibit;
        command = cmdRecord;
        break;
    case kModeStepFwd:
        r = StepForward(ctx);
        if (r != 0) return r;
        command = cmdStill;
        break;
    case kModeStepRev:
        r = StepReverse(ctx);
        if (r != 0) return r;
        command = cmdStill;
        break;
    case kModePlayRev: command = cmdPlayRev; break;
    case kModeRevSlow: command = cmdShuttleRevSlow; break;
    case kModeRevSlower: command = cmdShuttleRevSlower; break;
    default:
        if (debug) std::fputs(" DoNewMode unknown cmd\n", stderr);
        return kRefused;
    }
    BuildCmdString(ctx, command);
    r = SendSony(ctx);
    if (r != 0) return r;
    ctx->lastMode = mode;
    return 0;
}

extern "C" int DoShuttle(VtrContext* ctx, DeviceRecord* rec) {
    BuildSonyShuttleCmd(ctx, rec->mode);
    sginap(5);
    return SendSony(ctx);
}

extern "C" int DoGoTo(VtrContext* ctx, DeviceRecord* rec) {
    int r = WaitForCmdReply(ctx);
    if (r != 0) {
        NEWBUGMSG(r, " in WaitForCmdReply in DoGoTo");
        if (debug) std::fprintf(stderr, "DoGoTo failed first WaitForCmdReply\n");
        return r;
    }
    BuildCmdString(ctx, cmdStop);
    sginap(2);
    r = SendAndWait(ctx);
    if (r != 0) {
        NEWBUGMSG(r, " in cmdStatusInqA in DoGoTo");
        if (debug) std::fprintf(stderr, "DoGoTo failed in cmdStatusInqA in DoGoTo\n");
        return r;
    }
    r = MachineNotReady(ctx, nullptr, 1);
    if (r != 0) return r;
    sginap(100);

    // A target before the start of the tape would go out as nonsense BCD.
    int32_t target = rec->timeCode < 0 ? 0 : rec->timeCode;
    SmpteTime t{0, 0, 0, 0};
    FramesToSmpteTime(target, rec->timeRate ? rec->timeRate : 30, rec->timeFormat, &t);
    BuildSonyTimeCodeCmd(ctx, cmdFind, &t, 0);
    MicroSecsDelay(10000);
    return SendSony(ctx);
}
