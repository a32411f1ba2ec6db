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

} // namespace scantest

#endif
