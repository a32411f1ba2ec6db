// The deck's serial line: opened as a receive port and a transmit port on one
// device, probed with a time request, closed again when the device is released.
#include "PluginInternal.h"
#include "X-Tarnwick.h"

#include <cstdio>
#include <cstdlib>

#include "printable_name.h"

extern "C" {

TSport rp = nullptr;
TSport wp = nullptr;
int rpOK = 0;
int wpOK = 0;
int rc = 0;
int WaitingFor422resp = 0;
int64_t LastSentUST = 0;
int64_t timeout = 10'000'000;
char devname[64] = "/dev/ttyts2";
int32_t twPortID = 0;

} // extern "C"

namespace {

constexpr int kQueueSize = 100;
constexpr tcflag_t kLineFormat = 0x330; // CS8 | PARENB | PARODD: 8 data bits, odd parity
constexpr speed_t kBaud = 38400;
constexpr int64_t kDrainQuietNs = 1'000'000'000;
// A deck that never falls quiet must not hold the host forever.
constexpr int64_t kDrainLimitNs = 5'000'000'000;

const char* OpenFailureReason(int status) {
    switch (status) {
    case TS_ERROR_OPEN_FAILED: return "missing, or no permission to open it";
    case TS_ERROR_IN_USE: return "in use by another program";
    case TS_ERROR_LINE_SETUP: return "not a serial line, or it refused 38400 baud 8O1";
    case TS_ERROR_NO_MEMORY: return "out of memory";
    default: return "bad device name";
    }
}

// The device to open: tarnwick_tty when it is set, else devname.
const char* PortDevice() {
    const char* env = std::getenv("tarnwick_tty");
    return env && *env ? env : devname;
}

int OpenOnePort(TSconfig config, int direction, TSport* port, const char* path) {
    tsSetDirection(config, direction);
    rc = tsOpenPort(config, port);
    if (rc == 0) return 0;
    if (debug)
        std::fprintf(stderr,
                     direction == TS_DIRECTION_RECEIVE ? "rx open bailed with %d\n"
                                                       : "tx open bailed with %d\n",
                     rc);
    std::fprintf(stderr, "TW_Tickwell: cannot open serial device %s: %s\n",
                 ts_printable(path).c_str(), OpenFailureReason(rc));
    return -1;
}

} // namespace

// No usable reply to the probe: empty the line until it has been quiet for a second.
void DrainLine() {
    if (debug)
        std::fprintf(stderr, "response timed out.  draining rx up to 1 sec\n"
                             "--------------------------------------------\n");
    int64_t start = UstNow();
    int timedOut = 0;
    do {
        int64_t stamp = 0;
        int byte = readit(rp, &stamp, kDrainQuietNs, &timedOut);
        if (debug) std::fprintf(stderr, "draining: 0x%02x\n", byte);
    } while (!timedOut && UstNow() - start < kDrainLimitNs);
}

void CloseSerialPorts() {
    if (rpOK) {
        tsClosePort(rp);
        if (debug) std::fprintf(stderr, "tsClosePort for receive OK\n");
        rp = nullptr;
        rpOK = 0;
    }
    if (wpOK) {
        tsClosePort(wp);
        if (debug) std::fprintf(stderr, "tsClosePort for write OK\n");
        wp = nullptr;
        wpOK = 0;
    }
}

extern "C" int TWOpenUnixPort(void) {
    // Ports still open from an earlier open would go on reading the same line.
    CloseSerialPorts();
    const char* path = PortDevice();
    TSconfig config = tsNewConfig();
    if (!config) {
        rc = TS_ERROR_NO_MEMORY;
        if (debug) std::fprintf(stderr, "rx open bailed with %d\n", rc);
        return -1;
    }
    tsSetPortName(config, path);
    tsSetQueueSize(config, kQueueSize);
    tsSetCflag(config, kLineFormat);
    tsSetOspeed(config, kBaud);
    tsSetDebug(config, 3);
    tsSetDebug(config, gSerialTrace);

    if (OpenOnePort(config, TS_DIRECTION_RECEIVE, &rp, path) != 0) {
        tsFreeConfig(config);
        return -1;
    }
    rpOK = 1;
    if (debug) std::fprintf(stderr, "tsOpenPort for receive OK\n");
    if (OpenOnePort(config, TS_DIRECTION_TRANSMIT, &wp, path) != 0) {
        tsFreeConfig(config);
        return -1;
    }
    wpOK = 1;
    if (debug) std::fprintf(stderr, "tsOpenPort for write OK\n");
    tsFreeConfig(config);
    tsSetFillPointBytes(rp, 1);

    if (readit_verbose) std::fprintf(stderr, "sending\n");
    send1(wp, 0x61, 0x0C, 0x03);
    sginap(3);
    if (readresp(rp, 0, timeout) == 0) DrainLine();
    return twPortID;
}
