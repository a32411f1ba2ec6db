// Tape files: what a file describes, what the head reads at each tape frame, and
// one line naming file and line for anything wrong.
#include "tape_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace deckemu;

namespace {

TapeContents parsed(const std::string& text, int rate) {
    std::string error;
    auto tape = parse_tape_text(text, "t.tape", rate, &error);
    EXPECT_TRUE(tape) << error;
    return tape.value_or(TapeContents{});
}

std::array<uint8_t, 4> bits(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return {b0, b1, b2, b3};
}

} // namespace

TEST(TapeFile, ItemsInTapeOrderWithCommentsAndLooseSpacing) {
    TapeContents t = parsed("# a test tape\n"
                            "\n"
                            "segment 01:00:00:00 250   # ten seconds\r\n"
                            "\tblank\t50\n"
                            "segment 10:00:00:00 25 user-bits 12:34:56:78\n",
                            25);
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_EQ(t.rate, 25);
    const TapeItem &a = t.items[0], &b = t.items[1], &c = t.items[2];
    EXPECT_FALSE(a.blank);
    EXPECT_EQ(a.line, 3);
    EXPECT_EQ(a.tapeStart, 0);
    EXPECT_EQ(a.length, 250);
    EXPECT_EQ(a.startLabel, 90000); // one hour at 25
    EXPECT_FALSE(a.drop);
    EXPECT_EQ(a.userBits, bits(0, 0, 0, 0));
    EXPECT_TRUE(b.blank);
    EXPECT_EQ(b.line, 4);
    EXPECT_EQ(b.tapeStart, 250);
    EXPECT_EQ(b.length, 50);
    EXPECT_EQ(c.tapeStart, 300);
    EXPECT_EQ(c.startLabel, 900000);
    // The first pair shown is the last byte on the wire.
    EXPECT_EQ(c.userBits, bits(0x78, 0x56, 0x34, 0x12));
    EXPECT_EQ(tape_length(t), 325);
}

TEST(TapeFile, DropFrameByWordOrBySemicolon) {
    TapeContents t = parsed("segment 00:09:59:28 10 drop\n"
                            "segment 00:00:59;28 10\n"
                            "segment 00:00:59;28 10 drop user-bits ABCDEF01\n"
                            "segment 00:00:59:28 10\n",
                            30);
    ASSERT_EQ(t.items.size(), 4u);
    EXPECT_TRUE(t.items[0].drop);
    EXPECT_EQ(t.items[0].startLabel, 17980); // two frames before 00:10:00;00 = 17982
    EXPECT_TRUE(t.items[1].drop);
    EXPECT_EQ(t.items[1].startLabel, 1798); // two frames before 00:01:00;02 = 1800
    EXPECT_TRUE(t.items[2].drop);
    EXPECT_EQ(t.items[2].userBits, bits(0x01, 0xEF, 0xCD, 0xAB));
    EXPECT_FALSE(t.items[3].drop);
    EXPECT_EQ(t.items[3].startLabel, 1798);
}

TEST(TapeFile, WhatTheHeadReadsAtEachTapeFrame) {
    TapeContents t = parsed("segment 00:00:59;28 4\n"                        // tape 0-3
                            "blank 3\n"                                      // tape 4-6
                            "segment 23:59:59:28 3 user-bits 00:00:00:2A\n", // tape 7-9, wraps
                            30);
    struct Case {
        int64_t frame;
        bool onTape, hasTime;
        int64_t label;
        bool drop;
        uint8_t ub0;
    };
    const Case cases[] = {
        {-1, false, false, 0, false, 0},
        {0, true, true, 1798, true, 0},
        {1, true, true, 1799, true, 0},
        {2, true, true, 1800, true, 0}, // 00:01:00;02: the skipped labels are not frames
        {3, true, true, 1801, true, 0},
        {4, true, false, 0, false, 0},
        {6, true, false, 0, false, 0},
        {7, true, true, 2591998, false, 0x2A},
        {8, true, true, 2591999, false, 0x2A},
        {9, true, true, 0, false, 0x2A}, // midnight: 00:00:00:00 follows 23:59:59:29
        {10, false, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        TapeFrame f = tape_frame_at(t, c.frame);
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(f.onTape, c.onTape);
        EXPECT_EQ(f.hasTime, c.hasTime);
        if (!c.hasTime) continue;
        EXPECT_EQ(f.label, c.label);
        EXPECT_EQ(f.drop, c.drop);
        EXPECT_EQ(f.userBits[0], c.ub0);
    }
}

TEST(TapeFile, ErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        int rate;
        const char* error;
    };
    const Case cases[] = {
        {"segment 01:00:00:00 25\nsegmint 01:00:00:00 25\n", 25,
         "t.tape:2: unknown word 'segmint' (a line is a segment or a blank)"},
        {"segment 01:00:60:00 25\n", 25,
         "t.tape:1: bad start label '01:00:60:00' (HH:MM:SS:FF at 25 frames a second)"},
        {"segment 01:00:00:25 25\n", 25,
         "t.tape:1: bad start label '01:00:00:25' (HH:MM:SS:FF at 25 frames a second)"},
        {"segment 1:00 25\n", 25, "t.tape:1: bad start label '1:00' (HH:MM:SS:FF)"},
        {"segment +1:00:00:00 25\n", 25, "t.tape:1: bad start label '+1:00:00:00' (HH:MM:SS:FF)"},
        {"# one minute in\nsegment 00:01:00;00 25\n", 30,
         "t.tape:2: no label 00:01:00;00 in drop-frame time code (;00 and ;01 are skipped in "
         "minutes not divisible by ten)"},
        {"segment 00:01:00:01 25 drop\n", 30,
         "t.tape:1: no label 00:01:00:01 in drop-frame time code (;00 and ;01 are skipped in "
         "minutes not divisible by ten)"},
        {"segment 00:00:00:00 25 drop\n", 25,
         "t.tape:1: drop-frame time code needs 30 frames a second, the deck runs at 25"},
        {"segment 01:00:00:00 0\n", 25,
         "t.tape:1: length '0' must be a whole number of frames from 1 to 2160000"},
        {"blank -5\n", 30,
         "t.tape:1: length '-5' must be a whole number of frames from 1 to 2592000"},
        {"blank 2.5\n", 25,
         "t.tape:1: length '2.5' must be a whole number of frames from 1 to 2160000"},
        {"blank 99999999999999999999\n", 25,
         "t.tape:1: length '99999999999999999999' must be a whole number of frames from 1 to "
         "2160000"},
        {"segment 01:00:00:00\n", 25,
         "t.tape:1: a segment needs a start label and a length in frames"},
        {"blank\n", 25, "t.tape:1: a blank takes one length in frames"},
        {"blank 5 drop\n", 30, "t.tape:1: a blank takes one length in frames"},
        {"segment 01:00:00:00 25 fast\n", 25,
         "t.tape:1: unexpected 'fast' (a segment takes: LABEL LENGTH [drop] [user-bits HEX])"},
        {"segment 01:00:00:00 25 drop drop\n", 30,
         "t.tape:1: unexpected 'drop' (a segment takes: LABEL LENGTH [drop] [user-bits HEX])"},
        {"segment 01:00:00:00 25 user-bits 12:34\n", 25,
         "t.tape:1: user bits '12:34' must be 8 hex digits, as 12:34:56:78"},
        {"segment 01:00:00:00 25 user-bits\n", 25,
         "t.tape:1: user-bits needs 8 hex digits, as 12:34:56:78"},
        {"blank 2000000\nblank 160000\nblank 1\n", 25,
         "t.tape:3: the tape would be longer than 24 hours"},
        {"# nothing here\n\n", 25, "t.tape: no segment or blank in the file"},
        {"", 30, "t.tape: no segment or blank in the file"},
        {"segment \x01\x02 25\n", 25,
         "t.tape:1: bad start label '?"
         "?' (HH:MM:SS:FF)"},
    };
    for (const Case& c : cases) {
        std::string error;
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse_tape_text(c.text, "t.tape", c.rate, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(TapeFile, TwentyFourHoursExactlyIsATape) {
    TapeContents t = parsed("blank 2000000\nsegment 00:00:00:00 160000\n", 25);
    EXPECT_EQ(tape_length(t), 2160000);
}

class TapeFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tape_file_test.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        for (const char* f : {"/good", "/big", "/fifo"}) ::unlink((dir + f).c_str());
        ::rmdir(dir.c_str());
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir + name) << text;
    }
    std::string dir;
};

TEST_F(TapeFileOnDisk, ReadsARegularFile) {
    write("/good", "segment 01:00:00:00 25\n");
    std::string error;
    auto t = read_tape_file(dir + "/good", 25, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(tape_length(*t), 25);
    // An error in the file names the file by the path given.
    write("/good", "blank 0\n");
    EXPECT_FALSE(read_tape_file(dir + "/good", 25, &error));
    EXPECT_EQ(error,
              dir + "/good:1: length '0' must be a whole number of frames from 1 to 2160000");
}

TEST_F(TapeFileOnDisk, RefusesWhatIsNotATapeFile) {
    std::string error;
    EXPECT_FALSE(read_tape_file(dir, 25, &error));
    EXPECT_EQ(error, dir + ": not a regular file");
    // A pipe with no writer: refused at once, not waited on.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(read_tape_file(dir + "/fifo", 25, &error));
    EXPECT_EQ(error, dir + "/fifo: not a regular file");
    EXPECT_FALSE(read_tape_file(dir + "/missing", 25, &error));
    EXPECT_EQ(error, dir + "/missing: cannot read: No such file or directory");
    write("/big", std::string(kTapeFileMaxBytes, '#') + "\nblank 1\n");
    EXPECT_FALSE(read_tape_file(dir + "/big", 25, &error));
    EXPECT_EQ(error, dir + "/big: too large for a tape file (over 1024 KiB)");
}
