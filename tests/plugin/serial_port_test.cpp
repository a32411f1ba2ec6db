// The serial port against the emulated deck: opening and probing, the senders
// with their stamps and spacing, single-byte reads, and emptying the line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Sony422.h"
#include "deck_session.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

using OpenFn = int();
using Send1Fn = int(TSport, int, int, int);
using Send0Fn = int(TSport, int, int);
using Send1TFn = int(TSport, int64_t, int, int, int);
using SendTcFn = int(TSport, int, int, int, int, int, int);
using ReaditFn = int(TSport, int64_t*, int64_t, int*);
using VoidIntFn = int();

constexpr int64_t kMs = 1'000'000;

deckemu::DeckConfig deck_at(int64_t startFrame) {
    deckemu::DeckConfig c;
    c.startFrame = startFrame;
    return c;
}

TEST(SerialPort, OpensBothPortsAndProbesTheDeck) {
    // A loaded machine may hold the emulator back past the probe's 40 ms; such a
    // try proves nothing either way and is repeated.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s(deck_at(108000)); // 01:00:00:00 at 30 frames
        s.plugin.var<int32_t>("twPortID") = 7;
        s.plugin.var<int>("debug") = 1;
        int result = 0;
        Output o = capture_output([&] { result = s.open_port(); });
        EXPECT_EQ(result, 7);
        EXPECT_EQ(s.rpOK(), 1);
        EXPECT_EQ(s.wpOK(), 1);
        EXPECT_EQ(s.plugin.var<int>("rc"), 0);
        EXPECT_NE(o.err.find("tsOpenPort for receive OK\n"), std::string::npos);
        EXPECT_NE(o.err.find("tsOpenPort for write OK\n"), std::string::npos);
        auto log = s.wait_for_log(1);
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(hex(log[0].frame.raw), "61 0C 03 70 ");
        if (o.out.find("response timed out") != std::string::npos) continue;
        // The reply was read and its time captured: no drain.
        EXPECT_EQ(s.plugin.var<int32_t>("CurrentLocation"), 108000);
        EXPECT_EQ(s.waiting(), 0);
        return;
    }
    FAIL() << "the probe's reply never came in time";
}

TEST(SerialPort, SilentDeckIsDrainedForASecondAndTheOpenStillSucceeds) {
    DeckSession s;
    deckemu::deck_set_mute(s.deck(), true);
    s.plugin.var<int32_t>("twPortID") = 3;
    s.plugin.var<int>("debug") = 1;
    int result = 0;
    int64_t start = ust_now();
    Output o = capture_output([&] { result = s.open_port(); });
    int64_t took = ust_now() - start;
    EXPECT_EQ(result, 3);
    EXPECT_EQ(s.rpOK(), 1);
    EXPECT_EQ(s.wpOK(), 1);
    EXPECT_NE(o.err.find("response timed out.  draining rx up to 1 sec\n"
                         "--------------------------------------------\n"
                         "draining: 0xff\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "") << "traces go to standard error";
    EXPECT_GE(took, 1000 * kMs) << "quiet for a whole second";
    EXPECT_LT(took, 20000 * kMs) << "bounded";
}

TEST(SerialPort, DeviceThatCannotBeOpenedIsNamedAndLeavesThePortsClosed) {
    DeckSession s;
    std::strcpy(s.devname(), "/nonexistent/ttyts9");
    s.plugin.var<int>("debugWrite") = 1;
    s.plugin.var<int>("debug") = 1;
    int result = 0;
    Output o = capture_output([&] {
        result = s.plugin.fn<OpenFn>("TWOpenUnixPort")();
        s.plugin.fn<Send1Fn>("send1")(s.wp(), 0x61, 0x0C, 0x03);
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(s.rpOK(), 0);
    EXPECT_EQ(s.wpOK(), 0);
    EXPECT_NE(s.plugin.var<int>("rc"), 0);
    EXPECT_EQ(o.err.rfind("rx open bailed with ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("/nonexistent/ttyts9"), std::string::npos) << o.err;
    // The sender is silent and says only why.
    std::string tail = o.err.substr(o.err.find('\n', o.err.find("ttyts9")) + 1);
    EXPECT_EQ(tail, "Write failure with bad port initialization\n");
    EXPECT_EQ(s.waiting(), 0);
    EXPECT_EQ(s.lastSent(), 0);
}

TEST(SerialPort, TarnwickTtyNamesTheDeviceToOpen) {
    DeckSession s;
    const char* before = std::getenv("tarnwick_tty");
    std::string saved = before ? before : "";
    setenv("tarnwick_tty", s.served.path().c_str(), 1);
    int result = s.plugin.fn<OpenFn>("TWOpenUnixPort")();
    if (before)
        setenv("tarnwick_tty", saved.c_str(), 1);
    else
        unsetenv("tarnwick_tty");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.rpOK(), 1);
    EXPECT_EQ(s.wpOK(), 1);
    EXPECT_STREQ(s.devname(), "/dev/ttyts2") << "the stored device is not changed";
    EXPECT_GE(s.wait_for_log(1).size(), 1u) << "the probe went to the named device";
}

TEST(SerialPort, SendsFramesByteForByteAtLeastSixMillisecondsApart) {
    DeckSession s;
    ASSERT_EQ(s.open_port(), 0);
    deckemu::deck_clear_log(s.deck());
    const auto& p = s.plugin;
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* bytes;
    } cases[] = {
        {"send0 device type", [&] { p.fn<Send0Fn>("send0")(s.wp(), 0x00, 0x11); }, "00 11 11 "},
        {"send1 time sense", [&] { p.fn<Send1Fn>("send1")(s.wp(), 0x61, 0x0C, 0x03); },
         "61 0C 03 70 "},
        {"send1 status sense", [&] { p.fn<Send1Fn>("send1")(s.wp(), 0x61, 0x20, 0x09); },
         "61 20 09 8A "},
        {"sendtc cue-up", [&] { p.fn<SendTcFn>("sendtc")(s.wp(), 0x24, 0x31, 1, 2, 3, 4); },
         "24 31 04 03 02 01 5F "},
        {"send0 with high bits", [&] { p.fn<Send0Fn>("send0")(s.wp(), 0x100, 0x211); },
         "00 11 11 "},
    };
    std::vector<int64_t> stamps;
    for (const Case& c : cases) {
        int waitingBefore = s.waiting();
        c.send();
        EXPECT_GE(s.waiting(), waitingBefore) << c.what; // +1, less a reply read before it
        stamps.push_back(s.lastSent());
    }
    auto log = s.wait_for_log(std::size(cases));
    ASSERT_EQ(log.size(), std::size(cases));
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(hex(log[i].frame.raw), cases[i].bytes);
        EXPECT_GE(log[i].frame.firstUst, stamps[i]) << "never before its stamp";
        if (i > 0) {
            EXPECT_GE(stamps[i] - stamps[i - 1], 6 * kMs);
        }
    }
}

TEST(SerialPort, TimedSendKeepsAFutureStampAndNeverGoesIntoThePast) {
    DeckSession s;
    ASSERT_EQ(s.open_port(), 0);
    deckemu::deck_clear_log(s.deck());
    auto send1T = s.plugin.fn<Send1TFn>("send1T");
    auto send1 = s.plugin.fn<Send1Fn>("send1");

    int64_t before = ust_now();
    send1T(s.wp(), before - 1000 * kMs, 0x61, 0x0C, 0x03); // asked for the past
    int64_t past = s.lastSent();
    EXPECT_GE(past, before);
    EXPECT_LE(past, ust_now());

    int64_t future = ust_now() + 1000 * kMs;
    send1T(s.wp(), future, 0x61, 0x20, 0x09);
    EXPECT_EQ(s.lastSent(), future);
    send1(s.wp(), 0x61, 0x0C, 0x03);
    EXPECT_GE(s.lastSent(), future + 6 * kMs) << "an untimed frame right after waits its turn";

    auto log = s.wait_for_log(3, 5000);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(hex(log[1].frame.raw), "61 20 09 8A ");
    EXPECT_GE(log[1].frame.firstUst, future);
    EXPECT_GE(log[2].frame.firstUst, future + 6 * kMs);
}

TEST(SerialPort, ReaditReturnsAtOnceWithTimeOutZeroAndWaitsOtherwise) {
    DeckSession s;
    ASSERT_EQ(s.open_port(), 0);
    auto readit = s.plugin.fn<ReaditFn>("readit");
    int64_t stamp = 5;
    int timedOut = 0;
    int64_t start = ust_now();
    EXPECT_EQ(readit(s.rp(), &stamp, 0, &timedOut), 255);
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(stamp, -1);

    timedOut = 0;
    start = ust_now();
    EXPECT_EQ(readit(s.rp(), &stamp, 20 * kMs, &timedOut), 255);
    EXPECT_GE(ust_now() - start, 20 * kMs);
    EXPECT_EQ(timedOut, 1);

    int64_t sent = ust_now();
    ASSERT_TRUE(s.deck_sends({0x10}));
    EXPECT_EQ(readit(s.rp(), &stamp, 10 * kMs, &timedOut), 0x10);
    EXPECT_EQ(timedOut, 0);
    EXPECT_GE(stamp, sent) << "the arrival stamp";
}

// Without tracing, a user reads one line that names the device and why.
TEST(SerialPort, AFailedOpenShowsOnlyItsReasonWithoutTracing) {
    DeckSession s;
    std::strcpy(s.devname(), "/nonexistent/ttyts9");
    Output o = capture_output([&] { s.plugin.fn<OpenFn>("TWOpenUnixPort")(); });
    EXPECT_EQ(o.err, "TW_Tickwell: cannot open serial device /nonexistent/ttyts9: missing, or no "
                     "permission to open it\n");
    EXPECT_EQ(o.out, "");
}

TEST(SerialPort, GiveupEmptiesTheReceiveQueue) {
    DeckSession s;
    ASSERT_EQ(s.open_port(), 0);
    ASSERT_TRUE(s.deck_sends({0x01, 0x02, 0x03, 0x04, 0x05}));
    s.plugin.var<int>("debugSerialErrorMessages") = 1;
    int result = -5;
    Output o = capture_output([&] { result = s.plugin.fn<VoidIntFn>("giveup")(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(o.err, "GIVING UP\n");
    EXPECT_EQ(s.queued(), 0);
}

TEST(SerialPort, ClearingThePortCollectsOutstandingReplies) {
    DeckSession s;
    ASSERT_EQ(s.open_port(), 0);
    s.plugin.fn<Send1Fn>("send1")(s.wp(), 0x61, 0x0C, 0x03);
    ASSERT_EQ(s.waiting(), 1);
    s.plugin.var<VtrContext>("localdata").busy = 1;
    EXPECT_EQ(s.plugin.fn<VoidIntFn>("Clear422Port")(), 1);
    EXPECT_EQ(s.waiting(), 0);
    EXPECT_EQ(s.plugin.var<VtrContext>("localdata").busy, 0);
}

TEST(SerialPort, ClearingThePortGivesUpOnADeckSilentForASecond) {
    DeckSession s;
    ASSERT_EQ(s.open_port(), 0);
    deckemu::deck_set_mute(s.deck(), true);
    auto send1 = s.plugin.fn<Send1Fn>("send1");
    send1(s.wp(), 0x61, 0x0C, 0x03);
    send1(s.wp(), 0x61, 0x20, 0x09);
    ASSERT_EQ(s.waiting(), 2);
    int64_t start = ust_now();
    EXPECT_EQ(s.plugin.fn<VoidIntFn>("Clear422Port")(), 0);
    int64_t took = ust_now() - start;
    EXPECT_GE(took, 1000 * kMs);
    EXPECT_LT(took, 20000 * kMs) << "bounded";
    EXPECT_EQ(s.waiting(), 0);
}

TEST(SerialPort, BusyChecksRefuseClosedPorts) {
    DeckSession s;
    EXPECT_EQ(s.plugin.fn<VoidIntFn>("CheckFor422Busy")(), -1);
    EXPECT_EQ(s.plugin.fn<VoidIntFn>("Clear422Port")(), -1);
    ASSERT_EQ(s.open_port(), 0);
    ASSERT_TRUE(s.deck_sends({0x10, 0x01, 0x11}));
    EXPECT_EQ(s.plugin.fn<VoidIntFn>("CheckFor422Busy")(), 1);
    EXPECT_EQ(s.plugin.fn<VoidIntFn>("CheckFor422Busy")(), 0) << "three empty looks";
}

TEST(SerialPort, OpeningAgainReplacesThePortsRatherThanAddingTwoMore) {
    DeckSession s;
    ASSERT_EQ(s.open_port(), 0);
    int threads = thread_count();
    ASSERT_EQ(s.open_port(), 0);
    ASSERT_EQ(s.open_port(), 0);
    EXPECT_TRUE(eventually(2000, [&] { return thread_count() == threads; }));
    // One receive port reads the line: a reply reaches it whole.
    s.plugin.fn<Send1Fn>("send1")(s.wp(), 0x61, 0x0C, 0x03);
    EXPECT_TRUE(eventually(2000, [&] { return s.queued() == 7; }));
    EXPECT_EQ(s.read_reply(), 1);
}

} // namespace
