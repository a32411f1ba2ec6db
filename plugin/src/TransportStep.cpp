// Single-frame steps: read the frame, shuttle at a tenth of play speed, and
// read again until the frame changes or kStepTimeOut ticks have passed.
#include "TransportStep.h"
#include "PluginInternal.h"
#include "X-Tarnwick.h"

#include <cstdio>

namespace {

constexpr uint32_t kStepTimeOut = 130; // ticks, about 2.1 s

void TraceLocation(const VtrContext* ctx) {
    if (debugStep)
        std::fprintf(stderr, "cmdLocationInq h=%d m=%d s=%df=%d\n", ctx->location[0],
                     ctx->location[1], ctx->location[2], ctx->location[3]);
}

void Trace(const char* text) {
    if (debugStep) std::fputs(text, stderr);
}

} // namespace

int StepForward(VtrContext* ctx) {
    BuildCmdString(ctx, cmdLocationInq);
    Trace("sending cmdLocationInq\n");
    int r = SendAndWait(ctx);
    if (r != 0) {
        if (debugStep) std::fprintf(stderr, "error stepf SendAndWait() cmdLocationInq 1\n");
        return r;
    }
    uint8_t frame = ctx->location[3];
    TraceLocation(ctx);

    BuildCmdString(ctx, cmdStepFwd);
    Trace("sending cmdStepFwd\n");
    sginap(3);
    r = SendAndWait(ctx);
    if (r != 0) {
        if (debugStep) std::fprintf(stderr, "error stepf SendAndWait() cmdStepFwd\n");
        return r;
    }

    BuildCmdString(ctx, cmdLocationInq);
    uint32_t deadline = TickCount() + kStepTimeOut;
    do {
        sginap(3);
        Trace("sending cmdLocationInq again\n");
        r = SendAndWait(ctx);
        if (r != 0) {
            if (debugStep) std::fprintf(stderr, "error stepf cmdLocationInq 2\n");
            return r;
        }
        TraceLocation(ctx);
    } while (TickCount() <= deadline && ctx->location[3] == frame);
    Trace("sending cmdStill \n");
    return 0;
}

int StepReverse(VtrContext* ctx) {
    BuildCmdString(ctx, cmdLocationInq);
    int r = SendAndWait(ctx);
    if (r != 0) return r;
    uint8_t frame = ctx->location[3];
    BuildCmdString(ctx, cmdStepRev);
    sginap(3);
    r = SendAndWait(ctx);
    if (r != 0) return r;

    BuildCmdString(ctx, cmdLocationInq);
    if (debugStatus)
        std::fprintf(stderr, "kStepTimeOut=%d TickCount=%d\n", static_cast<int>(kStepTimeOut),
                     static_cast<int>(TickCount()));
    uint32_t deadline = TickCount() + kStepTimeOut;
    for (;;) {
        sginap(3);
        r = SendAndWait(ctx);
        if (r != 0) return r;
        uint32_t now = TickCount();
        if (now > deadline) {
            if (debugStatus)
                std::fprintf(stderr, "finalTicks=%d TickCount=%d\n", static_cast<int>(deadline),
                             static_cast<int>(now));
            break;
        }
        if (ctx->location[3] != frame) break;
    }
    return 0;
}
