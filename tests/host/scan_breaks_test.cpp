// Breaks found in passes over tapes with each kind of break, alone and together,
// at 25 and 29.97 drop-frame; none where the tape runs on, however the fields
// were seen.
#include "scan_tapes.h"
#include "session.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace vdxhost;
using scantest::label;
using scantest::play;

namespace {

struct Expected {
    const char* kind;
    int64_t frame; // tape frame at which the break shows, from the head
    const char* before;
    const char* after;
};

struct TapeCase {
    const char* name;
    int rate;
    const char* tape;
    std::vector<Expected> breaks;
};

void PrintTo(const TapeCase& c, std::ostream* os) {
    *os << c.name;
}

const TapeCase kTapes[] = {
    {"continuous at 25", 25, "segment 00:59:59:00 100\n", {}},
    {"midnight at 25", 25, "segment 23:59:59:20 20\n", {}},
    {"a recording that runs on is no break",
     25,
     "segment 01:00:00:00 50\nsegment 01:00:02:00 50\n",
     {}},
    {"jump forward",
     25,
     "segment 01:00:00:00 50\nsegment 01:00:10:00 50\n",
     {{"jump-forward", 50, "01:00:01:24", "01:00:10:00"}}},
    {"one frame forward",
     25,
     "segment 01:00:00:00 50\nsegment 01:00:02:01 50\n",
     {{"jump-forward", 50, "01:00:01:24", "01:00:02:01"}}},
    {"repeat",
     25,
     "segment 01:00:00:00 50\nsegment 01:00:01:00 50\n",
     {{"repeat", 50, "01:00:01:24", "01:00:01:00"}}},
    {"frozen label",
     25,
     "segment 01:00:00:00 50\nsegment 01:00:01:24 50\n",
     {{"repeat", 50, "01:00:01:24", "01:00:01:24"}}},
    {"jump back",
     25,
     "segment 01:00:00:00 50\nsegment 00:30:00:00 50\n",
     {{"jump-back", 50, "01:00:01:24", "00:30:00:00"}}},
    {"reset to zero",
     25,
     "segment 01:00:00:00 50\nsegment 00:00:00:00 50\n",
     {{"reset-to-zero", 50, "01:00:01:24", "00:00:00:00"}}},
    {"blank",
     25,
     "segment 01:00:00:00 50\nblank 30\nsegment 01:00:03:05 20\n",
     {{"blank-start", 50, "01:00:01:24", ""}, {"blank-end", 80, "", "01:00:03:05"}}},
    {"starts and ends blank",
     25,
     "blank 10\nsegment 10:00:00:00 20\nblank 10\n",
     {{"blank-end", 10, "", "10:00:00:00"}, {"blank-start", 30, "10:00:00:19", ""}}},
    {"user bits",
     25,
     "segment 01:00:00:00 50 user-bits 00:00:00:01\nsegment 01:00:02:00 50 user-bits 00:00:00:02\n",
     {{"user-bits-change", 50, "01:00:01:24", "01:00:02:00"}}},
    {"all together at 25",
     25,
     "segment 01:00:00:00 25\n"
     "segment 01:00:05:00 25 user-bits 11:22:33:44\n" // jump and user bits at once
     "blank 10\n"
     "segment 00:00:00:00 25\n"  // after blank: its end only
     "segment 00:00:00:00 25\n"  // reset to zero
     "segment 00:00:00:10 25\n"  // repeat
     "segment 23:59:59:20 10\n", // jump forward round midnight
     {{"jump-forward", 25, "01:00:00:24", "01:00:05:00"},
      {"user-bits-change", 25, "01:00:00:24", "01:00:05:00"},
      {"blank-start", 50, "01:00:05:24", ""},
      {"blank-end", 60, "", "00:00:00:00"},
      {"reset-to-zero", 85, "00:00:00:24", "00:00:00:00"},
      {"repeat", 110, "00:00:00:24", "00:00:00:10"},
      {"jump-back", 135, "00:00:01:09", "23:59:59:20"}}}, // the nearer way round
    // 29.97 drop-frame: labels ;00 and ;01 are skipped in minutes not divisible by ten.
    {"drop-frame minute", 30, "segment 00:00:59;25 20 drop\n", {}},
    {"drop-frame tenth minute", 30, "segment 00:09:59;25 20 drop\n", {}},
    {"drop-frame hour", 30, "segment 00:59:59;28 10 drop\n", {}},
    {"drop-frame midnight", 30, "segment 23:59:59;28 10 drop\n", {}},
    {"non-drop minute at 30", 30, "segment 00:00:59:28 10\n", {}},
    {"recording runs on over a skip",
     30,
     "segment 00:00:59;27 3 drop\nsegment 00:01:00;02 10 drop\n",
     {}},
    {"one frame forward at a skip",
     30,
     "segment 00:00:59;27 3 drop\nsegment 00:01:00;03 10 drop\n",
     {{"jump-forward", 3, "00:00:59;29", "00:01:00;03"}}},
    {"one frame back at a skip",
     30,
     "segment 00:00:59;27 3 drop\nsegment 00:00:59;29 10 drop\n",
     {{"repeat", 3, "00:00:59;29", "00:00:59;29"}}},
    {"drop-frame flag change",
     30,
     "segment 01:00:00:00 30\nsegment 01:00:01;00 30 drop\n",
     {{"drop-frame-change", 30, "01:00:00:29", "01:00:01;00"}}},
    {"all together at 29.97",
     30,
     "segment 00:00:59;20 20 drop\n" // across a minute
     "segment 00:10:00;00 20 drop\n" // jump forward
     "segment 00:09:59;25 20 drop\n" // back, then across a tenth minute
     "blank 15\n"
     "segment 00:00:00;00 20 drop user-bits 00:00:00:07\n"
     "segment 00:00:00;20 20 drop\n" // user bits only: labels run on
     "segment 00:00:00;00 20 drop\n" // reset to zero
     "segment 00:00:01:10 20\n",     // non-drop from here
     {{"jump-forward", 20, "00:01:00;11", "00:10:00;00"},
      {"jump-back", 40, "00:10:00;19", "00:09:59;25"},
      {"blank-start", 60, "00:10:00;14", ""},
      {"blank-end", 75, "", "00:00:00;00"},
      {"user-bits-change", 95, "00:00:00;19", "00:00:00;20"},
      {"reset-to-zero", 115, "00:00:01;09", "00:00:00;00"},
      {"drop-frame-change", 135, "00:00:00;19", "00:00:01:10"}}},
};

class TapeBreaks : public ::testing::TestWithParam<TapeCase> {};

void expect_breaks(const ScanFindings& found, const TapeCase& c, int64_t firstField) {
    ASSERT_EQ(found.breaks.size(), c.breaks.size());
    for (size_t i = 0; i < c.breaks.size(); ++i) {
        const Break& b = found.breaks[i];
        const Expected& e = c.breaks[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(break_kind_name(b.kind), e.kind);
        EXPECT_EQ(b.field, firstField + 2 * e.frame);
        EXPECT_EQ(b.sinceField, b.field);
        EXPECT_EQ(b.tapeFields, 2 * e.frame);
        EXPECT_EQ(label(b.before, c.rate), e.before);
        EXPECT_EQ(label(b.after, c.rate), e.after);
    }
}

TEST_P(TapeBreaks, EveryBreakAtItsFieldAndNoOther) {
    const TapeCase& c = GetParam();
    ScanFindings found = find_breaks(play(c.tape, c.rate), c.rate);
    EXPECT_EQ(found.framePhase, 0);
    EXPECT_EQ(found.firstField, 1000);
    expect_breaks(found, c, 1000);
}

// A deck whose frames start on odd fields.
TEST_P(TapeBreaks, FramesStartingOnOddFields) {
    const TapeCase& c = GetParam();
    ScanFindings found = find_breaks(play(c.tape, c.rate, 1001), c.rate);
    EXPECT_EQ(found.framePhase, 1);
    expect_breaks(found, c, 1001);
}

// The plug-in reports a running tape on even fields only, each twice.
TEST_P(TapeBreaks, EachFrameReportedTwiceOnItsEvenField) {
    const TapeCase& c = GetParam();
    auto fields = play(c.tape, c.rate);
    for (FieldObservation& o : fields) o.field &= ~int64_t{1};
    expect_breaks(find_breaks(fields, c.rate), c, 1000);
}

INSTANTIATE_TEST_SUITE_P(Tapes, TapeBreaks, ::testing::ValuesIn(kTapes), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// Polls missed on a loaded machine: a gap of fields over which the label moved
// by the frames that passed is no break.
TEST(ScanBreaks, MissedFieldsAreNoBreak) {
    for (int rate : {25, 30}) {
        const char* tape = rate == 25 ? "segment 23:59:58:00 100\n"
                                      : "segment 00:00:58;00 200 drop\n"; // over a skip
        auto all = play(tape, rate);
        for (size_t step : {2, 3, 5, 7, 61}) {
            std::vector<FieldObservation> some;
            for (size_t i = 0; i < all.size(); i += step) some.push_back(all[i]);
            ScanFindings found = find_breaks(some, rate);
            EXPECT_TRUE(found.breaks.empty()) << rate << " every " << step << "th field";
            ASSERT_EQ(found.spans.size(), 1u);
            EXPECT_EQ(found.spans[0].last.field, some.back().field);
        }
    }
}

// A break inside missed fields shows at the first field seen after it, and says
// since which field it may have been.
TEST(ScanBreaks, BreakInsideMissedFields) {
    auto all = play("segment 01:00:00:00 50\nsegment 01:00:10:00 50\n", 25);
    // Fields 1000 + 90 .. 1000 + 106 missed: the last seen is frame 44's second field.
    std::vector<FieldObservation> some;
    for (const FieldObservation& o : all)
        if (o.field < 1090 || o.field > 1106) some.push_back(o);
    ScanFindings found = find_breaks(some, 25);
    ASSERT_EQ(found.breaks.size(), 1u);
    const Break& b = found.breaks[0];
    EXPECT_EQ(b.kind, BreakKind::JumpForward);
    EXPECT_EQ(b.field, 1107);
    EXPECT_EQ(b.sinceField, 1090);
    EXPECT_EQ(label(b.before, 25), "01:00:01:19");
    EXPECT_EQ(label(b.after, 25), "01:00:10:03");
    // Frame 53 carries 01:00:10:03; running on from frame 44 would have given 01:00:02:03.
    EXPECT_EQ(b.jump, 200);
}

// A new recording from 00:00:00:00 seen only a few frames in is still a reset.
TEST(ScanBreaks, ResetSeenLate) {
    auto all = play("segment 01:00:00:00 50\nsegment 00:00:00:00 50\n", 25);
    std::vector<FieldObservation> some;
    for (const FieldObservation& o : all)
        if (o.field < 1098 || o.field >= 1104) some.push_back(o); // frames 49-51 missed
    ScanFindings found = find_breaks(some, 25);
    ASSERT_EQ(found.breaks.size(), 1u);
    EXPECT_EQ(found.breaks[0].kind, BreakKind::ResetToZero);
    EXPECT_EQ(label(found.breaks[0].after, 25), "00:00:00:02");
}

// The deck stopped or still for a while: no break across the pause, and the
// fields it spent there are not part of the pass.
TEST(ScanBreaks, PauseIsNoBreak) {
    auto fields = play("segment 01:00:00:00 100\n", 25);
    for (size_t i = 60; i < 90; ++i) {
        fields[i].mode = kModeStill;
        fields[i].frames = fields[59].frames;
    }
    for (size_t i = 90; i < fields.size(); ++i) fields[i].frames -= 15; // resumed where it stood
    ScanFindings found = find_breaks(fields, 25);
    EXPECT_TRUE(found.breaks.empty());
    ASSERT_EQ(found.spans.size(), 1u);
    EXPECT_EQ(found.lastField, fields.back().field);
}

TEST(ScanBreaks, SpansBetweenBreaks) {
    ScanFindings found =
        find_breaks(play("segment 01:00:00:00 50\nblank 30\nsegment 02:00:00:00 20\n", 25), 25);
    ASSERT_EQ(found.spans.size(), 3u);
    EXPECT_FALSE(found.spans[0].blank);
    EXPECT_EQ(label(found.spans[0].first, 25), "01:00:00:00");
    EXPECT_EQ(label(found.spans[0].last, 25), "01:00:01:24");
    EXPECT_EQ(found.spans[0].last.field, 1099);
    EXPECT_TRUE(found.spans[1].blank);
    EXPECT_EQ(found.spans[1].first.field, 1100);
    EXPECT_EQ(found.spans[1].last.field, 1159);
    EXPECT_EQ(label(found.spans[2].first, 25), "02:00:00:00");
    EXPECT_EQ(label(found.spans[2].last, 25), "02:00:00:19");
    EXPECT_EQ(found.lastField, 1199);
}

TEST(ScanBreaks, FieldsOutOfOrderAreIgnored) {
    auto fields = play("segment 01:00:00:00 50\n", 25);
    FieldObservation stray = fields[10];
    stray.frames = 5;
    fields.insert(fields.begin() + 40, stray);
    EXPECT_TRUE(find_breaks(fields, 25).breaks.empty());
    EXPECT_TRUE(find_breaks({}, 25).spans.empty());
}

TEST(ScanBreaks, TapeTimeFromFields) {
    EXPECT_DOUBLE_EQ(fields_to_seconds(100, 25), 2.0);
    EXPECT_DOUBLE_EQ(fields_to_seconds(60, 30), 1.001); // 59.94 fields a second
}

} // namespace
