// Scan mode: with it on, the status cycle asks for time and user bits in every
// frame, and every reply is kept for the host, dated so that the label it
// carries is the one the deck showed in that frame (the deck's own truth);
// with it off, the cycle is the ordinary one.
#include <gtest/gtest.h>

#include <ctime>

#include "ScanCaptures.h"
#include "deck_session.h"
#include "video_clock.h"
#include "tape_file.h"

using namespace plugintest;

namespace {

using ScanProc = int32_t(int32_t, TWCapture*, int32_t, int32_t*);

void sleep_until_ust(int64_t ust) {
    timespec ts{time_t(ust / 1'000'000'000), long(ust % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

deckemu::DeckConfig tape_deck() {
    deckemu::DeckConfig c;
    c.rate = 25;
    std::string error;
    c.tapeFile = deckemu::parse_tape_text("segment 01:00:00:00 40 user-bits 12:34:56:78\n"
                                          "blank 10\n"
                                          "segment 02:00:00:00 200 user-bits 00:00:00:09\n",
                                          "test", 25, &error);
    EXPECT_TRUE(c.tapeFile) << error;
    return c;
}

// Status calls in each of `fields` fields, 1 ms in, as a host makes them.
void poll_fields(DeckSession& s, DeviceRecord& rec, int fields) {
    int64_t field = timecode::field_at_ust(25, ust_now()) + 1;
    for (int i = 0; i < fields; ++i, ++field) {
        sleep_until_ust(timecode::field_start_ust(25, field) + 1'000'000);
        rec.ust = timecode::field_start_ust(25, field);
        rec.msc = field;
        s.plugin.command(cmdStatus, &rec);
    }
}

TEST(ScanMode, EveryFrameReadWithItsUserBitsAndDatedToItsFrame) {
    DeckSession s(tape_deck());
    s.open_quietly();
    DeviceRecord rec{};
    s.plugin.command(cmdGetFeatures, &rec);
    poll_fields(s, rec, 20); // the field clock learnt from the deck
    auto scan = s.plugin.fn<ScanProc>("TW_ScanCaptures");
    EXPECT_EQ(scan(1, nullptr, 0, nullptr), 0);
    deckemu::deck_press(s.deck(), 0x01, ust_now()); // play
    deckemu::deck_clear_log(s.deck());
    poll_fields(s, rec, 120); // 60 frames: past the blank stretch

    TWCapture c[256];
    int32_t dropped = -1;
    int32_t n = scan(1, c, 256, &dropped);
    EXPECT_EQ(dropped, 0);
    ASSERT_GE(n, 50);
    int placed = 0, blank = 0;
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Replies to requests made before scan mode have no request to go by.
        if (c[i].askedUst == 0) {
            EXPECT_LT(i, 2);
            continue;
        }
        ASSERT_LE(c[i].askedUst, c[i].ust);
        int64_t asked = timecode::field_at_ust(25, c[i].askedUst);
        if ((asked | 1) != (timecode::field_at_ust(25, c[i].ust) | 1)) continue; // not placed
        ++placed;
        int64_t frame = deckemu::deck_position(s.deck(), timecode::field_start_ust(25, asked));
        deckemu::TapeFrame t = deckemu::tape_frame_at(*s.deck().cfg.tapeFile, frame);
        EXPECT_EQ(c[i].hasTime != 0, t.hasTime);
        if (!t.hasTime) {
            ++blank;
            continue;
        }
        EXPECT_EQ(c[i].frames, t.label);
        EXPECT_TRUE(c[i].hasUserBits);
        EXPECT_EQ(c[i].userBits, frame < 40 ? 0x12345678u : 0x00000009u);
    }
    EXPECT_GE(placed, n - 5) << "a loaded machine may leave a few unplaced";
    EXPECT_GE(blank, 3);

    // Time and user bits asked for in every frame.
    int asks = 0;
    for (const auto& e : deckemu::deck_log(s.deck()))
        if (hex(e.frame.raw) == "61 0C 11 7E ") ++asks;
    EXPECT_GE(asks, 50);

    // Off: the ordinary request (after the one or two already queued), nothing kept.
    EXPECT_EQ(scan(0, nullptr, 0, nullptr), 0);
    deckemu::deck_clear_log(s.deck());
    // Twelve frames: the ordinary cycle asks every second frame, and a loaded
    // machine may make a poll late enough to skip one.
    poll_fields(s, rec, 24);
    EXPECT_EQ(scan(0, c, 256, nullptr), 0);
    std::vector<std::string> timeAsks;
    for (const auto& e : deckemu::deck_log(s.deck())) {
        if (e.frame.raw.size() > 1 && e.frame.raw[1] == 0x0C) timeAsks.push_back(hex(e.frame.raw));
    }
    ASSERT_GE(timeAsks.size(), 4u);
    EXPECT_EQ(timeAsks.back(), "61 0C 03 70 ");
    EXPECT_EQ(timeAsks[timeAsks.size() - 2], "61 0C 03 70 ");
}

} // namespace
