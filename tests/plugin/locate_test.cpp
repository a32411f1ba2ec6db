// Locate with preroll against the emulated deck: the preroll check, the two
// cues to the target less the preroll, play, and the ways a locate ends early.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "deck_session.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

constexpr int kReplyTimeOut = 900;

std::string frame(Bytes bytes) {
    return hex(framed(std::move(bytes)));
}

// The commands a locate sent, without the polls of its waits.
std::vector<std::string> commands_of(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames)
        if (f.rfind("61 ", 0) != 0) out.push_back(f);
    return out;
}

struct LocateRun {
    int result = 0;
    std::vector<std::string> frames;
    int32_t locateFlag = 0;
    int64_t position = 0;
    deckemu::Motion motion = deckemu::Motion::Stop;
};

// Runs a locate through the entry point. A loaded machine may hold a reply past
// the 10 ms it is given, which the locate rightly reports as 900; such a try is
// repeated.
LocateRun locate(const deckemu::DeckConfig& config, int32_t target, int16_t preroll,
                 int16_t hostRate = 30, const std::function<void(DeckSession&)>& during = {}) {
    LocateRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s(config);
        s.open_quietly();
        DeviceRecord rec{};
        s.plugin.command(cmdGetFeatures, &rec);
        rec.timeCode = target;
        rec.timeRate = hostRate;
        rec.preroll = preroll;
        std::thread watcher;
        if (during) watcher = std::thread([&] { during(s); });
        capture_output([&] { run.result = s.plugin.command(cmdLocate, &rec); });
        if (watcher.joinable()) watcher.join();
        sleep_ms(30);
        run.frames = s.frames_received();
        run.locateFlag = s.plugin.var<int32_t>("DoLocateFlag");
        run.position = deckemu::deck_position(s.deck(), ust_now());
        run.motion = deckemu::deck_state(s.deck(), ust_now()).motion;
        if (run.result != kReplyTimeOut) break;
    }
    return run;
}

// How many cues to that time (four BCD bytes, frames first) the locate sent.
long cues_to(const LocateRun& run, Bytes time) {
    Bytes cue = {0x24, 0x31};
    cue.insert(cue.end(), time.begin(), time.end());
    auto commands = commands_of(run.frames);
    return std::count(commands.begin(), commands.end(), frame(cue));
}

deckemu::DeckConfig deck(int rate) {
    deckemu::DeckConfig c;
    c.rate = rate;
    return c;
}

TEST(Locate, APrerollBelowThreeSecondsIsRefusedWithAnAlertAndNoTraffic) {
    DeckSession s;
    s.open_quietly();
    DeviceRecord rec{};
    s.plugin.command(cmdGetFeatures, &rec);
    rec.timeCode = 108000;
    rec.preroll = 2;
    int r = 0;
    Output o = capture_output([&] { r = s.plugin.command(cmdLocate, &rec); });
    EXPECT_EQ(r, -1);
    // The alert's text; the plug-in's own trace of it only when tracing.
    EXPECT_EQ(o.err, "TW-Tickwell requires a preroll of at least 3 seconds.\n"
                     " DoLocate: Illegal preroll value\n");
    sleep_ms(30);
    EXPECT_TRUE(s.frames_received().empty());
}

TEST(Locate, CuesTwiceToTheTargetLessThePrerollThenPlays) {
    LocateRun run = locate(deck(30), 108000, 5); // 01:00:00:00 at 30 frames
    EXPECT_EQ(run.result, 0);
    const std::string cue = frame({0x24, 0x31, 0x00, 0x55, 0x59, 0x00}); // 00:59:55:00
    EXPECT_EQ(commands_of(run.frames),
              (std::vector<std::string>{frame({0x20, 0x00}), frame({0x41, 0x30, 0x3F}),
                                        frame({0x41, 0x30, 0x00}), frame({0x40, 0x41}),
                                        frame({0x00, 0x11}), cue, cue, frame({0x20, 0x01})}));
    EXPECT_EQ(run.locateFlag, 1);
    EXPECT_EQ(run.motion, deckemu::Motion::Play);
    EXPECT_GE(run.position, 107850);
    EXPECT_LT(run.position, 107850 + 10 * 30) << "running on from where it was parked";
}

TEST(Locate, A25FrameDeckUsesItsOwnRateForTheStart) {
    // 01:00:00:00 at 25 frames less 5 s is 00:59:55:00; at the host's 30 it would
    // have been 00:49:55:00.
    LocateRun run = locate(deck(25), 90000, 5, 30);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(cues_to(run, {0x00, 0x55, 0x59, 0x00}), 2);
}

TEST(Locate, AStartBeforeTheTapeBeginsIsCuedToZero) {
    LocateRun run = locate(deck(30), 50, 5);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(cues_to(run, {0x00, 0x00, 0x00, 0x00}), 2);
}

TEST(Locate, ACancelDuringAWaitStopsTheDeck) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s;
        s.open_quietly();
        DeviceRecord rec{};
        s.plugin.command(cmdGetFeatures, &rec);
        rec.timeCode = 108000;
        rec.preroll = 5;
        s.plugin.var<int32_t>("DoLocateFlag") = 1;
        testhost::request_abort();
        int r = 0;
        capture_output([&] { r = s.plugin.command(cmdLocate, &rec); });
        if (r == kReplyTimeOut) continue;
        EXPECT_EQ(r, 1);
        EXPECT_EQ(s.plugin.var<int32_t>("DoLocateFlag"), 0);
        EXPECT_TRUE(eventually(2000, [&] {
            auto f = s.frames_received();
            return !f.empty() && f.back() == frame({0x20, 0x00});
        })) << "the stop exit";
        EXPECT_GE(testhost::abort_checks(), 1);
        return;
    }
    FAIL() << "the deck never answered in time";
}

TEST(Locate, APositionThatNeverMovesAfterPlayEndsWith932) {
    // The deck goes local after the second cue: it acknowledges play and stays.
    auto goLocal = [](DeckSession& s) {
        const std::string cue = frame({0x24, 0x31, 0x00, 0x55, 0x59, 0x00});
        eventually(20000, [&] {
            auto f = s.frames_received();
            return std::count(f.begin(), f.end(), cue) >= 2;
        });
        deckemu::deck_set_local(s.deck(), true);
    };
    LocateRun run = locate(deck(30), 108000, 5, 30, goLocal);
    EXPECT_EQ(run.result, 932);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back(), frame({0x20, 0x00})) << "the stop exit";
    EXPECT_EQ(run.locateFlag, 0);
}

TEST(Locate, TapeRateAndDropFrameFromTheDeck) {
    deckemu::DeckConfig c;
    c.drop = true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s(c);
        s.open_quietly();
        int16_t rate = 0, drop = 0;
        EXPECT_EQ(s.plugin.fn<int(VtrContext*, int16_t*, int16_t*)>("GetVtrTimeSpec")(&s.ctx(),
                                                                                      &rate, &drop),
                  0);
        if (s.ctx().replyError == kReplyTimeOut) continue;
        EXPECT_EQ(rate, 30);
        EXPECT_EQ(drop, 1);
        return;
    }
    FAIL() << "the deck never answered in time";
}

TEST(Locate, AWindingDeckChangesPositionAtTheFirstPoll) {
    // Winding, the position moves at every frame boundary of the referenced
    // deck; readings 10 ms apart may share a frame (a 29.97 frame lasts 33 ms),
    // so the change shows within four polls of the first reading.
    DeckSession s;
    s.open_quietly();
    s.sense_status();
    s.plugin.fn<int(VtrContext*, int16_t)>("DoNewMode")(&s.ctx(), 5);
    s.plugin.fn<int(VtrContext*)>("WaitForCmdReply")(&s.ctx());
    sleep_ms(200);
    deckemu::deck_clear_log(s.deck());
    DeviceRecord rec{};
    int32_t position = 0;
    EXPECT_EQ(s.plugin.fn<int(DeviceRecord*, VtrContext*, int16_t, int16_t, int32_t*)>(
                  "WaitForChangedLoca")(&rec, &s.ctx(), 30, 0, &position),
              0);
    EXPECT_GT(position, 0);
    sleep_ms(30);
    EXPECT_LE(s.frames_received().size(), 5u) << "the first reading, then a frame's polls";
}

} // namespace
