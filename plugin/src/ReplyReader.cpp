// Assembles one reply frame from the receive port: header test, resynchronisation
// on garbage, checksum, re-framing after a stray header byte.
#include "PluginInternal.h"
#include "ReplyDecode.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cstdio>

namespace {

constexpr int kMaxBytes = 2 + 15 + 1; // CMD1, CMD2, data, checksum

bool ValidHeader(int byte) {
    int group = (byte >> 4) & 0x0F;
    return byte <= 0xFF && (group == 1 || group == 7);
}

// The bytes of the frame being assembled, each with its arrival UST.
struct Assembly {
    TSport port;
    int64_t timeoutNs;
    uint8_t bytes[kMaxBytes + 1] = {};
    int64_t stamps[kMaxBytes + 1] = {};
    int held = 0;

    // Reads the next byte onto the end; false when it did not come in time.
    bool Read() {
        int timedOut = 0;
        int64_t stamp = -1;
        int byte = readit(port, &stamp, timeoutNs, &timedOut);
        if (timedOut) return false;
        bytes[held] = static_cast<uint8_t>(byte);
        stamps[held] = stamp;
        held++;
        return true;
    }
    int Count() const { return bytes[0] & 0x0F; }
    int Length() const { return Count() + 3; }
    // Reads until the frame its CMD1 announces is complete.
    bool Complete() {
        while (held < Length())
            if (!Read()) return false;
        return true;
    }
    unsigned Sum() const {
        unsigned sum = 0;
        for (int i = 0; i < Length() - 1; ++i) sum += bytes[i];
        return sum & 0xFF;
    }
    bool ChecksumOk() const { return Sum() == bytes[Length() - 1]; }
    // Drops the first byte: the frame starts one byte later.
    void ShiftOne() {
        for (int i = 1; i < held; ++i) {
            bytes[i - 1] = bytes[i];
            stamps[i - 1] = stamps[i];
        }
        held--;
    }
};

void DiscardQueued() {
    while (tsGetFilledBytes(rp) > 0) {
        int64_t stamp;
        int timedOut;
        readit(rp, &stamp, timeout, &timedOut);
    }
}

// A byte of a frame not (yet) received shows as 0.
unsigned HeldByte(const Assembly& a, int i) {
    return i < a.held ? a.bytes[i] : 0;
}
long long HeldStamp(const Assembly& a, int i) {
    return i < a.held ? static_cast<long long>(a.stamps[i]) : 0;
}

void PrintHeaderLines(FILE* out, const Assembly& a, unsigned cmd2, unsigned csum, unsigned ocsum) {
    std::fprintf(out, "cmd1=0x%02x cmd2=0x%02x ndata=0x%02x csum=0x%02x ocsum=0x%02x\n", a.bytes[0],
                 cmd2, static_cast<unsigned>(a.Count()), csum, ocsum);
    std::fprintf(out, "data[0]=0x%02x data[1]=0x%02x data[2]=0x%02x data[3]=0x%02x\n",
                 HeldByte(a, 2), HeldByte(a, 3), HeldByte(a, 4), HeldByte(a, 5));
}

// CMD1 was not a reply header: drop what arrived together with it; a header
// byte that arrived later starts the frame again. False when none did.
bool Resynchronise(Assembly& a) {
    if (debug) std::fprintf(stderr, "invalid data header 0x%02x\n", a.bytes[0]);
    int64_t badStamp = a.stamps[0];
    a.held = 0;
    bool got;
    do {
        a.held = 0;
        got = a.Read();
        if (got && debug) std::fprintf(stderr, "data discarded 0x%02x\n", a.bytes[0]);
    } while (got && a.stamps[0] == badStamp);
    if (!got || !ValidHeader(a.bytes[0])) return false;
    if (debug) {
        PrintHeaderLines(stderr, a, a.bytes[0], 0, 0);
        std::fprintf(stderr, "Trying again with 0x%02x as cmd1.\n", a.bytes[0]);
    }
    return true;
}

void TraceBadChecksum(const Assembly& a) {
    if (!debugSerialErrorMessages) return;
    std::fprintf(stderr, "warning: checksum bad\n");
    PrintHeaderLines(stderr, a, a.bytes[1], a.Sum(), a.bytes[a.Length() - 1]);
    std::fprintf(stderr, "cmd1=0x%02x    stamp_cmd1   =%lld\n", a.bytes[0], HeldStamp(a, 0));
    std::fprintf(stderr, "cmd2=0x%02x    stamp_cmd2   =%lld\n", a.bytes[1], HeldStamp(a, 1));
    for (int i = 0; i < 4; ++i)
        std::fprintf(stderr, "data[%d]=0x%02x stamp_data[%d]=%lld\n", i, HeldByte(a, 2 + i), i,
                     HeldStamp(a, 2 + i));
    std::fprintf(stderr, "ocsum=0x%02x   stamp_csum   =%lld\n", a.bytes[a.Length() - 1],
                 HeldStamp(a, a.Length() - 1));
}

// After a bad checksum: when CMD2 could start a reply (10, 11 or group 7), the
// frame is taken to start there, as it does after one stray header byte. The
// whole re-framed frame must then pass its checksum.
bool Reframe(Assembly& a) {
    uint8_t next = a.bytes[1];
    if (!(next == 0x10 || next == 0x11 || (next >> 4) == 7)) return false;
    if (debugSerialErrorMessages) std::fprintf(stderr, "Trying again with 0x%02x as cmd1.\n", next);
    a.ShiftOne();
    // Bytes past the re-framed frame were already taken from the line; they are lost.
    if (a.held > a.Length()) a.held = a.Length();
    return a.Complete() && a.ChecksumOk();
}

} // namespace

extern "C" int readresp(TSport port, int, int64_t timeoutNs) {
    if (!port || !rpOK || !wpOK) return -1;
    if (WaitingFor422resp > 0) WaitingFor422resp--;

    Assembly a{port, timeoutNs};
    if (!a.Read()) return 0;
    if (!ValidHeader(a.bytes[0]) && !Resynchronise(a)) {
        NoteDamagedReply();
        DiscardQueued();
        ld->busy = 0;
        return 0;
    }
    if (!a.Complete()) return 0;
    if (!a.ChecksumOk()) {
        TraceBadChecksum(a);
        if (!Reframe(a)) {
            if (a.held < a.Length()) return 0; // a byte of the re-framed frame never came
            DiscardQueued();
            giveup();
            NoteDamagedReply();
            ld->busy = 0;
            return 0;
        }
    }
    if (!DecodeReply(a.bytes[0], a.bytes[1], a.Count(), a.bytes + 2, a.stamps[0])) {
        ld->busy = 0;
        return 0;
    }
    ld->busy = 0;
    return 1;
}
