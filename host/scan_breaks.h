// Timecode breaks in a pass over a tape: from what the deck said field by field,
// every place where the label stops running on by one a frame, where the time
// data stops or starts, and where the drop-frame flag or the user bits change.
#ifndef HOST_SCAN_BREAKS_H
#define HOST_SCAN_BREAKS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vdxhost {

// What the deck said in one field, as a scan logs it.
struct FieldObservation {
    int64_t ust = 0;
    int64_t field = 0;     // field of house sync
    bool hasTime = true;   // false: the deck had no time data (blank tape)
    int32_t frames = 0;    // the label as a frame count
    bool drop = false;     // drop-frame flag of the label
    uint32_t userBits = 0; // as shown, 0x12345678 for 12:34:56:78
    int16_t mode = 1;      // machine mode; only fields at play or record are judged
};

enum class BreakKind {
    JumpForward,
    JumpBack,
    Repeat,      // a jump back onto labels this stretch already had
    ResetToZero, // the label starts again from 00:00:00:00
    BlankStart,  // the time data stops
    BlankEnd,    // the time data starts again
    DropFrameChange,
    UserBitsChange,
};

struct Break {
    BreakKind kind = BreakKind::JumpForward;
    int64_t field = 0;      // the first field that shows it
    int64_t sinceField = 0; // the first field it may have happened at: `field` unless
                            // polls were missed just before it
    int64_t tapeFields = 0; // fields from the start of the scan to `field`
    FieldObservation before, after;
    int64_t jump = 0; // label jumps: frames ahead (behind, negative) of a running label
};

// A stretch of tape between breaks: time code running on, or blank.
struct TapeSpan {
    bool blank = false;
    FieldObservation first, last;
};

struct ScanFindings {
    int rate = 30;          // frames a second of the deck (30 for 29.97)
    int64_t firstField = 0; // of the scan
    int64_t lastField = 0;
    int framePhase = 0;        // parity of the fields on which the deck's frames start
    std::vector<Break> breaks; // in field order; several may share a field
    std::vector<TapeSpan> spans;
};

// Breaks in observations given in field order. A field seen twice, or fields
// missed between two polls, are not breaks when the label moved by the frames
// that passed; labels across midnight and over drop-frame skips run on.
ScanFindings find_breaks(const std::vector<FieldObservation>& fields, int rate);

// The first field of the frame after the one `field` shows.
int64_t frame_end_field(const ScanFindings& found, int64_t field);

// "jump-forward", "repeat", "blank-start", ...: the kind as breaks.csv names it.
std::string break_kind_name(BreakKind kind);

// Seconds of tape in `fields` fields at the deck's rate (59.94 or 50 fields a second).
double fields_to_seconds(int64_t fields, int rate);

} // namespace vdxhost

#endif
