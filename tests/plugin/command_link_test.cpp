// The command link: departure stamps on the video clock and their spacing, one
// command in flight, replies read back, and the clocks and delays.
#include <gtest/gtest.h>

#include "deck_session.h"
#include "video_clock.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

using CtxFn = int(VtrContext*);
using PutSerialFn = int(const uint8_t*, int);

constexpr int64_t kMs = 1'000'000;

TEST(CommandLink, FramesWithoutAClockLeaveAtLeastThreeMillisecondsApart) {
    DeckSession s;
    s.open_quietly();
    auto put = s.plugin.fn<PutSerialFn>("PutSerial");
    const uint8_t play[] = {0x20, 0x01, 0x21};
    s.lastSent() = 0;
    put(play, 3);
    int64_t first = s.lastSent();
    sleep_ms(1);
    put(play, 3);
    int64_t after = ust_now();
    // Exactly 3 ms after the first when asked for sooner; a loaded machine may
    // have let more time pass, and then the frame leaves at once.
    if (after < first + 3 * kMs) {
        EXPECT_EQ(s.lastSent() - first, 3 * kMs);
    } else {
        EXPECT_GE(s.lastSent(), first + 3 * kMs);
        EXPECT_LE(s.lastSent(), after);
    }
    auto log = s.wait_for_log(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(hex(log[1].frame.raw), "20 01 21 ");
    EXPECT_GE(log[1].frame.firstUst, first + 3 * kMs);
}

TEST(CommandLink, NothingToSendChangesNothing) {
    DeckSession s;
    s.open_quietly();
    int waiting = s.waiting();
    int64_t last = s.lastSent();
    const uint8_t none[1] = {0};
    EXPECT_EQ(s.plugin.fn<PutSerialFn>("PutSerial")(none, 0), 0);
    EXPECT_EQ(s.waiting(), waiting);
    EXPECT_EQ(s.lastSent(), last);
}

TEST(CommandLink, WithTheVideoClockAFrameLeavesOnTheNextEvenField) {
    DeckSession s;
    s.open_quietly();
    ASSERT_TRUE(s.deck_sends({0x12, 0x11, 0x00, 0x20, 0x43})); // a 30-frame deck
    ASSERT_EQ(s.read_reply(), 1);
    // The host's clock sample, on the house sync the emulator follows.
    int64_t field = timecode::field_at_ust(30, ust_now());
    auto& pair = s.plugin.var<int64_t[2]>("LastKnownGoodPair");
    pair[0] = timecode::field_start_ust(30, field);
    pair[1] = field;

    const uint8_t play[] = {0x20, 0x01, 0x21};
    s.lastSent() = 0; // no earlier frame to keep 3 ms from
    int64_t before = ust_now();
    s.plugin.fn<PutSerialFn>("PutSerial")(play, 3);
    int64_t after = ust_now();
    int64_t next = s.plugin.var<int64_t>("NextMSC");
    int64_t fieldStart = timecode::field_start_ust(30, next);
    EXPECT_EQ(next % 2, 0);
    EXPECT_GT(fieldStart, before);
    EXPECT_EQ(s.plugin.var<int64_t>("LastMSC"), next);
    // The stamp is the field's start (to the nanosecond the double arithmetic
    // gives); a machine that paused past that start sends at once instead.
    if (after < fieldStart) {
        EXPECT_NEAR(double(s.lastSent()), double(fieldStart), 2.0);
    } else {
        EXPECT_GE(s.lastSent(), fieldStart - 2);
        EXPECT_LE(s.lastSent(), after);
    }
    auto log = s.wait_for_log(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_GE(timecode::field_at_ust(30, log[0].frame.firstUst), next);
}

TEST(CommandLink, WithTheVideoClockTheReplyIsAwaitedFromTheFramesDeparture) {
    // A sample that makes the current field an even one just begun: the next even
    // field, where the frame leaves, is two fields (about 33 ms) ahead, far more
    // than the 10 ms a reply is given.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s;
        s.open_quietly();
        ASSERT_TRUE(s.deck_sends({0x12, 0x11, 0x00, 0x20, 0x43})); // a 30-frame deck
        ASSERT_EQ(s.read_reply(), 1);
        auto& pair = s.plugin.var<int64_t[2]>("LastKnownGoodPair");
        pair[0] = ust_now();
        pair[1] = 1000;
        s.ctx().location[3] = 99; // no frame is numbered 99
        s.plugin.fn<uint8_t(VtrContext*, int16_t)>("BuildCmdString")(&s.ctx(), 8);
        EXPECT_EQ(s.plugin.fn<CtxFn>("SendAndWait")(&s.ctx()), 0);
        EXPECT_GE(s.lastSent() - pair[0], 20 * kMs) << "the frame was stamped ahead";
        if (s.ctx().replyError == 900 && attempt < 2) continue; // a loaded machine
        EXPECT_EQ(s.ctx().replyError, 0);
        EXPECT_EQ(s.ctx().busy, 0);
        EXPECT_NE(s.ctx().location[3], 99) << "the deck's answer has been read";
        return;
    }
}

TEST(CommandLink, OneCommandInFlight) {
    DeckSession s;
    s.open_quietly();
    auto sendSony = s.plugin.fn<CtxFn>("SendSony");
    auto build = s.plugin.fn<uint8_t(VtrContext*, int16_t)>("BuildCmdString");
    auto shuttle = s.plugin.fn<uint8_t(VtrContext*, int16_t)>("BuildSonyShuttleCmd");
    s.ctx().busy = 1;

    shuttle(&s.ctx(), 40);
    int r = 0;
    Output o = capture_output([&] { r = sendSony(&s.ctx()); });
    EXPECT_EQ(r, 901);
    EXPECT_EQ(o.out, "") << "silently for a shuttle frame";

    build(&s.ctx(), 2); // cmdPlay
    o = capture_output([&] { r = sendSony(&s.ctx()); });
    EXPECT_EQ(r, 901);
    EXPECT_EQ(o.out + o.err, "") << "traced only when tracing is on";
    s.plugin.var<int>("debug") = 1;
    o = capture_output([&] { r = sendSony(&s.ctx()); });
    EXPECT_EQ(r, 901);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, " SendSony errSendingWhileBusy\n");
    EXPECT_EQ(s.ctx().busy, 1);
    sleep_ms(30);
    EXPECT_TRUE(s.frames_received().empty()) << "nothing written";

    s.ctx().busy = 0;
    EXPECT_EQ(sendSony(&s.ctx()), 0);
    EXPECT_EQ(s.ctx().busy, 1);
    EXPECT_EQ(s.ctx().replyError, 0);
}

TEST(CommandLink, AReplyThatNeverComesIsRecordedAsATimeOut) {
    DeckSession s;
    s.open_quietly();
    auto build = s.plugin.fn<uint8_t(VtrContext*, int16_t)>("BuildCmdString");
    auto sendAndWait = s.plugin.fn<CtxFn>("SendAndWait");
    auto waitReply = s.plugin.fn<CtxFn>("WaitForCmdReply");

    // Nothing in flight: an empty line is no lost reply.
    EXPECT_EQ(waitReply(&s.ctx()), 0);
    EXPECT_EQ(s.ctx().replyError, 0);

    deckemu::deck_set_mute(s.deck(), true);
    build(&s.ctx(), 1); // cmdStop
    EXPECT_EQ(sendAndWait(&s.ctx()), 0);
    EXPECT_EQ(s.ctx().busy, 0);
    EXPECT_EQ(s.ctx().replyError, 900);
}

TEST(CommandLink, ResetReceiverSaysWhenWhatWaitedWasUnusable) {
    DeckSession s;
    s.open_quietly();
    ASSERT_TRUE(s.deck_sends({0x3F, 0x3F}));
    s.ctx().busy = 1;
    Output o = capture_output([&] { s.plugin.fn<CtxFn>("ResetReceiver")(&s.ctx()); });
    EXPECT_EQ(o.err, "") << "traced only when tracing is on";
    EXPECT_EQ(s.ctx().busy, 0);
    ASSERT_TRUE(s.deck_sends({0x3F, 0x3F}));
    s.ctx().busy = 1;
    s.plugin.var<int>("debug") = 1;
    o = capture_output([&] { s.plugin.fn<CtxFn>("ResetReceiver")(&s.ctx()); });
    EXPECT_NE(o.err.find("readresp returned an error!!\n"), std::string::npos) << o.err;
    EXPECT_EQ(s.ctx().busy, 0);
}

TEST(CommandLink, LocationAsAFrameCountAndTheDeviceTypeRefreshed) {
    deckemu::DeckConfig c;
    c.drop = true;
    c.startFrame = 1800; // 00:01:00;02
    // A loaded machine may hold a reply past the 10 ms a reply is given; such a
    // try proves nothing and is repeated.
    for (int attempt = 0; attempt < 5; ++attempt) {
        DeckSession s(c);
        s.open_quietly();
        int32_t count = -1;
        EXPECT_EQ(s.plugin.fn<int(VtrContext*, int16_t, int16_t, int32_t*)>("GetLoca")(&s.ctx(), 30,
                                                                                       1, &count),
                  0);
        if (s.ctx().replyError == 900) continue;
        EXPECT_EQ(count, 1800);
        return;
    }
    FAIL() << "the deck never answered in time";
}

TEST(CommandLink, BadConnectionAsksForTheDeviceTypeAgain) {
    deckemu::DeckConfig c;
    c.rate = 25;
    for (int attempt = 0; attempt < 5; ++attempt) {
        DeckSession s(c);
        s.open_quietly();
        EXPECT_EQ(s.plugin.fn<CtxFn>("BadConnection")(&s.ctx()), 0);
        if (s.ctx().replyError == 900) continue;
        EXPECT_EQ(s.plugin.var<int16_t>("FrmPerSec"), 25);
        EXPECT_EQ(s.frames_received().back(), "00 11 11 ");
        return;
    }
    FAIL() << "the deck never answered in time";
}

TEST(CommandLink, ClocksAndDelays) {
    Plugin p;
    int64_t before = ust_now();
    uint32_t ticks = p.fn<uint32_t()>("TickCount")();
    int64_t after = ust_now();
    EXPECT_GE(ticks, uint32_t(before / 16'330'000));
    EXPECT_LE(ticks, uint32_t(after / 16'330'000));

    int64_t ms = 0;
    int64_t returned = p.fn<int64_t(int64_t*)>("Microseconds")(&ms);
    EXPECT_EQ(returned, ms);
    EXPECT_GE(ms, after / kMs);
    EXPECT_LE(ms, ust_now() / kMs);

    sleep_ms(50);
    EXPECT_GE(p.fn<uint32_t(const int64_t*)>("RelativeCurrTime")(&ms), 50u);

    struct Case {
        const char* what;
        std::function<void()> sleep;
        int64_t atLeastMs;
    } cases[] = {
        {"Delay(60)", [&] { p.fn<void(int32_t)>("Delay")(60); }, 1000},
        {"Delay(6)", [&] { p.fn<void(int32_t)>("Delay")(6); }, 100},
        {"MicroSecsDelay(3000)", [&] { p.fn<void(int32_t)>("MicroSecsDelay")(3000); }, 10},
    };
    for (const Case& c : cases) {
        int64_t start = ust_now();
        c.sleep();
        EXPECT_GE(ust_now() - start, c.atLeastMs * kMs) << c.what;
    }
}

TEST(CommandLink, HostCancelledAsksTheHost) {
    Plugin p;
    testhost::reset();
    DeviceRecord rec{};
    auto cancelled = p.fn<int32_t(DeviceRecord*)>("HostCancelled");
    EXPECT_EQ(cancelled(&rec), 0);
    testhost::request_abort();
    EXPECT_NE(cancelled(&rec), 0);
    testhost::reset();
}

} // namespace
