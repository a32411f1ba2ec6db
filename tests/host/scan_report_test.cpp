// What a scan writes: frames.csv rows as watch --log writes them, breaks.csv and
// report.txt for tapes with breaks of every kind, and a timeline.svg that parses
// as XML with one marker per break.
#include "scan_report.h"
#include "scan_svg.h"
#include "scan_tapes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace vdxhost;
using scantest::play;

namespace {

// Every kind of break at 25, at tape frames 25, 25, 50, 60, 85, 110 and 135.
const char* const kTape25 = "segment 01:00:00:00 25\n"
                            "segment 01:00:05:00 25 user-bits 11:22:33:44\n"
                            "blank 10\n"
                            "segment 00:00:00:00 25\n"
                            "segment 00:00:00:00 25\n"
                            "segment 00:00:00:10 25\n"
                            "segment 23:59:59:20 10\n";

// At 29.97 drop-frame, recordings starting a few frames before a minute and
// before a tenth minute, with breaks at tape frames 20, 40 and 60.
const char* const kTape2997 = "segment 00:00:59;20 20 drop\n"
                              "segment 00:10:00;00 20 drop\n"
                              "segment 00:09:59;25 20 drop\n"
                              "segment 03:00:00:00 20\n";

// Splits text at each newline. Empty lines in the middle are kept as "", and a final newline adds
// no empty last line, so a report ending in "\n" matches the lists below without a trailing "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

} // namespace

// The timecode column comes from the frame count and the rate. 90000 frames at 25 fps is 3600 s,
// so 01:00:00:00; 1800 at 30 drop-frame is 00:01:00;02, because minute 1 skips ;00 and ;01. A
// default observation's mode prints as play and mode 7 as record. Without time data the timecode
// and frames columns are empty, while ust, field and mode stay.
TEST(ScanReport, FramesRowsAsWatchLogsThem) {
    EXPECT_EQ(frames_csv_header(), "ust,field,timecode,frames,mode\n");
    FieldObservation o;
    o.ust = 123456789;
    o.field = 1000;
    o.frames = 90000;
    EXPECT_EQ(frames_csv_row(o, 25), "123456789,1000,01:00:00:00,90000,play\n");
    o.frames = 1800;
    o.drop = true;
    o.mode = 7;
    EXPECT_EQ(frames_csv_row(o, 30), "123456789,1000,00:01:00;02,1800,record\n");
    o.hasTime = false;
    EXPECT_EQ(frames_csv_row(o, 30), "123456789,1000,,,record\n");
}

TEST(ScanReport, BreaksCsvAtTwentyFive) {
    // play numbers fields from 1000, two per frame, so tape frame 25 is field 1050 and 25 frames
    // at 25 fps is tape_time 1.000. Blank tape has no label or user bits, so those columns are
    // empty on the blank rows. A jump that also brings new user bits gives two rows at one field.
    ScanFindings found = find_breaks(play(kTape25, 25), 25);
    EXPECT_EQ(breaks_csv(found),
              "kind,field,tape_time,label_before,label_after,user_bits_before,user_bits_after,"
              "since_field\n"
              "jump-forward,1050,1.000,01:00:00:24,01:00:05:00,00:00:00:00,11:22:33:44,1050\n"
              "user-bits-change,1050,1.000,01:00:00:24,01:00:05:00,00:00:00:00,11:22:33:44,1050\n"
              "blank-start,1100,2.000,01:00:05:24,,11:22:33:44,,1100\n"
              "blank-end,1120,2.400,,00:00:00:00,,00:00:00:00,1120\n"
              "reset-to-zero,1170,3.400,00:00:00:24,00:00:00:00,00:00:00:00,00:00:00:00,1170\n"
              "repeat,1220,4.400,00:00:00:24,00:00:00:10,00:00:00:00,00:00:00:00,1220\n"
              "jump-back,1270,5.400,00:00:01:09,23:59:59:20,00:00:00:00,00:00:00:00,1270\n");
}

// Labels are traced from each segment's start. 00:00:59;20 runs ;20 to ;29, then minute 1 begins
// at ;02, so its 20th frame is 00:01:00;11. The segment from 00:09:59;25 crosses a tenth minute,
// which keeps ;00, so it ends at 00:10:00;14.
TEST(ScanReport, BreaksCsvAtDropFrame) {
    ScanFindings found = find_breaks(play(kTape2997, 30), 30);
    // 40 fields at 59.94 a second: 0.667 s.
    EXPECT_EQ(breaks_csv(found),
              "kind,field,tape_time,label_before,label_after,user_bits_before,user_bits_after,"
              "since_field\n"
              "jump-forward,1040,0.667,00:01:00;11,00:10:00;00,00:00:00:00,00:00:00:00,1040\n"
              "jump-back,1080,1.335,00:10:00;19,00:09:59;25,00:00:00:00,00:00:00:00,1080\n"
              "drop-frame-change,1120,2.002,00:10:00;14,03:00:00:00,00:00:00:00,00:00:00:00,"
              "1120\n");
}

// 145 frames (25+25+10+25+25+25+10) at 25 fps give 5.80 s and fields 1000 to 1289. A jump is
// measured from the label that would have come next. After 01:00:00:24 that is 01:00:01:00, and
// 01:00:05:00 lies 100 frames on. After 00:00:01:09 it is 00:00:01:10, and 23:59:59:20 lies 40
// frames back the short way round midnight, not almost a day forward.
TEST(ScanReport, ReportInWords) {
    ScanFindings found = find_breaks(play(kTape25, 25), 25);
    std::string text = report_text(found, {false, "the end of the tape", {}});
    const std::vector<std::string> expected = {
        "Timecode report",
        "",
        "Tape scanned: 0:00:05.80 (145 frames at 25 fps), fields 1000 to 1289",
        "Ended: the end of the tape",
        "",
        "Segments (7):",
        "   1  0:00:00.00 to 0:00:01.00  01:00:00:00 to 01:00:00:24, 25 fps, user bits 00:00:00:00",
        "   2  0:00:01.00 to 0:00:02.00  01:00:05:00 to 01:00:05:24, 25 fps, user bits 11:22:33:44",
        "   3  0:00:02.00 to 0:00:02.40  blank tape (no time data)",
        "   4  0:00:02.40 to 0:00:03.40  00:00:00:00 to 00:00:00:24, 25 fps, user bits 00:00:00:00",
        "   5  0:00:03.40 to 0:00:04.40  00:00:00:00 to 00:00:00:24, 25 fps, user bits 00:00:00:00",
        "   6  0:00:04.40 to 0:00:05.40  00:00:00:10 to 00:00:01:09, 25 fps, user bits 00:00:00:00",
        "   7  0:00:05.40 to 0:00:05.80  23:59:59:20 to 00:00:00:04, 25 fps, user bits 00:00:00:00",
        "",
        "Breaks (7):",
        "   1  0:00:01.00  field 1050  the label jumps forward 100 frames (4.00 s): 01:00:00:24, "
        "then 01:00:05:00",
        "   2  0:00:01.00  field 1050  the user bits change from 00:00:00:00 to 11:22:33:44 at "
        "01:00:05:00",
        "   3  0:00:02.00  field 1100  the time code stops (blank tape) after 01:00:05:24",
        "   4  0:00:02.40  field 1120  the time code starts again at 00:00:00:00",
        "   5  0:00:03.40  field 1170  the label starts again from zero: 00:00:00:24, then "
        "00:00:00:00",
        "   6  0:00:04.40  field 1220  the label jumps back 15 frames (0.60 s) and repeats labels "
        "already on this stretch: 00:00:00:24, then 00:00:00:10",
        "   7  0:00:05.40  field 1270  the label jumps back 40 frames (1.60 s): 00:00:01:09, then "
        "23:59:59:20",
    };
    // Comparing line lists shows exactly which line differs when one does.
    EXPECT_EQ(lines_of(text), expected);
}

// 80 frames at 29.97 fps is 2.669 s, shown as 0:00:02.67. The quiet tape runs through a tenth
// minute, where drop-frame skips no labels, and must report no break.
TEST(ScanReport, DropFrameChangeAndNoBreakInWords) {
    ScanFindings found = find_breaks(play(kTape2997, 30), 30);
    std::string text = report_text(found, {});
    EXPECT_NE(text.find("Tape scanned: 0:00:02.67 (80 frames at 29.97 fps), fields 1000 to 1159\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   1  0:00:00.00 to 0:00:00.67  00:00:59;20 to 00:01:00;11, 29.97 fps "
                        "drop-frame, user bits 00:00:00:00\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   3  0:00:02.00  field 1120  the drop-frame flag changes: 00:10:00;14 "
                        "drop-frame, then 03:00:00:00 non-drop\n"),
              std::string::npos)
        << text;
    std::string quiet = report_text(find_breaks(play("segment 00:09:59;20 40 drop\n", 30), 30), {});
    EXPECT_NE(quiet.find("Breaks (0):\n  none: the time code runs on without a break\n"),
              std::string::npos)
        << quiet;
}

TEST(ScanReport, CutShortSaysWhereAndWhy) {
    auto fields = play("segment 01:00:00:00 50\nsegment 01:00:10:00 50\n", 25);
    fields.resize(150); // Ctrl-C in frame 74
    // Keeping fields 1000 to 1149 leaves 75 whole frames, 3.00 s. Field 1149 lies 149 fields of 20
    // ms in, 2.98 s, and carries frame 74's label 01:00:10:24, the 25th of the second segment.
    ScanFindings found = find_breaks(fields, 25);
    std::string text = report_text(found, {true, "stopped by Ctrl-C", {}});
    EXPECT_NE(text.find("Tape scanned: 0:00:03.00 (75 frames at 25 fps), fields 1000 to 1149\n"
                        "Cut short: stopped by Ctrl-C at field 1149, 0:00:02.98 into the scan "
                        "(last label 01:00:10:24). The tape after that point was not read.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Breaks (1):\n   1  0:00:02.00  field 1100  the label jumps forward"),
              std::string::npos)
        << text;
    // Cut short before the deck reported a single field at play.
    std::string nothing =
        report_text(find_breaks({}, 25), {true, "the deck stopped answering", {}});
    // With no observation there is no field or label to name, so the cut-short line gives only the
    // reason.
    EXPECT_NE(nothing.find("Nothing was read"), std::string::npos) << nothing;
    EXPECT_NE(nothing.find("Cut short: the deck stopped answering. The tape after that point was "
                           "not read.\n"),
              std::string::npos)
        << nothing;
}

TEST(ScanReport, MissedPollsSaid) {
    // Fields 1090 to 1106 are dropped around the break at field 1100, frame 50. The last kept
    // field before the gap, 1089, is frame 44 with 01:00:01:19, and the first after it, 1107, is
    // frame 53 with 01:00:10:03. So the report can only say the break came at some field from
    // 1090.
    auto all = play("segment 01:00:00:00 50\nsegment 01:00:10:00 50\n", 25);
    std::vector<FieldObservation> some;
    for (const FieldObservation& o : all)
        if (o.field < 1090 || o.field > 1106) some.push_back(o);
    std::string text = report_text(find_breaks(some, 25), {});
    EXPECT_NE(text.find("01:00:01:19, then 01:00:10:03 (polls were missed: it may have come at any "
                        "field from 1090)\n"),
              std::string::npos)
        << text;
}

// The picture, parsed by python3's XML reader: well-formed, an svg root, one
// marker per break, a line per recorded stretch and a shaded area per blank one.
class ScanPicture : public ::testing::Test {
  protected:
    // Writes the picture to a fresh temporary file and runs a python3 one-liner that parses it. It
    // prints the root tag and, for each of break-marker, label and blank, how many elements have
    // that word in their class attribute. Standard error is merged in, so a parse failure prints a
    // traceback that matches no expected line, as the early-return strings also never do.
    std::string parse(const std::string& svg) {
        std::string python = PYTHON3;
        if (python.empty()) return "no python3";
        char path[] = "/tmp/scan_picture_test.XXXXXX";
        // The descriptor is closed at once because the content is written through an ofstream
        // opened on the same path.
        int fd = mkstemp(path);
        if (fd < 0) return "no temporary file";
        ::close(fd);
        std::ofstream(path) << svg;
        std::string cmd = python +
                          " -c '"
                          "import sys, xml.etree.ElementTree as E\n"
                          "r = E.parse(sys.argv[1]).getroot()\n"
                          "n = lambda c: sum(c in (e.get(\"class\") or \"\").split() "
                          "for e in r.iter())\n"
                          "print(r.tag, n(\"break-marker\"), n(\"label\"), n(\"blank\"))"
                          "' " +
                          path + " 2>&1";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        ::unlink(path);
        return out;
    }
    void SetUp() override {
        // PYTHON3 is empty when python3 was not found, and every case here needs it.
        if (std::string(PYTHON3).empty()) GTEST_SKIP() << "python3 is not installed";
    }
};

TEST_F(ScanPicture, OneMarkerPerBreak) {
    // ElementTree names a namespaced element {namespace}tag, so this is the first printed word for
    // an svg root in the SVG namespace.
    const std::string svg = "{http://www.w3.org/2000/svg}svg";
    struct Case {
        const char* tape;
        int rate;
        const char* counts; // markers, label lines, blank areas
    };
    // kTape25 has 7 breaks, 6 recorded stretches with one drawn as two lines, and one blank.
    // kTape2997 has 3 breaks and 4 stretches. One drop-frame segment gives a single line and no
    // marker, and a blank-only tape gives only a shaded area.
    const Case cases[] = {
        {kTape25, 25, " 7 7 1\n"}, // the last stretch crosses midnight: two lines
        {kTape2997, 30, " 3 4 0\n"},
        {"segment 00:09:59;20 40 drop\n", 30, " 0 1 0\n"},
        {"blank 20\n", 25, " 0 0 1\n"},
    };
    for (const Case& c : cases) {
        ScanFindings found = find_breaks(play(c.tape, c.rate), c.rate);
        EXPECT_EQ(parse(timeline_svg(found, {})), svg + c.counts) << c.tape;
    }
    // Nothing read, and a reason holding characters XML must escape.
    EXPECT_EQ(parse(timeline_svg(find_breaks({}, 25), {true, "<Ctrl-C> & \"quit\"", {}})),
              svg + " 0 0 0\n");
}

TEST(ScanReport, FilesWrittenIntoTheFolder) {
    char tmpl[] = "/tmp/scan_files_test.XXXXXX";
    // The report folder below the new temporary folder does not exist yet, so write_scan_files has
    // to make it.
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = std::string(tmpl) + "/report";
    ScanFindings found = find_breaks(play(kTape25, 25), 25);
    std::string error;
    ASSERT_TRUE(write_scan_files(dir, found, {}, &error)) << error;
    // Each file is removed after it is read, so the rmdir calls find empty folders.
    for (const char* f : {"/breaks.csv", "/report.txt", "/timeline.svg"}) {
        std::ifstream in(dir + f);
        std::stringstream s;
        s << in.rdbuf();
        EXPECT_FALSE(s.str().empty()) << f;
        ::unlink((dir + f).c_str());
    }
    ::rmdir(dir.c_str());
    // A folder that cannot be made: one line naming it.
    std::string blocked = std::string(tmpl) + "/file";
    // A regular file where a folder is needed makes creating blocked/report fail with ENOTDIR,
    // whose message ends the expected error.
    std::ofstream(blocked) << "x";
    EXPECT_FALSE(write_scan_files(blocked + "/report", found, {}, &error));
    EXPECT_EQ(error, "cannot make " + blocked + "/report: Not a directory");
    ::unlink(blocked.c_str());
    ::rmdir(tmpl);
}

// Jumps of a minute or more are given in hours, minutes and seconds.
TEST(ScanReport, LongJumpsInWords) {
    // The first segment's last label is 00:59:30;29, and the next label comes 18852 frames later.
    // 18852 frames at 29.97 fps is 629.03 s, shown as 0:10:29.03, so the duration uses 29.97 and
    // not 30.
    ScanFindings found =
        find_breaks(play("segment 00:59:30;00 30 drop\nsegment 01:10:00;00 30 drop\n", 30), 30);
    ASSERT_EQ(found.breaks.size(), 1u);
    // Running on, frame 30 would carry 00:59:31;00, count 5 * 17982 + 1800 + 8 * 1798
    // + 31 * 30 - 2 = 107022; 01:10:00;00 is 107892 + 17982 = 125874.
    EXPECT_EQ(break_words(found.breaks[0], 30),
              "the label jumps forward 18852 frames (0:10:29.03): 00:59:30;29, then 01:10:00;00");
}
