// The command link: the frame built in the deck context goes out stamped for
// the next video frame boundary, one command in flight at a time, and its reply
// is read back through the reply reader.
#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cstdio>

namespace {

constexpr int64_t kMinSpacingNs = 3'000'000;

bool BothPortsOpen() {
    return rpOK && wpOK;
}

bool IsShuttleFrame(const VtrContext* ctx) {
    return ctx->cmdFrame[0] == 0x21 && (ctx->cmdFrame[1] == 0x13 || ctx->cmdFrame[1] == 0x23);
}

} // namespace

extern "C" {

int PutSerial(const uint8_t* bytes, int count) {
    if (count == 0 || !wpOK) return 0;
    if (WaitingFor422resp > 0 && rpOK && tsGetFilledBytes(rp) > 0) readresp(rp, 0, timeout);
    WaitingFor422resp++;
    if (debugWrite) std::fprintf(stderr, "send");
    int64_t when = 0;
    CalculateNextMSC(&when);
    int64_t now = UstNow();
    if (now > when) when = now;
    if (LastSentUST + kMinSpacingNs > when) when = LastSentUST + kMinSpacingNs;
    LastMSC = NextMSC;
    WriteFrame(bytes, count, when);
    if (debugWrite) {
        for (int i = 0; i < count; ++i) std::fprintf(stderr, " %02x", bytes[i]);
    }
    LastSentUST = when;
    if (debugWrite) std::fprintf(stderr, "  %lld\n", static_cast<long long>(when));
    return 0;
}

int SendSony(VtrContext* ctx) {
    if (ctx->busy) {
        if (debug && !IsShuttleFrame(ctx)) std::fprintf(stderr, " SendSony errSendingWhileBusy\n");
        return errSendingWhileBusy;
    }
    ResetReceiver(ctx);
    ctx->busy = 1;
    ctx->replyError = 0;
    PutSerial(ctx->cmdFrame, CmdFrameLength(ctx));
    return 0;
}

int SendAndWait(VtrContext* ctx) {
    int r = SendSony(ctx);
    if (r != 0) return r;
    WaitForCmdReply(ctx);
    return 0;
}

int WaitForCmdReply(VtrContext* ctx) {
    if (BothPortsOpen()) {
        bool awaited = ctx->busy != 0;
        // A command stamped for a coming frame boundary has not left yet: its
        // reply is due a time-out after it leaves, not after now.
        int64_t untilDeparture = LastSentUST - UstNow();
        if (awaited && untilDeparture > 0) AwaitReceivedByte(untilDeparture + timeout);
        // A command whose reply never comes must not pass as done: the next
        // readiness check reports it.
        if (readresp(rp, 0, timeout) == 0 && awaited) ctx->replyError = errReplyTimeOut;
    }
    ctx->busy = 0;
    return 0;
}

int ResetReceiver(VtrContext* ctx) {
    if (BothPortsOpen() && tsGetFilledBytes(rp) > 0) {
        if (readresp(rp, 0, timeout) == 0 && debug)
            std::fprintf(stderr, "readresp returned an error!!\n");
    }
    ctx->busy = 0;
    return 0;
}

int GetLoca(VtrContext* ctx, int16_t rate, int16_t drop, int32_t* out) {
    BuildCmdString(ctx, cmdLocationInq);
    int r = SendAndWait(ctx);
    if (r != 0) return r;
    SmpteTime t{ctx->location[0], ctx->location[1], ctx->location[2], ctx->location[3]};
    *out = SmpteTimeToFrames(&t, rate, drop);
    return 0;
}

int BadConnection(VtrContext* ctx) {
    int r = WaitForCmdReply(ctx);
    if (r != 0) {
        NEWBUGMSG(r, "p in WaitForCmdReply in BadConnection");
        return r;
    }
    BuildCmdString(ctx, cmdDeviceTypeInq);
    r = SendAndWait(ctx);
    NEWBUGMSG(r, "p in SendAndWait in BadConnection");
    return r;
}

} // extern "C"
