// Observations of a pass over a tape described as a tape file: the deck locked
// to house sync, each frame seen in its two fields, frames starting on fields
// of `firstField`'s parity.
#ifndef TESTS_HOST_SCAN_TAPES_H
#define TESTS_HOST_SCAN_TAPES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan_breaks.h"
#include "tape_file.h"
#include "timecode_text.h"

namespace scantest {

inline std::vector<vdxhost::FieldObservation> play(const std::string& tapeText, int rate,
                                                   int64_t firstField = 1000) {
    std::string error;
    auto tape = deckemu::parse_tape_text(tapeText, "test tape", rate, &error);
    EXPECT_TRUE(tape) << error;
    std::vector<vdxhost::FieldObservation> out;
    if (!tape) return out;
    int64_t nsPerField = rate == 25 ? 20'000'000 : 16'683'350;
    for (int64_t f = 0; f < deckemu::tape_length(*tape); ++f) {
        deckemu::TapeFrame t = deckemu::tape_frame_at(*tape, f);
        for (int64_t half = 0; half < 2; ++half) {
            vdxhost::FieldObservation o;
            o.field = firstField + 2 * f + half;
            o.ust = o.field * nsPerField;
            o.hasTime = t.hasTime;
            o.frames = int32_t(t.label);
            o.drop = t.drop;
            // Shown with the last byte on the wire first.
            o.userBits = uint32_t(t.userBits[3]) << 24 | uint32_t(t.userBits[2]) << 16 |
                         uint32_t(t.userBits[1]) << 8 | t.userBits[0];
            out.push_back(o);
        }
    }
    return out;
}

// The label an observation carries, as a user reads it; "" without time data.
inline std::string label(const vdxhost::FieldObservation& o, int rate) {
    return o.hasTime ? vdxhost::frames_to_timecode(o.frames, rate, o.drop) : "";
}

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

inline void PrintTo(const TapeCase& c, std::ostream* os) {
    *os << c.name;
}

// Tapes with each kind of break, alone and together, at 25 and 29.97 drop-frame,
// and tapes that run on across the places a finder could mistake for breaks.
inline const TapeCase kTapes[] = {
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

} // namespace scantest

#endif
