// Reading the deck's line: one byte with its arrival time, emptying the receive
// queue, and collecting replies still outstanding.
#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>

namespace {

constexpr int64_t kNsPerSec = 1'000'000'000;
constexpr int64_t kSilentDeckNs = kNsPerSec; // Clear422Port gives up after this much quiet

// Waits until the port holds a byte: 1 when it does, 0 when the time ran out,
// -1 when the wait itself failed. An interrupted wait goes on for what is left.
int WaitForByte(TSport port, int64_t timeoutNs) {
    int64_t deadline = UstNow() + timeoutNs;
    for (;;) {
        int64_t left = deadline - UstNow();
        if (left < 0) left = 0;
        // Microsecond resolution, as a select time-out has.
        timespec ts{left / kNsPerSec, (left % kNsPerSec) / 1000 * 1000};
        pollfd p{tsGetFD(port), POLLIN, 0};
        int r = ppoll(&p, 1, &ts, nullptr);
        if (r > 0) return 1;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// Looks at the receive port up to three times, 10 ms apart, and reads one reply
// at the first look that finds bytes.
int LookForReply(bool* found) {
    *found = false;
    for (int look = 0; look < 3; ++look) {
        if (tsGetFilledBytes(rp) > 0) {
            *found = true;
            return readresp(rp, 0, timeout);
        }
        sginap(1);
    }
    return 0;
}

} // namespace

bool AwaitReceivedByte(int64_t timeoutNs) {
    if (!rpOK) return false;
    if (tsGetFilledBytes(rp) > 0) return true;
    return timeoutNs > 0 && WaitForByte(rp, timeoutNs) > 0;
}

extern "C" {

int readit(TSport port, int64_t* stampOut, int64_t timeoutNs, int* timedOut) {
    if (tsGetFilledBytes(port) <= 0) {
        int waited = timeoutNs > 0 && port ? WaitForByte(port, timeoutNs) : 0;
        if (waited < 0) {
            std::fprintf(stderr, "read select failed\n");
            std::perror("");
        }
        // A failed wait counts as a time-out: no byte came.
        if (waited <= 0 || tsGetFilledBytes(port) <= 0) {
            *timedOut = 1;
            *stampOut = -1;
            return 255;
        }
    }
    unsigned char byte = 0;
    stamp_t stamp = -1;
    if (tsRead(port, &byte, &stamp, 1) != TS_SUCCESS) {
        *timedOut = 1;
        *stampOut = -1;
        return 255;
    }
    *stampOut = stamp;
    *timedOut = 0;
    if (readit_verbose)
        std::fprintf(stderr, "got 0x%02x at %lld\n", byte, static_cast<long long>(stamp));
    return byte;
}

int giveup(void) {
    if (debugSerialErrorMessages) std::fprintf(stderr, "GIVING UP\n");
    while (tsGetFilledBytes(rp) > 0) {
        int64_t stamp;
        int timedOut;
        readit(rp, &stamp, timeout, &timedOut);
    }
    return 0;
}

int CheckFor422Busy(void) {
    if (!rpOK || !wpOK) return -1;
    bool found;
    int result = LookForReply(&found);
    ld->busy = 0;
    return result;
}

int Clear422Port(void) {
    if (!rpOK || !wpOK) return -1;
    int result = 0;
    if (WaitingFor422resp > 0) {
        int64_t quietSince = UstNow();
        while (WaitingFor422resp > 0) {
            bool found;
            result = LookForReply(&found);
            if (found) {
                quietSince = UstNow();
            } else if (UstNow() - quietSince >= kSilentDeckNs) {
                // Those replies are not coming: stop waiting for them.
                WaitingFor422resp = 0;
            }
        }
    } else if (tsGetFilledBytes(rp) > 0) {
        result = readresp(rp, 0, timeout);
    }
    ld->busy = 0;
    return result;
}

} // extern "C"
