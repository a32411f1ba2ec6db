// vdxhost with the real plug-in against the emulated deck: what each command
// leaves the deck doing, read back over the line by another client between the
// commands, as a second program on the same serial line would.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

#include "line_client.h"
#include "program_runner.h"
#include "video_clock.h"
#include "served_deck.h"

namespace {

using hosttest::Finished;
using linetest::Bytes;

constexpr uint8_t bit(int n) {
    return uint8_t(1u << n);
}

// Status bytes 0 to 2 and the LTC position, asked over the line.
struct DeckView {
    bool ok = false;
    uint8_t s0 = 0, s1 = 0, s2 = 0;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;

    bool stopped() const { return s1 & bit(5); }
    bool playing() const { return s1 & bit(0); }
    bool fastForward() const { return s1 & bit(2); }
    bool rewinding() const { return s1 & bit(3); }
    bool still() const { return s2 & bit(1); }
    bool cueComplete() const { return s2 & bit(0); }
    bool shuttle() const { return s2 & bit(5); }
    bool reverse() const { return s2 & bit(2); }
};

int bcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

DeckView read_deck(const std::string& path) {
    DeckView v;
    int fd = linetest::open_line(path);
    if (fd < 0) return v;
    // A reply to the last poll vdxhost queued may still come in after it let the
    // line go: it is not ours.
    linetest::read_all(fd, 200, 60);
    Bytes status = linetest::transact(fd, {0x61, 0x20, 0x03});
    Bytes time = linetest::transact(fd, {0x61, 0x0C, 0x03});
    close(fd);
    if (status.size() != 6 || status[0] != 0x73 || status[1] != 0x20) return v;
    if (time.size() != 7 || time[0] != 0x74 || time[1] != 0x04) return v;
    v.s0 = status[2];
    v.s1 = status[3];
    v.s2 = status[4];
    v.frames = bcd(time[2] & 0x3F);
    v.seconds = bcd(time[3] & 0x7F);
    v.minutes = bcd(time[4] & 0x7F);
    v.hours = bcd(time[5] & 0x3F);
    v.ok = true;
    return v;
}

class DeckCommands : public ::testing::Test {
  protected:
    static deckemu::DeckConfig one_hour() {
        deckemu::DeckConfig c;
        c.startFrame = 108000; // 01:00:00:00 at 30 frames
        return c;
    }
    Finished vdxhost(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", PLUGIN, "--device", served.path()});
        Finished f = hosttest::run_program(VDXHOST, args,
                                           {{"XDG_CONFIG_HOME", config.path}, {"DISPLAY", ""}});
        // Under the sanitizers: the plug-in leaves nothing allocated in its host.
        EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
        return f;
    }
    // Reads the deck until `done` holds, for at most a few seconds of tape motion.
    template <typename Done> DeckView wait_for(Done done) {
        DeckView v;
        for (int i = 0; i < 100; ++i) {
            v = read_deck(served.path());
            if (v.ok && done(v)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return v;
    }

    hosttest::TempDir config;
    deckemu::ServedDeck served{one_hour()};
};

TEST_F(DeckCommands, EachCommandLeavesTheDeckInItsState) {
    ASSERT_TRUE(read_deck(served.path()).ok) << "the emulator answers";

    Finished f = vdxhost({"play"});
    ASSERT_EQ(f.status, 0) << f.err;
    DeckView v = read_deck(served.path());
    EXPECT_TRUE(v.ok && v.playing()) << int(v.s1);

    f = vdxhost({"stop"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.ok && v.stopped()) << int(v.s1);

    f = vdxhost({"goto", "01:00:10:00"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = wait_for([](const DeckView& d) { return d.cueComplete(); });
    EXPECT_TRUE(v.cueComplete() && v.still()) << int(v.s2);
    EXPECT_EQ(v.hours, 1);
    EXPECT_EQ(v.minutes, 0);
    EXPECT_EQ(v.seconds, 10);
    EXPECT_EQ(v.frames, 0);

    // Forward and backward at many times play speed: a wind or a fast shuttle.
    f = vdxhost({"ff"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.fastForward() || (v.shuttle() && !v.reverse())) << int(v.s1) << " " << int(v.s2);

    f = vdxhost({"rew"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.rewinding() || (v.shuttle() && v.reverse())) << int(v.s1) << " " << int(v.s2);

    f = vdxhost({"still"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.still()) << int(v.s2);

    f = vdxhost({"shuttle", "-50"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.shuttle() && v.reverse()) << int(v.s2);
}

} // namespace

namespace {

// A deck the test configures, vdxhost given its line.
class DeckRuns : public ::testing::Test {
  protected:
    void start(const deckemu::DeckConfig& c) { served = std::make_unique<deckemu::ServedDeck>(c); }
    static deckemu::DeckConfig config(int rate, bool drop, int64_t startFrame) {
        deckemu::DeckConfig c;
        c.rate = rate;
        c.drop = drop;
        c.startFrame = startFrame;
        return c;
    }
    std::vector<std::string> with_line(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", PLUGIN, "--device", served->path()});
        return args;
    }
    hosttest::Env env() const { return {{"XDG_CONFIG_HOME", config_dir.path}, {"DISPLAY", ""}}; }
    Finished vdxhost(std::vector<std::string> args) {
        Finished f = hosttest::run_program(VDXHOST, with_line(args), env());
        EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
        return f;
    }
    // Ends a run started with start_vdxhost.
    Finished ended(hosttest::Process& p) {
        Finished f = hosttest::finish(p);
        EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
        return f;
    }
    hosttest::Process start_vdxhost(std::vector<std::string> args) {
        return hosttest::start_program(VDXHOST, with_line(args), env());
    }
    bool deck_got(uint8_t cmd1, uint8_t cmd2, int timeoutMs = 30000) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            for (const deckemu::LogEntry& e : deckemu::deck_log(served->deck))
                if (e.frame.cmd1 == cmd1 && e.frame.cmd2 == cmd2) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    hosttest::TempDir config_dir;
    std::unique_ptr<deckemu::ServedDeck> served;
};

TEST_F(DeckRuns, StatusPrintsTheDecksModeAndTimecode) {
    struct Case {
        int rate;
        bool drop;
        int64_t frames;
        const char* line;
    };
    const Case cases[] = {
        {30, true, 107892, "stop 01:00:00;00\n"},
        {30, false, 108000, "stop 01:00:00:00\n"},
        {25, false, 89999, "stop 00:59:59:24\n"},
    };
    for (const Case& c : cases) {
        start(config(c.rate, c.drop, c.frames));
        Finished f = vdxhost({"status"});
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.out, c.line);
    }
}

TEST_F(DeckRuns, ADeckInLocalModeRefusesPlayAndVdxhostSaysSo) {
    deckemu::DeckConfig c = config(30, false, 108000);
    c.local = true;
    start(c);
    Finished f = vdxhost({"play"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(
        f.err.find("Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote."),
        std::string::npos)
        << f.err;
    EXPECT_NE(f.err.find("the deck did not take play"), std::string::npos) << f.err;
}

TEST_F(DeckRuns, LocateParksBeforeTheTargetAndPlays) {
    start(config(30, true, 107892));
    Finished f = vdxhost({"locate", "01:10:00;00"});
    ASSERT_EQ(f.status, 0) << f.err;
    std::vector<std::string> out = hosttest::lines_of(f.out);
    ASSERT_EQ(out.size(), 2u) << f.out;
    EXPECT_EQ(out[0].rfind("playing from 01:09:55;00, ", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind("play 01:09:5", 0), 0u) << out[1];
    int64_t now = timecode::now_ust();
    deckemu::TapeState t = deckemu::deck_state(served->deck, now);
    EXPECT_EQ(t.motion, deckemu::Motion::Play);
    // Started 5 s of labels before 01:10:00;00, played a few seconds since.
    int64_t start = 125874 - 150;
    EXPECT_GE(t.position, start);
    EXPECT_LT(t.position, start + 30 * 30);
}

TEST_F(DeckRuns, CtrlCDuringALocateStopsTheDeck) {
    start(config(30, false, 0));
    hosttest::Process p = start_vdxhost({"locate", "00:40:00:00"});
    ASSERT_TRUE(deck_got(0x24, 0x31)) << "the cue went out";
    kill(p.pid, SIGINT);
    Finished f = ended(p);
    EXPECT_EQ(f.status, 130) << f.err;
    // One line that says what happened, and no trace of the plug-in's inner steps.
    EXPECT_EQ(hosttest::lines_of(f.err).size(), 1u) << f.err;
    EXPECT_NE(f.err.find("cancelled; the deck was told to stop"), std::string::npos) << f.err;
    deckemu::TapeState t = deckemu::deck_state(served->deck, timecode::now_ust());
    EXPECT_EQ(t.motion, deckemu::Motion::Stop);
}

TEST_F(DeckRuns, CtrlCDuringAGotoStopsTheWindingDeckAndExits130) {
    start(config(30, false, 0));
    hosttest::Process p = start_vdxhost({"goto", "05:00:00:00"});
    ASSERT_TRUE(deck_got(0x24, 0x31)) << "the cue went out";
    // Winding towards the target.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGINT);
    Finished f = ended(p);
    EXPECT_EQ(f.status, 130) << f.err;
    EXPECT_EQ(f.err, "vdxhost: goto 05:00:00:00 cancelled; the deck was told to stop\n");
    deckemu::Motion motion = deckemu::Motion::Cue;
    for (int i = 0; i < 200 && motion != deckemu::Motion::Stop; ++i) {
        motion = deckemu::deck_state(served->deck, timecode::now_ust()).motion;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(motion, deckemu::Motion::Stop);
    EXPECT_LT(deckemu::deck_state(served->deck, timecode::now_ust()).position, 5 * 108000)
        << "stopped on the way, not at the target";
}

TEST_F(DeckRuns, EndingVdxhostDuringALocateStillStopsTheDeck) {
    // SIGTERM (a second Ctrl-C) cancels the locate and ends the run at once: the
    // stop the plug-in sends must reach the deck before the line is closed.
    start(config(30, false, 0));
    hosttest::Process p = start_vdxhost({"locate", "05:00:00:00"});
    ASSERT_TRUE(deck_got(0x24, 0x31)) << "the cue went out";
    kill(p.pid, SIGTERM);
    Finished f = ended(p);
    EXPECT_EQ(f.status, 130) << f.err;
    EXPECT_NE(f.err.find("cancelled"), std::string::npos) << f.err;
    // The deck reads its line on its own: give it a moment to take the stop.
    deckemu::Motion motion = deckemu::Motion::Play;
    for (int i = 0; i < 200 && motion != deckemu::Motion::Stop; ++i) {
        motion = deckemu::deck_state(served->deck, timecode::now_ust()).motion;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(motion, deckemu::Motion::Stop);
}

// The log's rows: one per reported field, fields rising, each dated to the start
// of its field by the house-sync rule; `check` sees every row.
template <typename Check> int check_watch_rows(const std::vector<std::string>& rows, Check check) {
    EXPECT_FALSE(rows.empty());
    if (rows.empty()) return 0;
    EXPECT_EQ(rows[0], "ust,field,timecode,frames,mode");
    long long lastField = -1;
    int checked = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        hosttest::WatchRow row;
        EXPECT_TRUE(hosttest::parse_watch_row(rows[i], &row)) << rows[i];
        EXPECT_GT(row.field, lastField) << "one row per field: " << rows[i];
        EXPECT_EQ(row.ust, timecode::field_start_ust(30, row.field)) << rows[i];
        lastField = row.field;
        checked += check(row, rows[i]);
    }
    return checked;
}

TEST_F(DeckRuns, WatchLogsTheRunningTapeFieldByField) {
    start(config(30, true, 107892));
    ASSERT_EQ(vdxhost({"play"}).status, 0);
    std::string csv = config_dir.path + "/pass.csv";
    hosttest::Process p = start_vdxhost({"watch", "--log", csv});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(p.pid, SIGINT);
    Finished f = ended(p);
    ASSERT_EQ(f.status, 0) << f.err;
    std::vector<std::string> rows = hosttest::lines_of(hosttest::read_file(csv));
    ASSERT_GT(rows.size(), 20u);
    int compared =
        check_watch_rows(rows, [&](const hosttest::WatchRow& row, const std::string& text) {
            if (row.mode != "play") return 0;
            // The report names an even field and the frame the deck showed in it: the
            // deck is locked to house reference, so exactly.
            EXPECT_EQ(row.field % 2, 0) << text;
            int64_t truth = deckemu::deck_position(served->deck, row.ust);
            EXPECT_EQ(row.frames, truth) << text;
            EXPECT_EQ(row.timecode.find(';'), 8u) << text;
            return 1;
        });
    EXPECT_GT(compared, 20);
}

TEST_F(DeckRuns, WatchOfAStoppedDeckLogsEachCapturedFieldOnceToStandardOutput) {
    start(config(30, false, 108000));
    hosttest::Process p = start_vdxhost({"watch", "--log", "-"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(p.pid, SIGINT);
    Finished f = ended(p);
    ASSERT_EQ(f.status, 0) << f.err;
    // The rows are the whole output: no status line among them.
    std::vector<std::string> rows = hosttest::lines_of(f.out);
    ASSERT_GT(rows.size(), 5u) << f.out;
    int compared =
        check_watch_rows(rows, [](const hosttest::WatchRow& row, const std::string& text) {
            EXPECT_EQ(row.mode, "stop") << text;
            EXPECT_EQ(row.frames, 108000) << text;
            return 1;
        });
    // A time is read every two frames, four fields: a row for each, not one a field.
    EXPECT_GT(compared, 5);
    EXPECT_LT(compared, 60);
}

} // namespace
