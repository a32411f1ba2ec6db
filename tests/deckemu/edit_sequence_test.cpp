// Preroll, auto edit, preview and review with the in point, out point and
// preroll time the controller preset, checked field by field against the deck's
// own clock: at play speed the tape moves one frame every two fields of house
// sync, so each stage begins on a field the presets fix.
#include "deck_fixture.h"

#include <chrono>
#include <thread>

using linetest::Bytes;
using linetest::field_of;
using linetest::field_start;
using linetest::framed;

namespace {

const char* kAck = "10 01 11 ";

struct EditCase {
    const char* name;
    int rate;
    bool drop;
    Bytes in, out, preroll; // time data of the presets
    int64_t inFrame, outFrame, prerollFrames, postrollFrames;
    Bytes prerollPoint; // time data of the in point less the preroll time
};

// 29.97 drop-frame: in 00:01:00;02 (frame 1800), out 00:01:01;02 (1830), one
// second of preroll to 00:00:59;00 (1770). 25: in 01:00:00:00 (90000), out
// 01:00:01:00, preroll to 00:59:59:00. One second of postroll.
const EditCase kCases[] = {
    {"NtscDrop",
     30,
     true,
     {0x02, 0x00, 0x01, 0x00},
     {0x02, 0x01, 0x01, 0x00},
     {0x00, 0x01, 0x00, 0x00},
     1800,
     1830,
     30,
     30,
     {0x40, 0x59, 0x00, 0x00}},
    {"Pal",
     25,
     false,
     {0x00, 0x00, 0x00, 0x01},
     {0x00, 0x01, 0x00, 0x01},
     {0x00, 0x01, 0x00, 0x00},
     90000,
     90025,
     25,
     25,
     {0x00, 0x59, 0x59, 0x00}},
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

int64_t last_arrival_field(OpenDeck& d, int rate) {
    auto log = deckemu::deck_log(d.deck());
    return log.empty() ? -1 : field_of(rate, log.back().frame.lastUst);
}

Bytes with(Bytes head, const Bytes& data) {
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

class EditSequence : public ::testing::TestWithParam<EditCase> {
  protected:
    deckemu::DeckConfig config(int64_t start) const {
        deckemu::DeckConfig c = config_at(GetParam().rate, GetParam().drop, start);
        c.postrollSeconds = 1;
        return c;
    }
    void preset(OpenDeck& d) {
        const EditCase& c = GetParam();
        ASSERT_EQ(hex(d.transact(with({0x44, 0x14}, c.in))), kAck);
        ASSERT_EQ(hex(d.transact(with({0x44, 0x15}, c.out))), kAck);
        ASSERT_EQ(hex(d.transact(with({0x44, 0x31}, c.preroll))), kAck);
    }
    deckemu::StatusBytes status_at(OpenDeck& d, int64_t field) {
        return deckemu::deck_status(d.deck(), field_start(GetParam().rate, field));
    }
    int64_t position_at(OpenDeck& d, int64_t field) {
        return deckemu::deck_position(d.deck(), field_start(GetParam().rate, field));
    }
    // Checks every field of a sequence that plays from the preroll point at
    // field `a`, `editBits` raised in status byte 4 between the points.
    void expect_play_through(OpenDeck& d, int64_t a, uint8_t mode, uint8_t edit, uint8_t record) {
        const EditCase& c = GetParam();
        const int64_t p = c.inFrame - c.prerollFrames;
        const int64_t atIn = a + 2 * c.prerollFrames;
        const int64_t atOut = atIn + 2 * (c.outFrame - c.inFrame);
        const int64_t atEnd = atOut + 2 * c.postrollFrames;
        for (int64_t f = a; f < atEnd + 6; ++f) {
            deckemu::StatusBytes s = status_at(d, f);
            int64_t pos = position_at(d, f);
            SCOPED_TRACE("field " + std::to_string(f - a) + " of the sequence");
            EXPECT_EQ(s[3], 0x03) << "in and out set";
            if (f < atIn) {
                EXPECT_EQ(pos, p + (f - a) / 2);
                EXPECT_EQ(s[1], 0x81); // standby, play
                EXPECT_EQ(s[2], 0x80); // servo lock
                EXPECT_EQ(s[4], mode);
            } else if (f < atOut) {
                EXPECT_EQ(pos, c.inFrame + (f - atIn) / 2);
                EXPECT_EQ(s[1], 0x81 | record);
                EXPECT_EQ(s[2], 0x80);
                EXPECT_EQ(s[4], mode | edit);
            } else if (f < atEnd) {
                EXPECT_EQ(pos, c.outFrame + (f - atOut) / 2);
                EXPECT_EQ(s[1], 0x81);
                EXPECT_EQ(s[4], mode);
            } else {
                EXPECT_EQ(pos, c.outFrame + c.postrollFrames);
                EXPECT_EQ(s[1], 0xA0); // standby, stop
                EXPECT_EQ(s[2], 0x00);
                EXPECT_EQ(s[4], 0x00);
            }
        }
    }
};

bool wait_cue_complete(OpenDeck& d, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        Bytes s = d.transact({0x61, 0x20, 0x03});
        if (s.size() == 6 && (s[4] & 0x01)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST_P(EditSequence, PrerollThenAutoEditFromThePresets) {
    const EditCase& c = GetParam();
    const int64_t p = c.inFrame - c.prerollFrames;
    OpenDeck d(config(p - 200));
    preset(d);

    // Preroll: winding back to the preroll point, cue-up bit in byte 4.
    ASSERT_EQ(hex(d.transact({0x20, 0x30})), kAck);
    const int64_t f = last_arrival_field(d, c.rate);
    EXPECT_EQ(status_at(d, f)[4], 0x01);
    EXPECT_EQ(status_at(d, f)[1], 0x84) << "winding forward";
    int64_t arrived = f;
    while (arrived < f + 1000 && !(status_at(d, arrived)[2] & 0x01)) ++arrived;
    EXPECT_EQ(position_at(d, arrived), p);
    EXPECT_EQ(status_at(d, arrived)[4], 0x00);
    EXPECT_EQ(status_at(d, arrived)[2], 0x03) << "still, cue-up complete";
    EXPECT_LT(position_at(d, arrived - 1), p);
    // And on the line, once there.
    ASSERT_TRUE(wait_cue_complete(d, 5000));
    EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x01})), hex(framed(with({0x74, 0x04}, c.prerollPoint))));

    // Auto edit from there: play to the in point, record and edit to the out
    // point, play on for the postroll, stop.
    ASSERT_EQ(hex(d.transact({0x20, 0x42})), kAck);
    const int64_t a = last_arrival_field(d, c.rate);
    expect_play_through(d, a, 0x04, 0x10, 0x02);

    // The line tells the same once the sequence has run.
    const int64_t end = a + 2 * (c.prerollFrames + c.outFrame - c.inFrame + c.postrollFrames);
    while (field_of(c.rate, linetest::ust_now()) <= end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Bytes s = d.transact({0x61, 0x20, 0x05});
    EXPECT_EQ(hex(s), hex(framed({0x75, 0x20, 0x00, 0xA0, 0x00, 0x03, 0x00})));
}

TEST_P(EditSequence, PreviewAndReviewPlayThroughWithoutRecording) {
    const EditCase& c = GetParam();
    for (uint8_t command : {0x40, 0x41}) {
        OpenDeck d(config(c.inFrame - c.prerollFrames)); // at the preroll point already
        preset(d);
        ASSERT_EQ(hex(d.transact({0x20, command})), kAck);
        const int64_t a = last_arrival_field(d, c.rate);
        expect_play_through(d, a, command == 0x40 ? 0x02 : 0x08, 0, 0);
    }
}

TEST_P(EditSequence, AutoEditFromAfarCuesFirstAndAnyCommandEndsIt) {
    const EditCase& c = GetParam();
    OpenDeck d(config(c.outFrame + 500));
    preset(d);
    ASSERT_EQ(hex(d.transact({0x20, 0x42})), kAck);
    const int64_t f = last_arrival_field(d, c.rate);
    EXPECT_EQ(status_at(d, f)[4], 0x05) << "auto edit, cueing";
    EXPECT_EQ(status_at(d, f)[1], 0x88) << "winding back";
    int64_t played = f;
    while (played < f + 1000 && !(status_at(d, played)[1] & 0x01)) ++played;
    EXPECT_EQ(position_at(d, played), c.inFrame - c.prerollFrames);
    EXPECT_EQ(status_at(d, played)[4], 0x04);
    // Stop: nothing of the edit is left.
    ASSERT_EQ(hex(d.transact({0x20, 0x00})), kAck);
    const int64_t stopped = last_arrival_field(d, c.rate);
    for (int64_t g = stopped; g < played + 2 * (c.prerollFrames + 100); ++g) {
        EXPECT_EQ(status_at(d, g)[1], 0xA0) << "field " << g - stopped;
        EXPECT_EQ(status_at(d, g)[4], 0x00) << "field " << g - stopped;
    }
}

TEST_P(EditSequence, NothingHappensWithoutAnInPointOrWithRecordInhibited) {
    const EditCase& c = GetParam();
    OpenDeck d(config(c.inFrame));
    for (uint8_t command : {0x30, 0x40, 0x41, 0x42}) {
        ASSERT_EQ(hex(d.transact({0x20, command})), kAck);
        EXPECT_EQ(hex(d.transact({0x61, 0x20, 0x05})),
                  hex(framed({0x75, 0x20, 0x00, 0xA0, 0x00, 0x00, 0x00})));
    }
    deckemu::deck_set_record_inhibit(d.deck(), true);
    preset(d);
    ASSERT_EQ(hex(d.transact({0x20, 0x42})), kAck);
    EXPECT_EQ(hex(d.transact({0x61, 0x20, 0x05})),
              hex(framed({0x75, 0x20, 0x00, 0xA0, 0x00, 0x03, 0x00})));
}

INSTANTIATE_TEST_SUITE_P(Rates, EditSequence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
