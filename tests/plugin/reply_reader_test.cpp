// The reply reader on bytes the deck puts on the line: every reply it decodes,
// what it captures, and how it recovers from garbage and bad checksums.
#include <gtest/gtest.h>

#include <cstring>

#include "Sony422.h"
#include "DeckNews.h"
#include "deck_session.h"
#include "output_capture.h"

using namespace plugintest;

namespace {

constexpr int64_t kMs = 1'000'000;

// An open line to a deck whose own replies are out of the way: what the test
// puts on the line is all the reader sees.
struct ReaderSession : DeckSession {
    ReaderSession() {
        EXPECT_EQ(open_port(), 0);
        // The probe's reply (or its drain) has been consumed by the open.
        EXPECT_EQ(queued(), 0);
    }
    int32_t location() { return plugin.var<int32_t>("CurrentLocation"); }
    int64_t locationStamp() { return plugin.var<int64_t>("CurrentLocationStamp"); }
    int16_t& dropFrame() { return plugin.var<int16_t>("IsDropFrame"); }
    int16_t& frameRate() { return plugin.var<int16_t>("FrmPerSec"); }
};

TEST(ReplyReader, AcknowledgementsAreDecodedAndClearBusy) {
    struct Case {
        Bytes reply;
        const char* trace;
    } cases[] = {
        {{0x10, 0x01, 0x11}, "ACK\n"},
        {{0x11, 0x12, 0x40, 0x63}, "NACK 40\n"},
        {{0x70, 0x0D, 0x7D}, "no time to report, sorry.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.reply));
        ReaderSession s;
        s.plugin.var<int>("readit_verbose") = 1;
        s.ctx().busy = 1;
        ASSERT_TRUE(s.deck_sends(c.reply));
        int result = 0;
        Output o = capture_output([&] { result = s.read_reply(); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(s.ctx().busy, 0);
        EXPECT_NE(o.err.find(c.trace), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(ReplyReader, DeviceTypeSetsFrameRateAndFieldClock) {
    struct Case {
        Bytes reply;
        int16_t rate;
        double fieldsPerSec;
    } cases[] = {
        {{0x12, 0x11, 0x01, 0x20, 0x44}, 25, 50.0},
        {{0x12, 0x11, 0x00, 0x20, 0x43}, 30, 60000.0 / 1001.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.reply));
        ReaderSession s;
        ASSERT_TRUE(s.deck_sends(c.reply));
        EXPECT_EQ(s.read_reply(), 1);
        EXPECT_EQ(s.frameRate(), c.rate);
        EXPECT_EQ(s.plugin.var<double>("fields_per_sec"), c.fieldsPerSec);
        EXPECT_DOUBLE_EQ(s.plugin.var<double>("video_ust_per_msc"), 1e9 / c.fieldsPerSec);
        EXPECT_EQ(s.ctx().deviceType[0], c.reply[2]);
        EXPECT_EQ(s.ctx().deviceType[1], 0x20);
    }
}

TEST(ReplyReader, LtcTimeIsCapturedWithItsArrivalStamp) {
    struct Case {
        Bytes reply;
        int16_t h, m, s, f, drop;
        int32_t count;
    } cases[] = {
        {{0x74, 0x04, 0x29, 0x59, 0x59, 0x23, 0x76}, 23, 59, 59, 29, 0, 2591999},
        {{0x74, 0x04, 0x42, 0x00, 0x01, 0x00, 0xBB}, 0, 1, 0, 2, 1, 1800},
        // Interpolated LTC moves the position too.
        {{0x74, 0x14, 0x42, 0x00, 0x01, 0x00, 0xCB}, 0, 1, 0, 2, 1, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.reply));
        ReaderSession s;
        int64_t before = ust_now();
        ASSERT_TRUE(s.deck_sends(c.reply));
        EXPECT_EQ(s.read_reply(), 1);
        EXPECT_EQ(s.plugin.var<int16_t>("hours"), c.h);
        EXPECT_EQ(s.plugin.var<int16_t>("minutes"), c.m);
        EXPECT_EQ(s.plugin.var<int16_t>("seconds"), c.s);
        EXPECT_EQ(s.plugin.var<int16_t>("frames"), c.f);
        EXPECT_EQ(s.dropFrame(), c.drop);
        EXPECT_EQ(s.location(), c.count);
        const uint8_t want[4] = {uint8_t(c.h), uint8_t(c.m), uint8_t(c.s), uint8_t(c.f)};
        EXPECT_EQ(hex(s.ctx().location, 4), hex(want, 4));
        EXPECT_GE(s.locationStamp(), before);
        EXPECT_LE(s.locationStamp(), ust_now());
    }
}

// Time digits that are not BCD are a damaged reply: never a position, counted
// with the other damaged replies, and the reply after them reads as usual.
TEST(ReplyReader, TimeDigitsThatAreNotBcdAreRefusedAsDamaged) {
    const Bytes replies[] = {
        framed({0x74, 0x04, 0x3F, 0x7F, 0x7F, 0x3F}), // every units digit F
        framed({0x74, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}), // the same under the flag bits
        framed({0x74, 0x14, 0x0A, 0x00, 0x00, 0x01}), // frames units 10 (interpolated LTC)
        framed({0x74, 0x04, 0x30, 0x00, 0x00, 0x01}), // frames tens 3
        framed({0x74, 0x04, 0x00, 0x60, 0x00, 0x01}), // seconds tens 6
        framed({0x74, 0x04, 0x00, 0x00, 0x60, 0x01}), // minutes tens 6
        framed({0x74, 0x04, 0x00, 0x00, 0x00, 0x30}), // hours tens 3
    };
    auto news = [](DeckSession& s) {
        DeckNews n{};
        s.plugin.fn<void(DeckNews*)>("GetDeckNews")(&n);
        return n;
    };
    for (const Bytes& reply : replies) {
        SCOPED_TRACE(hex(reply));
        ReaderSession s;
        s.plugin.var<int32_t>("CurrentLocation") = 4321;
        int64_t stamp = s.locationStamp();
        int damaged = news(s).damaged;
        s.ctx().busy = 1;
        ASSERT_TRUE(s.deck_sends(reply));
        EXPECT_EQ(s.read_reply(), 0);
        EXPECT_EQ(s.location(), 4321);
        EXPECT_EQ(s.locationStamp(), stamp);
        EXPECT_EQ(news(s).damaged, damaged + 1);
        EXPECT_EQ(s.ctx().busy, 0) << "the frame was consumed";
        // 01:02:03:04 after it is a position again.
        ASSERT_TRUE(s.deck_sends(framed({0x74, 0x04, 0x04, 0x03, 0x02, 0x01})));
        EXPECT_EQ(s.read_reply(), 1);
        EXPECT_EQ(s.location(), ((1 * 60 + 2) * 60 + 3) * 30 + 4);
    }
}

TEST(ReplyReader, OtherTimeRepliesLeaveThePositionAlone) {
    const Bytes replies[] = {
        framed({0x74, 0x06, 0x10, 0x20, 0x30, 0x01}),             // VITC
        framed({0x74, 0x00, 0x10, 0x20, 0x30, 0x01}),             // timer 1
        framed({0x74, 0x05, 0x01, 0x02, 0x03, 0x04}),             // LTC user bits
        framed({0x74, 0x16, 0x10, 0x20, 0x30, 0x01}),             // VITC held
        framed({0x78, 0x04, 0x10, 0x20, 0x30, 0x01, 1, 2, 3, 4}), // LTC with user bits
    };
    for (const Bytes& reply : replies) {
        SCOPED_TRACE(hex(reply));
        ReaderSession s;
        s.plugin.var<int32_t>("CurrentLocation") = 4321;
        int64_t stamp = s.locationStamp();
        ASSERT_TRUE(s.deck_sends(reply));
        EXPECT_EQ(s.read_reply(), 1);
        EXPECT_EQ(s.location(), 4321);
        EXPECT_EQ(s.locationStamp(), stamp);
    }
}

TEST(ReplyReader, TimeRepliesAreTracedAsTheyRead) {
    ReaderSession s;
    s.plugin.var<int>("readit_verbose") = 1;
    ASSERT_TRUE(s.deck_sends(framed({0x74, 0x06, 0x10, 0x20, 0x30, 0x01})));
    ASSERT_TRUE(s.deck_sends(framed({0x78, 0x04, 0x10, 0xA0, 0x30, 0x01, 1, 2, 3, 4})));
    Output o = capture_output([&] {
        s.read_reply();
        s.read_reply();
    });
    EXPECT_NE(o.err.find("VITC tc: 01h:30m:20s:10f\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("LTC tc: 01h:30m:20s:10f* LTC ub: ub04:03:02:01\n"), std::string::npos)
        << o.err;
}

TEST(ReplyReader, StatusBytesLandByPosition) {
    ReaderSession s;
    ASSERT_TRUE(s.deck_sends(framed({0x79, 0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
    EXPECT_EQ(s.read_reply(), 1);
    EXPECT_EQ(hex(s.ctx().status, 9), "01 02 03 04 05 06 07 08 09 ");

    ASSERT_TRUE(s.deck_sends(framed({0x73, 0x20, 0xA1, 0xA2, 0xA3})));
    EXPECT_EQ(s.read_reply(), 1);
    EXPECT_EQ(hex(s.ctx().status, 9), "A1 A2 A3 04 05 06 07 08 09 ");
}

TEST(ReplyReader, StrayHeaderByteBeforeATimeReplyIsReframed) {
    ReaderSession s;
    ASSERT_TRUE(s.deck_sends({0x10}));
    int64_t second = ust_now();
    ASSERT_TRUE(s.deck_sends({0x74, 0x04, 0x29, 0x59, 0x59, 0x23, 0x76}));
    EXPECT_EQ(s.read_reply(), 1);
    EXPECT_EQ(s.location(), 2591999);
    EXPECT_GE(s.locationStamp(), second) << "dated by the arrival of the 74";
    EXPECT_EQ(s.queued(), 0);
}

TEST(ReplyReader, StrayHeaderWithADataCountIsReframedOverTheWholeFrame) {
    // 71 announces one data byte, so the reader first takes 71 74 04 00 as a
    // frame; started again at the 74 the whole time reply must check out, and
    // its frames byte is the 00 that came after the 04.
    ReaderSession s;
    ASSERT_TRUE(s.deck_sends({0x71, 0x74, 0x04, 0x00, 0x00, 0x00, 0x01, 0x79}));
    EXPECT_EQ(s.read_reply(), 1);
    EXPECT_EQ(s.plugin.var<int16_t>("hours"), 1);
    EXPECT_EQ(s.plugin.var<int16_t>("frames"), 0);
    EXPECT_EQ(s.location(), 108000);
}

TEST(ReplyReader, GarbageArrivingTogetherIsDroppedTogether) {
    ReaderSession s;
    s.plugin.var<int>("debug") = 1;
    s.ctx().busy = 1;
    ASSERT_TRUE(s.deck_sends({0x3F, 0x3F, 0x3F}));
    int result = 1;
    Output o = capture_output([&] { result = s.read_reply(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(o.err, "invalid data header 0x3f\ndata discarded 0x3f\ndata discarded 0x3f\n");
    EXPECT_EQ(s.queued(), 0);
    EXPECT_EQ(s.ctx().busy, 0);
}

TEST(ReplyReader, AHeaderByteAfterGarbageStartsTheFrameAgain) {
    ReaderSession s;
    ASSERT_TRUE(s.deck_sends({0x3F, 0x3F}));
    ASSERT_TRUE(s.deck_sends({0x10, 0x01, 0x11}));
    int result = 0;
    Output o = capture_output([&] { result = s.read_reply(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(o.err, "") << "traced only when tracing is on";
    EXPECT_EQ(s.queued(), 0);

    s.plugin.var<int>("debug") = 1;
    ASSERT_TRUE(s.deck_sends({0x3F, 0x3F}));
    ASSERT_TRUE(s.deck_sends({0x10, 0x01, 0x11}));
    o = capture_output([&] { result = s.read_reply(); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(o.err.find("Trying again with 0x10 as cmd1.\n"), std::string::npos) << o.err;
}

TEST(ReplyReader, BadChecksumThatCannotBeRepairedEmptiesTheQueue) {
    ReaderSession s;
    s.plugin.var<int>("debugSerialErrorMessages") = 1;
    s.ctx().busy = 1;
    s.plugin.var<int32_t>("CurrentLocation") = 77;
    ASSERT_TRUE(s.deck_sends({0x74, 0x04, 0x29, 0x59, 0x59, 0x23, 0x77, 0x10, 0x01}));
    int result = 1;
    Output o = capture_output([&] { result = s.read_reply(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(o.err.rfind("warning: checksum bad\n"
                          "cmd1=0x74 cmd2=0x04 ndata=0x04 csum=0x76 ocsum=0x77\n"
                          "data[0]=0x29 data[1]=0x59 data[2]=0x59 data[3]=0x23\n",
                          0),
              0u)
        << o.err;
    EXPECT_NE(o.err.find("GIVING UP\n"), std::string::npos);
    EXPECT_EQ(s.queued(), 0);
    EXPECT_EQ(s.ctx().busy, 0);
    EXPECT_EQ(s.location(), 77);
}

TEST(ReplyReader, SilenceTimesOutAfterTenMilliseconds) {
    ReaderSession s;
    s.waiting() = 2;
    s.ctx().busy = 1;
    int64_t start = ust_now();
    EXPECT_EQ(s.read_reply(), 0);
    EXPECT_GE(ust_now() - start, 10 * kMs);
    EXPECT_EQ(s.waiting(), 1);
    EXPECT_EQ(s.ctx().busy, 1) << "a time-out leaves busy alone";

    // A frame cut short times out too, and what came of it is lost.
    ASSERT_TRUE(s.deck_sends({0x74, 0x04, 0x29}));
    EXPECT_EQ(s.read_reply(), 0);
    EXPECT_EQ(s.waiting(), 0);
    EXPECT_EQ(s.queued(), 0);
}

// Traced on standard error when tracing, never mixed into a host's output.
TEST(ReplyReader, UnknownRepliesAreTracedOnlyWhenTracing) {
    ReaderSession s;
    ASSERT_TRUE(s.deck_sends({0x71, 0x36, 0x05, 0xAC}));
    int result = 0;
    Output o = capture_output([&] { result = s.read_reply(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    s.plugin.var<int>("readit_verbose") = 1;
    ASSERT_TRUE(s.deck_sends({0x71, 0x36, 0x05, 0xAC}));
    o = capture_output([&] { result = s.read_reply(); });
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("Command 7136: 05 \n"), std::string::npos) << o.err;
}

TEST(ReplyReader, ClosedPortsReadNothing) {
    DeckSession s;
    s.waiting() = 3;
    auto readresp = s.plugin.fn<int(TSport, int, int64_t)>("readresp");
    EXPECT_EQ(readresp(nullptr, 0, 10 * kMs), -1);
    EXPECT_EQ(s.waiting(), 3);
}

TEST(ReplyReader, BcdAndTimeTraces) {
    DeckSession s;
    auto bcd = s.plugin.fn<int16_t(int)>("BCDtoShort");
    EXPECT_EQ(bcd(0x59), 59);
    EXPECT_EQ(bcd(0x123), 23) << "low 8 bits";
    auto printTc = s.plugin.fn<void(const uint8_t*)>("print_tc");
    auto printUb = s.plugin.fn<void(const uint8_t*)>("print_ub");
    const uint8_t plain[4] = {0x04, 0x03, 0x02, 0x01};
    const uint8_t flagged[4] = {0x04, 0x83, 0x02, 0x01};
    Output o = capture_output([&] {
        printTc(plain);
        printTc(flagged);
        printUb(plain);
    });
    EXPECT_EQ(o.err, "01h:02m:03s:04f01h:02m:03s:04f*ub01:02:03:04");
}

} // namespace
