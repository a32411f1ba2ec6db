// Transport control against the emulated deck: the command each mode sends (read
// back from the emulator's log), the wind rules, record, single-frame steps,
// shuttle and goto, and the mode the status bytes show.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "deck_session.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

using NewModeFn = int(VtrContext*, int16_t);
using RecordFn = int(VtrContext*, DeviceRecord*);
using ModeFn = int16_t(VtrContext*);

constexpr int64_t kMs = 1'000'000;

int new_mode(DeckSession& s, int16_t mode) {
    return s.plugin.fn<NewModeFn>("DoNewMode")(&s.ctx(), mode);
}

std::string frame(Bytes bytes) {
    return hex(framed(std::move(bytes)));
}

// The step's last command, still, reaches the deck.
bool ends_with_still(DeckSession& s) {
    const std::string still = frame({0x21, 0x13, 0x00});
    return eventually(3000, [&] {
        auto f = s.frames_received();
        return !f.empty() && f.back() == still;
    });
}

TEST(Transport, EachModeSendsItsCommand) {
    struct Case {
        int16_t mode;
        Bytes command;
    } cases[] = {
        {0, {0x20, 0x00}},        {1, {0x20, 0x01}},        {2, {0x21, 0x13, 0x29}},
        {3, {0x21, 0x13, 0x20}},  {4, {0x21, 0x13, 0x00}},  {5, {0x20, 0x10}}, // from stop
        {6, {0x20, 0x20}},                                                     // from stop
        {11, {0x21, 0x23, 0x40}}, {12, {0x21, 0x23, 0x29}}, {13, {0x21, 0x23, 0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        DeckSession s;
        s.open_quietly();
        s.sense_status(); // the deck is stopped
        deckemu::deck_clear_log(s.deck());
        EXPECT_EQ(new_mode(s, c.mode), 0);
        EXPECT_EQ(s.ctx().lastMode, c.mode);
        s.wait_for_log(1);
        EXPECT_EQ(s.frames_received(), std::vector<std::string>{frame(c.command)});
    }
}

TEST(Transport, NoCommandLeavesSoonerThanThreeMillisecondsAfterThePreviousOne) {
    DeckSession s;
    s.open_quietly();
    s.plugin.var<int>("debugWrite") = 1;
    // Commands one after another, the step's polls among them.
    Output o = capture_output([&] {
        for (int16_t mode : {1, 4, 9, 0, 2, 0}) new_mode(s, mode);
    });
    s.plugin.var<int>("debugWrite") = 0;
    // Each frame's departure as the command link traces it: "send 20 01 21  <UST>".
    std::regex line("send(?: [0-9a-f]{2})+  ([0-9]+)\n");
    std::vector<int64_t> stamps;
    for (auto it = std::sregex_iterator(o.err.begin(), o.err.end(), line);
         it != std::sregex_iterator(); ++it)
        stamps.push_back(std::stoll((*it)[1]));
    ASSERT_GE(stamps.size(), 9u) << o.err;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GE(stamps[i] - stamps[i - 1], 3 * kMs) << "frame " << i;
}

TEST(Transport, StopPlayAndStillEndAPlayOutOfALocate) {
    for (int16_t mode : {0, 1, 4}) {
        DeckSession s;
        s.open_quietly();
        s.plugin.var<int32_t>("DoLocateFlag") = 1;
        EXPECT_EQ(new_mode(s, mode), 0);
        EXPECT_EQ(s.plugin.var<int32_t>("DoLocateFlag"), 0) << mode;
    }
    DeckSession s;
    s.open_quietly();
    s.plugin.var<int32_t>("DoLocateFlag") = 1;
    EXPECT_EQ(new_mode(s, 2), 0);
    EXPECT_EQ(s.plugin.var<int32_t>("DoLocateFlag"), 1);
}

TEST(Transport, FastForwardAndRewindWindOrShuttleByWhatTheDeckIsDoing) {
    DeckSession s;
    s.open_quietly();
    auto last_frame = [&] {
        auto frames = s.frames_received();
        return frames.empty() ? std::string() : frames.back();
    };
    auto request = [&](int16_t mode) {
        std::size_t before = s.frames_received().size();
        s.sense_status();
        EXPECT_EQ(new_mode(s, mode), 0);
        s.wait_for_log(before + 2);
        sleep_ms(50); // the deck changes on its next frame boundary, two fields at most
        return last_frame();
    };
    s.sense_status();
    EXPECT_EQ(request(5), frame({0x20, 0x10})) << "from stop: wind";
    EXPECT_EQ(request(1), frame({0x20, 0x01}));
    EXPECT_EQ(request(5), frame({0x21, 0x13, 0x56})) << "from play: shuttle fast";
    EXPECT_EQ(request(5), frame({0x20, 0x10})) << "again while that shuttle runs: wind";
    EXPECT_EQ(request(1), frame({0x20, 0x01}));
    EXPECT_EQ(request(6), frame({0x21, 0x23, 0x56})) << "rewind from play: shuttle back";
    EXPECT_EQ(request(5), frame({0x21, 0x13, 0x56})) << "shuttling after a rewind request";
    EXPECT_EQ(request(6), frame({0x21, 0x23, 0x56})) << "shuttling after a fast forward request";
}

TEST(Transport, RecordIsRefusedByAnInhibitedCassetteAfterOnlyTheStatusRequest) {
    deckemu::DeckConfig c;
    c.recordInhibit = true;
    DeckSession s(c);
    s.open_quietly();
    s.sense_status();
    deckemu::deck_clear_log(s.deck());
    s.ctx().lastMode = 1;
    EXPECT_EQ(new_mode(s, 7), 933);
    EXPECT_EQ(s.ctx().lastMode, 1);
    sleep_ms(50);
    EXPECT_EQ(s.frames_received(), std::vector<std::string>{frame({0x61, 0x20, 0x36})});
}

TEST(Transport, RecordFilesItsStatusReplyAtTheBytesItAskedFor) {
    // No full status sense first: only the record path's own request (six bytes
    // from status byte 3) can tell the inhibit bit, and its reply must leave the
    // mode bytes 0 to 2 as they were.
    deckemu::DeckConfig c;
    c.recordInhibit = true;
    const uint8_t stopped[3] = {0x00, 0x20, 0x80}; // stop, servo locked
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s(c);
        s.open_quietly();
        std::memset(s.ctx().status, 0, sizeof s.ctx().status);
        std::memcpy(s.ctx().status, stopped, sizeof stopped);
        int r = new_mode(s, 7);
        if (r != 933 && attempt < 2) continue; // the reply came too late for this try
        EXPECT_EQ(r, 933);
        EXPECT_EQ(hex(s.ctx().status, 3), hex(stopped, 3)) << "mode bytes untouched";
        EXPECT_EQ(s.plugin.fn<ModeFn>("MachineMode")(&s.ctx()), 0) << "still stopped";
        EXPECT_EQ(s.ctx().status[8] & 0x01, 1);
        return;
    }
}

TEST(Transport, RecordAsksForTheInhibitBitThenRecords) {
    DeckSession s;
    s.open_quietly();
    s.sense_status();
    deckemu::deck_clear_log(s.deck());
    EXPECT_EQ(new_mode(s, 7), 0);
    s.wait_for_log(2);
    EXPECT_EQ(s.frames_received(),
              (std::vector<std::string>{frame({0x61, 0x20, 0x36}), frame({0x20, 0x02})}));
}

TEST(Transport, UnknownModesSendNothing) {
    for (int16_t mode : {8, 14, -1, 200}) {
        DeckSession s;
        s.open_quietly();
        s.ctx().lastMode = 3;
        int r = 0;
        Output o = capture_output([&] { r = new_mode(s, mode); });
        EXPECT_EQ(r, -1) << mode;
        EXPECT_EQ(o.out + o.err, "") << "traced only when tracing is on";
        EXPECT_EQ(s.ctx().lastMode, 3);
        sleep_ms(30);
        EXPECT_TRUE(s.frames_received().empty()) << mode;
    }
}

TEST(Transport, StepForwardEndsWithStillOnceTheFrameChanges) {
    deckemu::DeckConfig c;
    c.startFrame = 1000;
    DeckSession s(c);
    s.open_quietly();
    EXPECT_EQ(new_mode(s, 9), 0);
    EXPECT_EQ(s.ctx().lastMode, 9);
    EXPECT_TRUE(ends_with_still(s));
    auto sent = s.frames_received();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0], frame({0x61, 0x0C, 0x03}));
    EXPECT_EQ(sent[1], frame({0x21, 0x13, 0x20}));
    for (std::size_t i = 2; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i], frame({0x61, 0x0C, 0x03}));
    EXPECT_EQ(sent.back(), frame({0x21, 0x13, 0x00}));
    EXPECT_GT(deckemu::deck_position(s.deck(), ust_now()), 1000) << "the tape moved on";
}

TEST(Transport, StepWhoseFrameNeverChangesEndsAfterTheStepTimeOut) {
    // At the start of the tape a reverse step cannot move.
    DeckSession s;
    s.open_quietly();
    int64_t start = ust_now();
    EXPECT_EQ(new_mode(s, 10), 0);
    int64_t took = ust_now() - start;
    EXPECT_GE(took, 130 * 16'330'000LL) << "130 ticks";
    EXPECT_LT(took, 30'000 * kMs) << "bounded";
    EXPECT_TRUE(ends_with_still(s));
    auto sent = s.frames_received();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[1], frame({0x21, 0x23, 0x20}));
    EXPECT_EQ(sent.back(), frame({0x21, 0x13, 0x00}));
    EXPECT_EQ(s.ctx().lastMode, 10);
}

TEST(Transport, ShuttleSendsTheHostsSignedSpeed) {
    DeckSession s;
    s.open_quietly();
    DeviceRecord rec{};
    s.plugin.command(cmdGetFeatures, &rec); // device data in place
    rec.mode = -50;
    EXPECT_EQ(s.plugin.command(cmdShuttle, &rec), 0);
    s.wait_for_log(1);
    EXPECT_EQ(s.frames_received(), std::vector<std::string>{"21 23 3C 80 "});

    // While a shuttle's reply is outstanding another shuttle is dropped silently.
    deckemu::deck_clear_log(s.deck());
    s.ctx().busy = 1;
    rec.mode = 100;
    int r = 0;
    Output o = capture_output([&] { r = s.plugin.fn<RecordFn>("DoShuttle")(&s.ctx(), &rec); });
    EXPECT_EQ(r, 901);
    EXPECT_EQ(o.out, "");
    sleep_ms(30);
    EXPECT_TRUE(s.frames_received().empty());
}

// DoGoTo on a fresh deck; a try whose stop reply a loaded machine held past its
// time-out ends in the readiness check with 900 and is repeated.
template <class Check> void go_to(DeviceRecord rec, Check check) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s;
        s.open_quietly();
        int r = 0;
        capture_output([&] { r = s.plugin.fn<RecordFn>("DoGoTo")(&s.ctx(), &rec); });
        if (r == 900) continue;
        EXPECT_EQ(r, 0);
        s.wait_for_log(2);
        check(s);
        return;
    }
    FAIL() << "the deck never answered in time";
}

TEST(Transport, GoToStopsTheDeckThenCuesItAtThirtyFramesWhenNoRateIsGiven) {
    DeviceRecord rec{};
    rec.timeCode = 108300; // 01:00:10:00 at 30 frames a second
    rec.timeRate = 0;
    rec.timeFormat = 0;
    go_to(rec, [](DeckSession& s) {
        EXPECT_EQ(s.frames_received(),
                  (std::vector<std::string>{frame({0x20, 0x00}),
                                            frame({0x24, 0x31, 0x00, 0x10, 0x00, 0x01})}));
        EXPECT_TRUE(eventually(8000, [&] {
            return deckemu::deck_position(s.deck(), ust_now()) == 108300;
        })) << "the deck cues there on its own";
    });
}

TEST(Transport, GoToBeforeTheStartOfTheTapeCuesToZero) {
    DeviceRecord rec{};
    rec.timeCode = -45;
    rec.timeRate = 25;
    go_to(rec, [](DeckSession& s) {
        auto sent = s.frames_received();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1], frame({0x24, 0x31, 0x00, 0x00, 0x00, 0x00}));
    });
}

TEST(Transport, GoToThroughTheEntryPointChecksTheDeckFirst) {
    deckemu::DeckConfig config;
    config.local = true;
    DeckSession s(config);
    s.open_quietly();
    s.ctx().status[0] = 0x01; // known to be local
    DeviceRecord rec{};
    s.plugin.command(cmdGetFeatures, &rec);
    rec.timeCode = 300;
    Output o = capture_output([&] { EXPECT_EQ(s.plugin.command(cmdGoTo, &rec), 0); });
    EXPECT_NE(o.err.find("Video machine not responding:"), std::string::npos) << o.err;
    sleep_ms(30);
    for (const std::string& f : s.frames_received())
        EXPECT_EQ(f.rfind("24 31", 0), std::string::npos) << "no cue to a local deck";
}

TEST(Transport, NewModeThroughTheEntryPoint) {
    DeckSession s;
    s.open_quietly();
    DeviceRecord rec{};
    rec.mode = 1;
    EXPECT_EQ(s.plugin.command(cmdNewMode, &rec), 0);
    s.wait_for_log(1);
    EXPECT_EQ(s.frames_received(), std::vector<std::string>{frame({0x20, 0x01})});
    EXPECT_TRUE(eventually(3000, [&] {
        return deckemu::deck_state(s.deck(), ust_now()).motion == deckemu::Motion::Play;
    }));
}

TEST(Transport, MachineModeReadsTheStatusBits) {
    struct Case {
        uint8_t byte1, byte2;
        int16_t mode;
    } cases[] = {
        {0x21, 0x00, 0},  // stop and play: stop wins
        {0x01, 0x02, 4},  // play and still: still
        {0x01, 0x00, 1},  // play
        {0x03, 0x00, 7},  // play and record
        {0x04, 0x00, 5},  // fast forward
        {0x08, 0x00, 6},  // rewind
        {0x00, 0x20, 9},  // shuttle forward
        {0x00, 0x24, 10}, // shuttle reverse
        {0x00, 0x10, 9},  // jog
        {0x00, 0x0C, 10}, // variable speed reverse
        {0x80, 0x00, -1}, // standby alone
        {0x00, 0x00, -1},
    };
    DeckSession s;
    for (const Case& c : cases) {
        std::memset(s.ctx().status, 0, sizeof s.ctx().status);
        s.ctx().status[1] = c.byte1;
        s.ctx().status[2] = c.byte2;
        EXPECT_EQ(s.plugin.fn<ModeFn>("MachineMode")(&s.ctx()), c.mode)
            << int(c.byte1) << " " << int(c.byte2);
    }
}

TEST(Transport, ThreadTapeSendsNothingWhenTheTapeIsThreaded) {
    DeckSession s;
    s.open_quietly();
    s.ctx().status[1] = 0x80;
    EXPECT_EQ(s.plugin.fn<int(VtrContext*)>("ThreadTape")(&s.ctx()), 0);
    sleep_ms(30);
    EXPECT_TRUE(s.frames_received().empty());

    s.ctx().status[1] = 0;
    int64_t start = ust_now();
    EXPECT_EQ(s.plugin.fn<int(VtrContext*)>("ThreadTape")(&s.ctx()), 0);
    EXPECT_GE(ust_now() - start, 2660 * kMs) << "then waits for the tape to be laced";
    EXPECT_EQ(s.frames_received(), std::vector<std::string>{frame({0x21, 0x13, 0x00})});
}

TEST(Transport, WaitForTapeToStopEndsOnCueUpCompleteOrAStillPositionOrACancel) {
    DeckSession s;
    s.open_quietly();
    DeviceRecord rec{};
    auto wait = s.plugin.fn<RecordFn>("WaitForTapeToStop");

    // Cue-up complete ends it at once, even while the position still changes.
    auto collect = [&] { s.plugin.fn<int(VtrContext*)>("WaitForCmdReply")(&s.ctx()); };
    s.plugin.fn<int(VtrContext*, int16_t)>("DoNewMode")(&s.ctx(), 1);
    collect();
    SmpteTime target{0, 0, 30, 0};
    s.plugin.fn<uint8_t(VtrContext*, int16_t, const SmpteTime*, int16_t)>("BuildSonyTimeCodeCmd")(
        &s.ctx(), 11, &target, 0);
    s.plugin.fn<int(VtrContext*)>("SendAndWait")(&s.ctx());
    EXPECT_EQ(wait(&s.ctx(), &rec), 0);
    EXPECT_TRUE(deckemu::deck_state(s.deck(), ust_now()).cueComplete);

    // A stopped deck without a cue: its position holds for 180 ticks. The stop
    // takes effect on the deck's next frame boundary, two fields at most.
    s.plugin.fn<int(VtrContext*, int16_t)>("DoNewMode")(&s.ctx(), 0);
    collect();
    sleep_ms(50);
    int64_t start = ust_now();
    EXPECT_EQ(wait(&s.ctx(), &rec), 0);
    EXPECT_GE(ust_now() - start, 180 * 16'330'000LL);

    // The host's abort check ends it.
    testhost::request_abort();
    EXPECT_EQ(wait(&s.ctx(), &rec), 1);
}

} // namespace
