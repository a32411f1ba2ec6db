// Whether the deck can be driven: a recorded reply time-out, local mode, or no
// cassette, each reported once in an alert.
#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

namespace {

// Late replies drained after the status refresh; a deck that keeps talking
// cannot hold the host.
constexpr int kMostLateReplies = 16;

bool ShowsProblem(const VtrContext* ctx) {
    return StatusIsSet(ctx, kStatusLocal) || StatusIsSet(ctx, kStatusCassetteOut) ||
           StatusIsSet(ctx, kStatusEject);
}

// Asks the deck for status bytes 0 to 2 again: a problem may have cleared.
void RefreshStatus(VtrContext* ctx) {
    ResetReceiver(ctx);
    BuildCmdString(ctx, cmdStatusInqA);
    sginap(9);
    SendAndWait(ctx);
    sginap(9);
    for (int i = 0; i < kMostLateReplies && rpOK && tsGetFilledBytes(rp) > 0; ++i)
        WaitForCmdReply(ctx);
}

} // namespace

extern "C" int MachineNotReady(VtrContext* ctx, DeviceRecord* rec, int16_t showAlert) {
    if (ctx->replyError == errReplyTimeOut) {
        ctx->replyError = 0;
        if (showAlert) DoAlertSystem(rec, 5000, 4, 5000, 0, 0, " MachineNotReady: ReplyTimeOut");
        return errReplyTimeOut;
    }
    if (ShowsProblem(ctx)) RefreshStatus(ctx);
    if (StatusIsSet(ctx, kStatusLocal)) {
        if (showAlert) DoAlertSystem(rec, 5000, 6, 5002, 12, 0, " MachineNotReady: Stat_Local");
        return errDeckLocal;
    }
    if (StatusIsSet(ctx, kStatusCassetteOut) || StatusIsSet(ctx, kStatusEject)) {
        if (showAlert) DoAlertSystem(rec, 5000, 7, 5002, 10, 0, " MachineNotReady: Stat_CassOut");
        return errNoCassette;
    }
    return 0;
}
