// The status report against the emulator's own truth: polled once a field as a
// host does, each report names the field it dates its position to, and on a deck
// locked to house reference that position is the frame the deck shows at the
// start of that field, whichever field the play landed in.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "deck_session.h"
#include "video_clock.h"

using namespace plugintest;

namespace {

constexpr int kRuns = 3;          // a machine that stalls the receive thread for a
                                  // field may misdate one reply: the run is tried again
constexpr int kSettleFields = 16; // a timed poll pair and its replies, twice over
constexpr int kCheckedFields = 90;

void sleep_until(int64_t ust) {
    timespec ts{time_t(ust / 1'000'000'000), long(ust % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

struct FieldTruthCase {
    const char* name;
    int rate;
    bool drop;
    int parity; // of the field the play lands in
};

void PrintTo(const FieldTruthCase& c, std::ostream* os) {
    *os << c.name;
}

// The plug-in on an open line to the deck, its field clock learnt from the deck.
struct ClockedPlugin : DeckSession {
    explicit ClockedPlugin(const deckemu::DeckConfig& config) : DeckSession(config) {
        rate = config.rate;
        open_quietly();
        plugin.command(cmdGetFeatures, &rec);
        for (int i = 0; i < 100 && plugin.var<double>("video_ust_per_msc") == 0.0; ++i) {
            poll(timecode::field_at_ust(rate, ust_now()));
            sleep_ms(20);
        }
    }
    // One status cycle as a host runs it in `field`, with that field's sample.
    void poll(int64_t field) {
        rec.ust = timecode::field_start_ust(rate, field);
        rec.msc = field;
        plugin.command(cmdStatus, &rec);
    }
    // Waits for `field` (1 ms in) and polls in it.
    void poll_in(int64_t field) {
        sleep_until(timecode::field_start_ust(rate, field) + 1'000'000);
        poll(field);
    }
    int64_t truth(int64_t field) {
        return deckemu::deck_position(deck(), timecode::field_start_ust(rate, field));
    }
    int rate = 30;
    DeviceRecord rec{};
};

// A transport command pressed on the deck 3 ms into the next field of `parity`;
// the field it landed in.
int64_t press_in_field_of_parity(ClockedPlugin& p, uint8_t cmd2, int parity) {
    int64_t field = timecode::field_at_ust(p.rate, ust_now()) + 1;
    if (field % 2 != parity) ++field;
    sleep_until(timecode::field_start_ust(p.rate, field) + 3'000'000);
    int64_t now = ust_now();
    deckemu::deck_press(p.deck(), cmd2, now);
    return timecode::field_at_ust(p.rate, now);
}

struct Mismatch {
    int64_t field;
    int32_t reported;
    int64_t truth;
};

// Polls once a field for `fields` fields from `first`; the reports that do not
// name the deck's frame at the start of their field.
std::vector<Mismatch> check_reports(ClockedPlugin& p, int64_t first, int fields, int16_t mode,
                                    int* checked) {
    std::vector<Mismatch> wrong;
    for (int64_t f = first; f < first + fields; ++f) {
        p.poll_in(f);
        if (p.rec.mode != mode) continue;
        ++*checked;
        int64_t truth = p.truth(p.rec.msc);
        if (p.rec.timeCode != truth) wrong.push_back({p.rec.msc, p.rec.timeCode, truth});
    }
    return wrong;
}

const FieldTruthCase kCases[] = {
    {"DropFramePlayInEvenField", 30, true, 0},
    {"DropFramePlayInOddField", 30, true, 1},
    {"PalPlayInEvenField", 25, false, 0},
    {"PalPlayInOddField", 25, false, 1},
};

class FieldTruth : public ::testing::TestWithParam<FieldTruthCase> {};

} // namespace

TEST_P(FieldTruth, EveryReportIsTheFrameShowingInItsField) {
    const FieldTruthCase c = GetParam();
    deckemu::DeckConfig config;
    config.rate = c.rate;
    config.drop = c.drop;
    config.startFrame = int64_t(c.rate) * 3600 - 40; // across an hour's first labels
    std::vector<Mismatch> wrong;
    for (int run = 0; run < kRuns; ++run) {
        ClockedPlugin p(config);
        ASSERT_NE(p.plugin.var<double>("video_ust_per_msc"), 0.0) << "the deck's rate unknown";
        int64_t played = press_in_field_of_parity(p, 0x01, c.parity);
        ASSERT_EQ(played % 2, c.parity) << "the machine held the play past its field";
        int64_t first = played + 1 + kSettleFields;
        for (int64_t f = played + 1; f < first; ++f) p.poll_in(f);
        int checked = 0;
        wrong = check_reports(p, first, kCheckedFields, 1, &checked);
        EXPECT_GE(checked, kCheckedFields * 3 / 4) << "reports while playing";

        // Stopped, the reports carry the frame the deck holds.
        press_in_field_of_parity(p, 0x00, 0);
        int64_t stopped = timecode::field_at_ust(p.rate, ust_now()) + 1;
        for (int64_t f = stopped; f < stopped + kSettleFields; ++f) p.poll_in(f);
        int64_t held = p.truth(stopped + kSettleFields);
        int still = 0;
        for (int64_t f = stopped + kSettleFields; f < stopped + 2 * kSettleFields; ++f) {
            p.poll_in(f);
            EXPECT_EQ(p.rec.mode, 0);
            EXPECT_EQ(p.rec.timeCode, held) << "field " << f;
            still += p.rec.timeCode == held;
        }
        EXPECT_EQ(still, kSettleFields);
        if (wrong.empty()) break;
    }
    for (const Mismatch& m : wrong)
        ADD_FAILURE() << "field " << m.field << ": reported " << m.reported << ", the deck showed "
                      << m.truth;
}

INSTANTIATE_TEST_SUITE_P(Plays, FieldTruth, ::testing::ValuesIn(kCases));
