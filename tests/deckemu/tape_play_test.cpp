// A deck playing a described tape (--tape): time sense follows the segments
// (label, drop-frame flag, user bits), blank tape answers with no time data,
// cue-up finds labels on the tape, and the end of the tape stops the deck with
// EOT. The expected replies are written out from the tape's own description.
#include "deck_fixture.h"
#include "video_clock.h"
#include "program_runner.h"
#include "tape_file.h"

#include <cstdio>
#include <csignal>
#include <fstream>

using linetest::Bytes;
using linetest::framed;
using programtest::Program;

namespace {

// 29.97: 50 frames from 01:00:00:00 with user bits, 10 blank, then drop-frame
// across a minute with other user bits.
const char* const kTape = "segment 01:00:00:00 50 user-bits 12:34:56:78\n"
                          "blank 10\n"
                          "segment 00:00:59;28 10 drop user-bits 00:00:00:01\n";

deckemu::DeckConfig tape_deck(const char* text, int rate, int64_t startFrame = 0,
                              bool freeRun = true) {
    deckemu::DeckConfig c;
    c.rate = rate;
    c.freeRun = freeRun;
    c.startFrame = startFrame;
    std::string error;
    c.tapeFile = deckemu::parse_tape_text(text, "test", rate, &error);
    EXPECT_TRUE(c.tapeFile) << error;
    return c;
}

struct HeadCase {
    int64_t frame;  // where the head rests
    Bytes time;     // 61 0C 03
    Bytes withBits; // 61 0C 11
    Bytes bits;     // 61 0C 10
};

TEST(TapePlay, TimeSenseReadsWhatIsRecordedUnderTheHead) {
    const Bytes none = {0x70, 0x0D};
    const HeadCase cases[] = {
        {0,
         {0x74, 0x04, 0x00, 0x00, 0x00, 0x01},
         {0x78, 0x04, 0x00, 0x00, 0x00, 0x01, 0x78, 0x56, 0x34, 0x12},
         {0x74, 0x05, 0x78, 0x56, 0x34, 0x12}},
        {49,
         {0x74, 0x04, 0x19, 0x01, 0x00, 0x01},
         {0x78, 0x04, 0x19, 0x01, 0x00, 0x01, 0x78, 0x56, 0x34, 0x12},
         {0x74, 0x05, 0x78, 0x56, 0x34, 0x12}},
        {50, none, none, none},
        {59, none, none, none},
        // 00:00:59;28, drop-frame flag in the frames byte.
        {60,
         {0x74, 0x04, 0x68, 0x59, 0x00, 0x00},
         {0x78, 0x04, 0x68, 0x59, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
         {0x74, 0x05, 0x01, 0x00, 0x00, 0x00}},
        // Two frames on: 00:01:00;02, ;00 and ;01 skipped.
        {62,
         {0x74, 0x04, 0x42, 0x00, 0x01, 0x00},
         {0x78, 0x04, 0x42, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00},
         {0x74, 0x05, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.frame);
        OpenDeck d(tape_deck(kTape, 30, c.frame));
        EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x03})), hex(framed(c.time)));
        EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x11})), hex(framed(c.withBits)));
        EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x10})), hex(framed(c.bits)));
        // Timer 2 counts the tape from its head, blank or not.
        Bytes timer2 = d.transact({0x61, 0x0C, 0x08});
        ASSERT_EQ(timer2.size(), 7u);
        EXPECT_EQ(timer2[2] & 0x3F, (c.frame % 30) / 10 * 16 + c.frame % 10);
    }
}

struct CueCase {
    const char* label;
    Bytes data;     // cue-up data, frames first
    int64_t target; // tape frame
};

TEST(TapePlay, CueUpGoesWhereTheLabelIsRecorded) {
    // 00:00:10:00 is recorded twice: the first place in tape order counts.
    const char* tape = "segment 00:00:10:00 25\n"
                       "blank 5\n"
                       "segment 01:00:00:00 25\n"
                       "segment 00:00:09:20 25\n";
    const CueCase cases[] = {
        {"first frame", {0x00, 0x10, 0x00, 0x00}, 0},
        {"on the second segment", {0x10, 0x00, 0x00, 0x01}, 40},
        {"recorded twice", {0x05, 0x10, 0x00, 0x00}, 5},
        {"only on the last segment", {0x20, 0x09, 0x00, 0x00}, 55},
        {"nearest: just past the second segment", {0x05, 0x01, 0x00, 0x01}, 54},
        {"nearest: before the last segment begins", {0x00, 0x08, 0x00, 0x00}, 55},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.label);
        OpenDeck d(tape_deck(tape, 25, 30));
        Bytes cue = {0x24, 0x31, c.data[0], c.data[1], c.data[2], c.data[3]};
        EXPECT_EQ(hex(d.transact(cue)), hex(framed({0x10, 0x01})));
        // Wherever it goes, a cue is over within a few seconds.
        int64_t later = linetest::ust_now() + 5'000'000'000;
        deckemu::TapeState t = deckemu::deck_state(d.deck(), later);
        EXPECT_TRUE(t.cueComplete);
        EXPECT_EQ(t.position, c.target);
    }
}

TEST(TapePlay, TheEndOfTheTapeStopsTheDeckWithEot) {
    OpenDeck d(tape_deck("segment 10:00:00:00 20\n", 25, 0, false));
    int64_t now = linetest::ust_now();
    deckemu::StatusBytes before = deckemu::deck_status(d.deck(), now);
    EXPECT_EQ(before[8] & 0x10, 0);
    EXPECT_EQ(hex(d.transact({0x20, 0x01})), hex(framed({0x10, 0x01})));
    // 20 frames at 25 take 0.8 s; two seconds on the deck rests at the last one.
    int64_t later = now + 2'000'000'000;
    deckemu::TapeState t = deckemu::deck_state(d.deck(), later);
    EXPECT_EQ(t.motion, deckemu::Motion::Stop);
    EXPECT_EQ(t.position, 19);
    deckemu::StatusBytes s = deckemu::deck_status(d.deck(), later);
    EXPECT_EQ(s[1] & 0x21, 0x20) << "stop, not play";
    EXPECT_EQ(s[8] & 0x10, 0x10) << "EOT";
    // Rewound from there, the deck leaves the end: no EOT.
    EXPECT_EQ(hex(d.transact({0x20, 0x20})), hex(framed({0x10, 0x01})));
    EXPECT_EQ(deckemu::deck_status(d.deck(), linetest::ust_now() + 2'000'000'000)[8] & 0x10, 0);
}

// Fast forward winds over blank tape and segments alike, and stops at the end.
TEST(TapePlay, WindMovesOverTheWholeTape) {
    OpenDeck d(tape_deck(kTape, 30, 0));
    EXPECT_EQ(hex(d.transact({0x20, 0x10})), hex(framed({0x10, 0x01})));
    deckemu::TapeState t = deckemu::deck_state(d.deck(), linetest::ust_now() + 2'000'000'000);
    EXPECT_EQ(t.position, 69);
    EXPECT_EQ(t.motion, deckemu::Motion::Stop);
}

std::string write_tape(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(TapePlay, ProgramReadsTheTapeFile) {
    std::string good = write_tape("deckemu_good.tape", kTape);
    Program p({"--tape", good, "--start", "00:00:59:28"});
    std::string path = Program::line(p.out, 5000);
    int fd = linetest::open_line(path);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(hex(linetest::transact(fd, {0x61, 0x0C, 0x03})),
              hex(framed({0x74, 0x04, 0x68, 0x59, 0x00, 0x00})));
    close(fd);
    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(5000), 0);

    struct Bad {
        std::string text;
        std::string message;
    };
    const Bad bad[] = {
        {"segment 01:00:00:00 50\nsegment 00:01:00;00 10 drop\n",
         "deckemu_bad.tape:2: no label 00:01:00;00 in drop-frame time code"},
        {"# nothing\n", "deckemu_bad.tape: no segment or blank in the file"},
    };
    for (const Bad& b : bad) {
        std::string file = write_tape("deckemu_bad.tape", b.text);
        Program q({"--tape", file});
        EXPECT_EQ(q.wait_exit(5000), 2) << b.message;
        std::string err = Program::rest(q.err, 2000);
        EXPECT_NE(err.find(b.message), std::string::npos) << err;
        EXPECT_EQ(Program::rest(q.out, 100), "");
        std::remove(file.c_str());
    }
    Program missing({"--tape", testing::TempDir() + "no-such.tape"});
    EXPECT_EQ(missing.wait_exit(5000), 2);
    EXPECT_NE(Program::rest(missing.err, 2000).find("no-such.tape: cannot read"),
              std::string::npos);
    std::remove(good.c_str());
}

} // namespace
