// Helpers shared by the deck's sources; every one expects the deck's mutex held.
#pragma once
#include "deck.h"

namespace deckemu {

int64_t tape_end(const Deck& deck); // last frame of the tape
// The field at which what shows in `field` began: on a referenced deck the even
// field that starts its frame, on a free-running deck the field itself.
int64_t frame_start_field(const Deck& deck, int64_t field);
// Where a transport command arriving in `field` takes effect: on a referenced
// deck the next frame boundary, on a free-running deck where it lands.
int64_t effect_field(const Deck& deck, int64_t field);
TapeState state_at_field(const Deck& deck, int64_t field);
StatusBytes status_at_field(const Deck& deck, int64_t field);
// The status bits of the studio settings (studio_status.cpp): EE, freeze, audio
// points, colour framing, spot erase, audio split, program speed.
void studio_status(const Deck& deck, int64_t field, StatusBytes& s);

// Puts `s` into the history. Play or record that continues play-speed motion
// keeps its servo lock (and status lag) from before.
void push_segment(Deck& deck, Segment s);

// Starts new motion at `field` from wherever the tape is then, dropping whatever
// was planned after it (the rest of an edit). Asking for the motion already
// running changes nothing, so its start (and status lag) stands.
void start_motion(Deck& deck, int64_t field, Motion motion, double speed = 0, bool reverse = false,
                  uint8_t editBits = 0);
// Cue-up: winds to `target` and holds still there with cue-up complete.
void start_cue(Deck& deck, int64_t field, int64_t target, uint8_t editBits = 0);

// Edits (edit_sequence.cpp). Preroll: cue to the in point less the preroll time.
void start_preroll(Deck& deck, int64_t field);
// Preview, review or auto edit (`mode`, a status byte 4 bit): preroll, play
// through the in point to the out point and a postroll; auto edit records
// between the points.
void start_edit_sequence(Deck& deck, int64_t field, uint8_t mode);
// Edit on: play becomes record; edit off: record from an edit becomes play.
void set_edit(Deck& deck, int64_t field, bool on);
// One frame forward or back, then still.
void step_frame(Deck& deck, int64_t field, bool reverse);

} // namespace deckemu
