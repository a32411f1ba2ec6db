// vdxhost scan with the real plug-in against the emulator playing a tape file:
// every break at the field at which its first frame passed the head (the deck's
// own motion history says when play began, and from where), none where the
// tape runs on, and Ctrl-C part way.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "deck.h"
#include "video_clock.h"
#include "program_runner.h"
#include "scan_tapes.h"
#include "served_deck.h"

namespace {

using hosttest::Finished;
using scantest::TapeCase;

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, ',')) cells.push_back(cell);
        if (!line.empty() && line.back() == ',') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

deckemu::DeckConfig deck_with(const std::string& tapeText, int rate) {
    deckemu::DeckConfig c;
    c.rate = rate;
    std::string error;
    c.tapeFile = deckemu::parse_tape_text(tapeText, "test tape", rate, &error);
    EXPECT_TRUE(c.tapeFile) << error;
    return c;
}

// Where play began: the field and the tape frame.
struct PlayStart {
    int64_t field = -1;
    int64_t frame = 0;
};

PlayStart last_play(const deckemu::Deck& deck) {
    std::lock_guard lock(deck.mu);
    PlayStart p;
    for (const deckemu::Segment& s : deck.tape)
        if (s.motion == deckemu::Motion::Play) p = {s.startField, int64_t(s.startPos)};
    return p;
}

struct Scan {
    Finished run;
    std::vector<std::vector<std::string>> breaks;
    std::string report, svg, frames;
    PlayStart play;
};

// A poll missed under load shows as a break whose first possible field comes
// before the one that shows it: such a pass is run again.
bool polls_missed(const Scan& s) {
    for (const auto& row : s.breaks)
        if (row.size() >= 8 && row[1] != row[7]) return true;
    return false;
}

class ScanDeck : public ::testing::Test {
  protected:
    std::vector<std::string> args(const deckemu::ServedDeck& served) {
        return {"--plugin", PLUGIN, "--device", served.path(), "scan", "--report", report.path};
    }
    hosttest::Env env() { return {{"XDG_CONFIG_HOME", config.path}, {"DISPLAY", ""}}; }
    Scan read_scan(const deckemu::ServedDeck& served) {
        Scan s;
        s.breaks = csv_rows(hosttest::read_file(report.path + "/breaks.csv"));
        s.report = hosttest::read_file(report.path + "/report.txt");
        s.svg = hosttest::read_file(report.path + "/timeline.svg");
        s.frames = hosttest::read_file(report.path + "/frames.csv");
        s.play = last_play(served.deck);
        return s;
    }
    Scan scan(const TapeCase& c) {
        deckemu::ServedDeck served(deck_with(c.tape, c.rate));
        Scan s;
        s.run = hosttest::run_program(VDXHOST, args(served), env(), 60000);
        EXPECT_EQ(hosttest::sanitizer_report(s.run.err), "");
        Scan read = read_scan(served);
        read.run = s.run;
        return read;
    }
    hosttest::TempDir config, report;
};

class ScanTapes : public ScanDeck, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScanTapes, EveryBreakAtItsFieldAndLabel) {
    const TapeCase* c = nullptr;
    for (const TapeCase& t : scantest::kTapes)
        if (std::string(t.name) == GetParam()) c = &t;
    ASSERT_NE(c, nullptr) << GetParam();
    Scan s = scan(*c);
    if (polls_missed(s)) s = scan(*c);
    ASSERT_EQ(s.run.status, 0) << s.run.err << s.run.out;
    ASSERT_GE(s.play.field, 0) << "the deck was never told to play";
    EXPECT_EQ(s.play.frame, 0) << "the scan plays from the head of the tape";
    EXPECT_NE(s.report.find("Ended: at the end of the tape"), std::string::npos) << s.report;
    // Judged from its first frames on, so that a boundary a few frames in is crossed.
    auto frames = csv_rows(s.frames);
    ASSERT_FALSE(frames.empty());
    EXPECT_LE(std::stoll(frames.front()[1]), s.play.field + 2 * 3);
    ASSERT_EQ(s.breaks.size(), c->breaks.size()) << s.report;
    for (size_t i = 0; i < c->breaks.size(); ++i) {
        const scantest::Expected& e = c->breaks[i];
        const std::vector<std::string>& row = s.breaks[i];
        SCOPED_TRACE(e.kind);
        ASSERT_EQ(row.size(), 8u);
        EXPECT_EQ(row[0], e.kind);
        EXPECT_EQ(std::stoll(row[1]), s.play.field + 2 * (e.frame - s.play.frame));
        EXPECT_EQ(row[3], e.before);
        EXPECT_EQ(row[4], e.after);
    }
    EXPECT_EQ(count_of(s.svg, "class=\"break-marker\""), c->breaks.size());
}

INSTANTIATE_TEST_SUITE_P(Tapes, ScanTapes,
                         ::testing::Values("jump forward", "repeat", "jump back", "reset to zero",
                                           "blank", "user bits", "all together at 25",
                                           "drop-frame minute", "drop-frame tenth minute",
                                           "recording runs on over a skip",
                                           "drop-frame flag change", "all together at 29.97"),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// User bits come with the labels: a change shows in breaks.csv with both.
TEST_F(ScanDeck, UserBitsBeforeAndAfter) {
    TapeCase c{"bits",
               25,
               "segment 01:00:00:00 40 user-bits 12:34:56:78\n"
               "segment 01:00:01:15 40 user-bits AB:CD:EF:01\n",
               {}};
    Scan s = scan(c);
    if (polls_missed(s)) s = scan(c);
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    ASSERT_EQ(s.breaks.size(), 1u) << s.report << s.run.out;
    EXPECT_EQ(s.breaks[0][0], "user-bits-change");
    EXPECT_EQ(s.breaks[0][5], "12:34:56:78");
    EXPECT_EQ(s.breaks[0][6], "AB:CD:EF:01");
}

// From a label to a label, or for some seconds: the scan plays only that stretch.
TEST_F(ScanDeck, FromToAndFor) {
    const char* tape = "segment 01:00:00:00 100\nsegment 02:00:00:00 200\n";
    {
        deckemu::ServedDeck served(deck_with(tape, 25));
        std::vector<std::string> a = args(served);
        a.insert(a.end(), {"--from", "01:00:02:00", "--to", "02:00:02:00"});
        Finished f = hosttest::run_program(VDXHOST, a, env(), 60000);
        ASSERT_EQ(f.status, 0) << f.err;
        Scan s = read_scan(served);
        EXPECT_EQ(s.play.frame, 50) << "cued to 01:00:02:00 first";
        EXPECT_NE(s.report.find("Ended: at 02:00:02:00, as asked"), std::string::npos) << s.report;
        auto frames = csv_rows(s.frames);
        ASSERT_FALSE(frames.empty());
        // There, or a frame or two on when polls were missed just then.
        EXPECT_GE(frames.back()[2], "02:00:02:00");
        EXPECT_LE(frames.back()[2], "02:00:02:03");
        ASSERT_EQ(s.breaks.size(), 1u) << s.report;
        EXPECT_EQ(s.breaks[0][0], "jump-forward");
        EXPECT_EQ(std::stoll(s.breaks[0][1]), s.play.field + 2 * (100 - 50));
    }
    {
        deckemu::ServedDeck served(deck_with(tape, 25));
        std::vector<std::string> a = args(served);
        a.insert(a.end(), {"--for", "2"});
        Finished f = hosttest::run_program(VDXHOST, a, env(), 60000);
        ASSERT_EQ(f.status, 0) << f.err;
        Scan s = read_scan(served);
        EXPECT_NE(s.report.find("Ended: after the 2 seconds asked for"), std::string::npos)
            << s.report;
        auto frames = csv_rows(s.frames);
        ASSERT_FALSE(frames.empty());
        // Two seconds are 100 fields at 25 frames a second; the deck is then told to stop.
        int64_t covered = std::stoll(frames.back()[1]) - std::stoll(frames.front()[1]) + 1;
        EXPECT_NEAR(double(covered), 100.0, 6.0);
        EXPECT_EQ(deckemu::deck_state(served.deck, timecode::now_ust()).motion,
                  deckemu::Motion::Stop);
    }
}

// On a terminal one line shows where the scan is: the label, the time elapsed
// and the breaks so far, rewritten in place.
TEST_F(ScanDeck, ProgressLineOnATerminal) {
    deckemu::ServedDeck served(deck_with("segment 01:00:00:00 25\nsegment 01:00:10:00 75\n", 25));
    hosttest::Process p = hosttest::start_program_on_terminal(VDXHOST, args(served), env());
    Finished f = hosttest::finish(p, 60000);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("\rscanning 01:00:"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("  breaks 1\033[K"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("1 break in "), std::string::npos) << f.out;
}

// Ctrl-C part way: the deck is told to stop, what was found is kept, and the
// report says where the scan stopped.
TEST_F(ScanDeck, CtrlCPartWayKeepsWhatWasFound) {
    deckemu::ServedDeck served(
        deck_with("segment 01:00:00:00 50\nsegment 02:00:00:00 1500\n", 25)); // a minute
    hosttest::Process p = hosttest::start_program(VDXHOST, args(served), env());
    // Until the pass is well past the break, two seconds of tape in.
    bool past = false;
    for (int i = 0; i < 300 && !past; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        past = count_of(hosttest::read_file(report.path + "/frames.csv"), "\n") > 200;
    }
    ASSERT_TRUE(past) << "the scan never got two seconds in";
    kill(p.pid, SIGINT);
    Finished f = hosttest::finish(p, 30000);
    EXPECT_EQ(f.status, 130) << f.err;
    Scan s = read_scan(served);
    EXPECT_NE(s.report.find("Cut short: stopped by Ctrl-C at field"), std::string::npos)
        << s.report;
    ASSERT_EQ(s.breaks.size(), 1u) << s.report;
    EXPECT_EQ(s.breaks[0][0], "jump-forward");
    EXPECT_EQ(std::stoll(s.breaks[0][1]), s.play.field + 2 * (50 - s.play.frame));
    // Told to stop: the deck rests well before the end of its tape.
    deckemu::TapeState now = deckemu::deck_state(served.deck, timecode::now_ust());
    EXPECT_EQ(now.motion, deckemu::Motion::Stop);
    EXPECT_LT(now.position, 1000);
}

} // namespace
