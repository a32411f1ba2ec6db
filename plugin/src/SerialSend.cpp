// Sending 9-pin frames with departure stamps: each frame leaves at least 6 ms
// after the previous one and never in the past; the bytes of one frame share
// one stamp and leave back to back.
#include "PluginInternal.h"
#include "TimecodeRules.h"
#include "X-Tarnwick.h"

#include <cstdio>
#include <initializer_list>

uint8_t gStatusStartForCount[16] = {};

namespace {

constexpr int64_t kFrameSpacingNs = 6'000'000;
constexpr int kMaxBody = 17; // CMD1, CMD2 and up to 15 data bytes

enum class PreRead { Any, WhenOutstanding };

bool BothPortsOpen() {
    return rpOK && wpOK;
}

// Collects the reply to the previous frame before the next one is queued.
void ReadPendingReply(PreRead when) {
    if (!BothPortsOpen() || tsGetFilledBytes(rp) <= 0) return;
    if (when == PreRead::WhenOutstanding && WaitingFor422resp <= 0) return;
    readresp(rp, 0, timeout);
}

int64_t DepartureStamp(int64_t when, int64_t now) {
    int64_t stamp = when;
    if (LastSentUST + kFrameSpacingNs > stamp) stamp = LastSentUST + kFrameSpacingNs;
    if (now > stamp) stamp = now;
    return stamp;
}

struct Sent {
    uint8_t bytes[kMaxBody + 1];
    int count;
    int64_t stamp;
    int status[kMaxBody + 1];
};

// Pre-read, count the frame as awaiting its reply, stamp it, write it.
Sent SendFrame(std::initializer_list<int> body, int64_t when, PreRead preRead) {
    ReadPendingReply(preRead);
    WaitingFor422resp++;
    Sent s{};
    unsigned sum = 0;
    for (int b : body) {
        s.bytes[s.count++] = static_cast<uint8_t>(b);
        sum += static_cast<uint8_t>(b);
    }
    s.bytes[s.count++] = static_cast<uint8_t>(sum);
    s.stamp = DepartureStamp(when, UstNow());
    WriteFrame(s.bytes, s.count, s.stamp, s.status);
    LastSentUST = s.stamp;
    return s;
}

long long Millis(int64_t ust) {
    return static_cast<long long>(ust / 1'000'000);
}

void TraceShortFrame(const Sent& s) {
    if (!debugWrite) return;
    std::fprintf(stderr, "send %02x %02x %02x LastSentUST = %lld time = %lld\n", s.bytes[0],
                 s.bytes[1], s.bytes[2], static_cast<long long>(LastSentUST), Millis(s.stamp));
}

void TraceDataFrame(const Sent& s) {
    if (!debugWrite) return;
    std::fprintf(stderr, "send %02x %02x %02x %02x LastSentUST = %lld time = %lld\n", s.bytes[0],
                 s.bytes[1], s.bytes[2], s.bytes[3], static_cast<long long>(LastSentUST),
                 Millis(s.stamp));
}

} // namespace

void WriteFrame(const uint8_t* bytes, int count, int64_t stamp, int* statuses) {
    // A status request (61 20 XY: Y bytes from status byte X) says where the
    // status bytes of its reply belong.
    if (count >= 3 && bytes[0] == 0x61 && bytes[1] == 0x20)
        gStatusStartForCount[bytes[2] & 0x0F] = static_cast<uint8_t>(bytes[2] >> 4);
    stamp_t when = stamp;
    for (int i = 0; i < count; ++i) {
        int status = tsWrite(wp, &bytes[i], &when, 1);
        if (statuses) statuses[i] = status;
    }
}

extern "C" {

int send1T(TSport port, int64_t when, int cmd1, int cmd2, int data) {
    if (!port || !BothPortsOpen()) return -1;
    TraceDataFrame(SendFrame({cmd1, cmd2, data}, when, PreRead::WhenOutstanding));
    return 0;
}

int send0T(TSport, int64_t when, int cmd1, int cmd2) {
    if (wpOK != 1) return -1;
    TraceShortFrame(SendFrame({cmd1, cmd2}, when, PreRead::WhenOutstanding));
    return 0;
}

int send1(TSport port, int cmd1, int cmd2, int data) {
    if (!port || !BothPortsOpen()) {
        if (debugWrite) std::fprintf(stderr, "Write failure with bad port initialization\n");
        return -1;
    }
    if (debugWrite) {
        std::fprintf(stderr, "WaitingFor422resp = %d\n", WaitingFor422resp);
        std::fprintf(stderr, "There are %d bytes waiting in the queue\n", tsGetFilledBytes(rp));
    }
    Sent s = SendFrame({cmd1, cmd2, data}, 0, PreRead::Any);
    TraceDataFrame(s);
    if (debugWrite)
        std::fprintf(stderr, "TS1 = %d, TS2 = %d, TS3 = %d, TS4 = %d\n", s.status[0], s.status[1],
                     s.status[2], s.status[3]);
    return 0;
}

int send0(TSport, int cmd1, int cmd2) {
    if (wpOK != 1) return -1;
    TraceShortFrame(SendFrame({cmd1, cmd2}, 0, PreRead::WhenOutstanding));
    return 0;
}

int sendtc(TSport port, int cmd1, int cmd2, int hours, int minutes, int seconds, int frames) {
    // With the transmit port closed every sender is silent.
    if (!port || wpOK != 1) return -1;
    Sent s = SendFrame({cmd1, cmd2, ToBcd(frames), ToBcd(seconds), ToBcd(minutes), ToBcd(hours)}, 0,
                       PreRead::WhenOutstanding);
    // Never earlier than the frame's own stamp, so the spacing of the next frame holds.
    int64_t after = UstNow();
    if (after > LastSentUST) LastSentUST = after;
    if (debugWrite)
        std::fprintf(stderr, "send %02x %02x %02x %02x %02x %02x %02x LastSentUST = %lld\n",
                     s.bytes[0], s.bytes[1], s.bytes[2], s.bytes[3], s.bytes[4], s.bytes[5],
                     s.bytes[6], static_cast<long long>(LastSentUST));
    return 0;
}

} // extern "C"
