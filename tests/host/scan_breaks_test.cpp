// Breaks found in passes over tapes with each kind of break, alone and together,
// at 25 and 29.97 drop-frame; none where the tape runs on, however the fields
// were seen.
#include "scan_tapes.h"
#include "session.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace vdxhost;
using scantest::Expected;
using scantest::kTapes;
using scantest::label;
using scantest::play;
using scantest::TapeCase;

namespace {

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
