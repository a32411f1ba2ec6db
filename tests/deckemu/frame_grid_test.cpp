// Where the deck's frames begin. Locked to house reference, frame k of the grid
// shows in fields 2k and 2k+1 whichever field a play lands in; free-running, the
// frames start in the field the play landed in. Time replies are read here over
// the line and dated by this test's own clock, independently of the deck.
#include "deck_fixture.h"
#include "program_runner.h"

#include <memory>
#include <optional>

using linetest::Bytes;
using linetest::field_of;
using linetest::field_start;

namespace {

constexpr int64_t kStart = 1000; // 00:00:33:10 at 30 frames, 00:00:40:00 at 25
constexpr int kPolls = 14;       // a time request in each of the fields after the play
constexpr int kTries = 5;        // a loaded machine may hold a command past its field

int64_t reply_frames(const Bytes& r, int rate) {
    auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
    if (r.size() != 7 || r[0] != 0x74 || r[1] != 0x04) return -1;
    return ((int64_t(bcd(r[5] & 0x3F)) * 60 + bcd(r[4] & 0x7F)) * 60 + bcd(r[3] & 0x7F)) * rate +
           bcd(r[2] & 0x3F);
}

// Sends a command and reads its reply; the field the command arrived in is known
// when the reply is back within the field it was sent in.
std::optional<int64_t> sent_within_field(int fd, int rate, const Bytes& command, Bytes* reply) {
    int64_t sent = field_of(rate, linetest::ust_now());
    *reply = linetest::transact(fd, command);
    if (field_of(rate, linetest::ust_now()) != sent) return std::nullopt;
    return sent;
}

// 3 ms into the next field of the given parity.
void wait_into_field_of_parity(int rate, int parity) {
    linetest::wait_into_next_field(rate, 3);
    if (field_of(rate, linetest::ust_now()) % 2 != parity) linetest::wait_into_next_field(rate, 3);
}

struct Sample {
    int64_t field;
    int64_t frames;
};

struct PlayRun {
    int64_t playField = -1;
    std::vector<Sample> samples;
};

// Plays with the command landing in a field of `parity`, then asks for the time
// in each following field, a few milliseconds into it.
std::optional<PlayRun> play_and_poll(int fd, int rate, int parity) {
    PlayRun run;
    Bytes reply;
    wait_into_field_of_parity(rate, parity);
    auto played = sent_within_field(fd, rate, {0x20, 0x01}, &reply);
    if (!played || *played % 2 != parity || linetest::hex(reply) != "10 01 11 ") return {};
    run.playField = *played;
    for (int i = 0; i < kPolls; ++i) {
        if (auto f = sent_within_field(fd, rate, {0x61, 0x0C, 0x03}, &reply))
            run.samples.push_back({*f, reply_frames(reply, rate)});
        linetest::wait_into_next_field(rate, 2 + 3 * (i % 4));
    }
    return run;
}

// The frame the deck shows in `field`: from the first field of the grid after
// the play (referenced) or from the play's own field (free-running).
int64_t expected_frame(int64_t field, int64_t playField, bool freeRun) {
    int64_t origin = freeRun ? playField : (playField + 2) & ~int64_t{1};
    return field < origin ? kStart : kStart + (field - origin) / 2;
}

void check_run(const PlayRun& run, bool freeRun) {
    ASSERT_GE(run.samples.size(), size_t(kPolls / 2)) << "too few polls answered in their field";
    std::optional<Sample> before;
    for (const Sample& s : run.samples) {
        EXPECT_EQ(s.frames, expected_frame(s.field, run.playField, freeRun))
            << "field " << s.field << ", play in field " << run.playField;
        // Where two neighbouring fields show different frames, the later one begins
        // a frame: an even field, or on a free-running deck one of the play's parity.
        if (before && before->field + 1 == s.field && before->frames != s.frames) {
            int64_t beginParity = freeRun ? run.playField % 2 : 0;
            EXPECT_EQ(s.field % 2, beginParity) << "a frame began in field " << s.field;
        }
        before = s;
    }
}

struct GridCase {
    const char* name;
    int rate;
    bool freeRun;
    int parity; // of the field the play lands in
};

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.name;
}

const GridCase kGridCases[] = {
    {"Referenced30PlayInEvenField", 30, false, 0}, {"Referenced30PlayInOddField", 30, false, 1},
    {"Referenced25PlayInEvenField", 25, false, 0}, {"Referenced25PlayInOddField", 25, false, 1},
    {"FreeRun30PlayInEvenField", 30, true, 0},     {"FreeRun30PlayInOddField", 30, true, 1},
    {"FreeRun25PlayInEvenField", 25, true, 0},     {"FreeRun25PlayInOddField", 25, true, 1},
};

class FrameGrid : public ::testing::TestWithParam<GridCase> {};

} // namespace

TEST_P(FrameGrid, FramesBeginWhereTheDeckIsTimed) {
    const GridCase c = GetParam();
    deckemu::DeckConfig config;
    config.rate = c.rate;
    config.startFrame = kStart;
    config.freeRun = c.freeRun;
    std::optional<PlayRun> run;
    for (int t = 0; t < kTries && !run; ++t) {
        OpenDeck d(config);
        ASSERT_GE(d.fd, 0);
        run = play_and_poll(d.fd, c.rate, c.parity);
    }
    ASSERT_TRUE(run) << "no play landed in a field of parity " << c.parity;
    check_run(*run, c.freeRun);
}

INSTANTIATE_TEST_SUITE_P(Decks, FrameGrid, ::testing::ValuesIn(kGridCases));

// The program: referenced by default, --free-run as asked.
TEST(FrameGridProgram, ReferencedByDefaultFreeRunningOnRequest) {
    for (bool freeRun : {false, true}) {
        SCOPED_TRACE(freeRun ? "--free-run" : "default");
        std::optional<PlayRun> run;
        for (int t = 0; t < kTries && !run; ++t) {
            std::vector<std::string> args = {"--start", "00:00:33:10"};
            if (freeRun) args.push_back("--free-run");
            programtest::Program p(args);
            std::string path = programtest::Program::line(p.out, 5000);
            int fd = linetest::open_line(path);
            ASSERT_GE(fd, 0) << path;
            // Free-running, only a play in an odd field tells the two apart.
            run = play_and_poll(fd, 30, 1);
            close(fd);
        }
        ASSERT_TRUE(run);
        check_run(*run, freeRun);
    }
}

// Locked to reference, every transport change waits for the next frame
// boundary: the field before it still shows the play, the boundary the change.
struct ChangeCase {
    const char* name;
    Bytes command;
    deckemu::Motion motion;
    int64_t framesAfter; // frames moved at the boundary after the command's field
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class TransportOnTheGrid : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(TransportOnTheGrid, TakesEffectOnTheNextEvenField) {
    const ChangeCase c = GetParam();
    for (int parity : {0, 1}) {
        SCOPED_TRACE(parity ? "command in an odd field" : "command in an even field");
        deckemu::DeckConfig config;
        config.startFrame = kStart;
        // A try whose command missed its field has already acted on the deck: the
        // next try starts again from a fresh deck at play.
        std::unique_ptr<OpenDeck> d;
        std::optional<int64_t> at;
        Bytes reply;
        for (int t = 0; t < kTries && !at; ++t) {
            d = std::make_unique<OpenDeck>(config);
            ASSERT_EQ(linetest::hex(d->transact({0x20, 0x01})), "10 01 11 ");
            // The command comes after the play's own frame boundary.
            for (int f = 0; f < 3; ++f) linetest::wait_into_next_field(30, 3);
            wait_into_field_of_parity(30, parity);
            at = sent_within_field(d->fd, 30, c.command, &reply);
            if (at && *at % 2 != parity) at.reset();
        }
        ASSERT_TRUE(at);
        const int64_t boundary = (*at + 2) & ~int64_t{1};
        auto truth = [&](int64_t field) {
            return deckemu::deck_state(d->deck(), field_start(30, field));
        };
        deckemu::TapeState before = truth(boundary - 1), after = truth(boundary);
        EXPECT_EQ(before.motion, deckemu::Motion::Play);
        EXPECT_EQ(after.motion, c.motion);
        EXPECT_EQ(after.position - before.position, c.framesAfter);
        EXPECT_EQ(after.sinceField, boundary);
    }
}

// The play runs up to the boundary, so the frame it brings there is the one the
// change starts from: still, stop, shuttle and record show it, a step goes one
// on (or back) from it.
INSTANTIATE_TEST_SUITE_P(
    Commands, TransportOnTheGrid,
    ::testing::Values(ChangeCase{"Still", {0x21, 0x13, 0x00}, deckemu::Motion::Still, 1},
                      ChangeCase{"Stop", {0x20, 0x00}, deckemu::Motion::Stop, 1},
                      ChangeCase{"StepForward", {0x20, 0x14}, deckemu::Motion::Still, 2},
                      ChangeCase{"StepBack", {0x20, 0x24}, deckemu::Motion::Still, 0},
                      ChangeCase{"Shuttle", {0x21, 0x13, 0x56}, deckemu::Motion::Shuttle, 1},
                      ChangeCase{"Record", {0x20, 0x02}, deckemu::Motion::Record, 1}));

TEST(CueOnTheGrid, ACueArrivesOnAFrameBoundary) {
    deckemu::DeckConfig config;
    OpenDeck d(config);
    // 00:00:10:25, 325 frames on: at fifty times play speed thirteen fields, so
    // the tape gets there inside a frame and the cue ends at the next boundary.
    ASSERT_EQ(linetest::hex(d.transact({0x24, 0x31, 0x25, 0x10, 0x00, 0x00})), "10 01 11 ");
    int64_t from = field_of(30, linetest::ust_now()) - 2;
    int64_t arrived = -1;
    for (int64_t f = from; f < from + 600 && arrived < 0; ++f)
        if (deckemu::deck_state(d.deck(), field_start(30, f)).cueComplete) arrived = f;
    ASSERT_GT(arrived, 0);
    EXPECT_EQ(arrived % 2, 0);
    EXPECT_EQ(deckemu::deck_position(d.deck(), field_start(30, arrived)), 325);
    EXPECT_LT(deckemu::deck_position(d.deck(), field_start(30, arrived - 1)), 325);
}
