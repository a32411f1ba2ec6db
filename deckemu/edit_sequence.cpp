// The deck's edits: preroll to the in point, preview, review and auto edit
// through the in and out points, edit on and off, single-frame steps. A sequence
// is planned whole when its command arrives, as segments starting on the fields
// where the tape will reach each point; any later command cancels what is left.
#include "deck_internal.h"

#include <algorithm>

namespace deckemu {

namespace {

constexpr int64_t kFieldsPerFrame = 2; // at play speed

int64_t preroll_frames(const Deck& deck) {
    return timecode::label_to_frames(deck.prerollTime, deck.cfg.rate, false);
}

int64_t preroll_point(const Deck& deck) {
    return std::max<int64_t>(*deck.inPoint - preroll_frames(deck), 0);
}

// Play or record forward from `pos`, starting on `field`.
void plan(Deck& deck, int64_t field, int64_t pos, Motion motion, uint8_t editBits) {
    Segment s = make_segment(field, double(pos), motion, 1, false, tape_end(deck));
    s.editBits = editBits;
    push_segment(deck, s);
}

} // namespace

void start_preroll(Deck& deck, int64_t field) {
    if (!deck.inPoint) return; // nowhere to go
    deck.threaded = true;
    start_cue(deck, field, preroll_point(deck));
}

void start_edit_sequence(Deck& deck, int64_t field, uint8_t mode) {
    bool record = mode == kStatusAutoEdit;
    if (!deck.inPoint || (record && deck.cfg.recordInhibit)) return;
    deck.threaded = true;
    const int64_t in = *deck.inPoint, start = preroll_point(deck);
    start_cue(deck, field, start, mode);
    int64_t at = deck.tape.back().endField; // the cue arrives: play from there
    plan(deck, at, start, Motion::Play, mode);
    at += kFieldsPerFrame * (in - start);
    plan(deck, at, in, record ? Motion::Record : Motion::Play,
         record ? uint8_t(mode | kStatusEdit) : mode);
    // Without an out point beyond the in point the edit runs until a command ends it.
    if (!deck.outPoint || *deck.outPoint <= in) return;
    const int64_t out = *deck.outPoint;
    const int64_t end =
        std::min(out + int64_t(deck.cfg.postrollSeconds) * deck.cfg.rate, tape_end(deck));
    at += kFieldsPerFrame * (out - in);
    plan(deck, at, out, Motion::Play, mode);
    at += kFieldsPerFrame * (end - out);
    push_segment(deck, make_segment(at, double(end), Motion::Stop, 0, false, end));
}

void set_edit(Deck& deck, int64_t field, bool on) {
    TapeState now = state_at_field(deck, field);
    bool editing = now.editBits & kStatusEdit;
    if (on) {
        // Only a tape playing forward can go into record; the cassette's tab wins.
        if (editing || deck.cfg.recordInhibit || now.motion != Motion::Play || now.reverse) return;
        start_motion(deck, field, Motion::Record, 1, false, kStatusEdit);
    } else if (editing) {
        start_motion(deck, field, Motion::Play, 1);
    }
}

void step_frame(Deck& deck, int64_t field, bool reverse) {
    // Stilled first, wherever the tape is, then one frame on.
    start_motion(deck, field, Motion::Still);
    field = std::max(field, deck.tape.back().startField);
    int64_t from = state_at_field(deck, field).position;
    int64_t to = std::clamp<int64_t>(from + (reverse ? -1 : 1), 0, tape_end(deck));
    deck.threaded = true;
    push_segment(deck, make_segment(field, double(to), Motion::Still, 0, false, to));
}

} // namespace deckemu
