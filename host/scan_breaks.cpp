#include "scan_breaks.h"

#include <algorithm>

#include "session.h"
#include "frame_count.h"

namespace vdxhost {

namespace {

bool running(const FieldObservation& o) {
    return o.mode == kModePlay || o.mode == kModeRecord;
}

int64_t floor_div2(int64_t v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// The frame a field belongs to, frames starting on fields of parity `phase`.
int64_t frame_of(int64_t field, int phase) {
    return floor_div2(field - phase);
}

// A deck locked to house sync starts its frames on even fields; a free-running
// one may start them on odd fields. The parity of the fields on which the label
// moves between neighbouring fields tells which, by majority.
int frame_phase(const std::vector<FieldObservation>& fields) {
    int64_t votes[2] = {0, 0};
    for (size_t i = 1; i < fields.size(); ++i) {
        const FieldObservation &a = fields[i - 1], &b = fields[i];
        if (b.field == a.field + 1 && a.hasTime && b.hasTime && running(a) && running(b) &&
            a.drop == b.drop && b.frames == a.frames + 1)
            votes[b.field & 1]++;
    }
    return votes[1] > votes[0] ? 1 : 0;
}

// How far the label is from running on: frames ahead, or behind when negative,
// the nearer way round midnight.
int64_t label_jump(const FieldObservation& prev, const FieldObservation& o, int64_t frames,
                   int rate) {
    int64_t day = timecode::frames_per_day(rate, o.drop && rate == 30);
    int64_t d = (int64_t{o.frames} - (int64_t{prev.frames} + frames)) % day;
    if (d < 0) d += day;
    if (d > day / 2) d -= day;
    return d;
}

BreakKind jump_kind(const FieldObservation& spanFirst, const FieldObservation& prev,
                    const FieldObservation& o, int64_t frames, int64_t jump) {
    // A new recording that began at 00:00:00:00 somewhere in the frames that passed.
    if (o.frames >= 0 && o.frames < std::max<int64_t>(frames, 1)) return BreakKind::ResetToZero;
    if (jump > 0) return BreakKind::JumpForward;
    if (spanFirst.frames <= o.frames && o.frames <= prev.frames) return BreakKind::Repeat;
    return BreakKind::JumpBack;
}

struct Finder {
    ScanFindings& out;
    int phase;
    const FieldObservation* prev = nullptr;
    bool paused = false; // the deck left play since `prev`: labels are not judged across

    void add(BreakKind kind, const FieldObservation& o, int64_t jump) {
        Break b;
        b.kind = kind;
        b.field = o.field;
        int64_t frameStart = frame_end_field(out, prev->field);
        b.sinceField = std::clamp(frameStart, prev->field + 1, o.field);
        b.tapeFields = o.field - out.firstField;
        b.before = *prev;
        b.after = o;
        b.jump = jump;
        out.breaks.push_back(b);
    }

    // The breaks between `prev` and `o`; true when there was one.
    bool judge(const FieldObservation& o) {
        size_t before = out.breaks.size();
        if (prev->hasTime && !o.hasTime) {
            add(BreakKind::BlankStart, o, 0);
        } else if (!prev->hasTime && o.hasTime) {
            add(BreakKind::BlankEnd, o, 0);
        } else if (o.hasTime) {
            if (o.drop != prev->drop) {
                // Labels of the two countings do not follow each other: the flag
                // change is the break.
                add(BreakKind::DropFrameChange, o, 0);
            } else if (!paused) {
                int64_t frames = frame_of(o.field, phase) - frame_of(prev->field, phase);
                int64_t jump = label_jump(*prev, o, frames, out.rate);
                if (jump != 0)
                    add(jump_kind(out.spans.back().first, *prev, o, frames, jump), o, jump);
            }
            if (o.userBits != prev->userBits) add(BreakKind::UserBitsChange, o, 0);
        }
        return out.breaks.size() != before;
    }

    void next(const FieldObservation& o) {
        if (prev && o.field < prev->field) return; // out of order: not a field of this pass
        if (!running(o)) {
            paused = prev != nullptr;
            return;
        }
        if (!prev) {
            out.firstField = o.field;
            out.spans.push_back({!o.hasTime, o, o});
        } else if (judge(o)) {
            out.spans.push_back({!o.hasTime, o, o});
        } else {
            out.spans.back().last = o;
        }
        out.lastField = o.field;
        prev = &o;
        paused = false;
    }
};

} // namespace

ScanFindings find_breaks(const std::vector<FieldObservation>& fields, int rate) {
    ScanFindings out;
    out.rate = rate;
    out.framePhase = frame_phase(fields);
    Finder f{out, out.framePhase};
    for (const FieldObservation& o : fields) f.next(o);
    return out;
}

int64_t frame_end_field(const ScanFindings& found, int64_t field) {
    return (frame_of(field, found.framePhase) + 1) * 2 + found.framePhase;
}

std::string break_kind_name(BreakKind kind) {
    switch (kind) {
    case BreakKind::JumpForward: return "jump-forward";
    case BreakKind::JumpBack: return "jump-back";
    case BreakKind::Repeat: return "repeat";
    case BreakKind::ResetToZero: return "reset-to-zero";
    case BreakKind::BlankStart: return "blank-start";
    case BreakKind::BlankEnd: return "blank-end";
    case BreakKind::DropFrameChange: return "drop-frame-change";
    case BreakKind::UserBitsChange: return "user-bits-change";
    }
    return "unknown";
}

double fields_to_seconds(int64_t fields, int rate) {
    if (rate == 25) return double(fields) / 50.0;
    return double(fields) * 1001.0 / 60000.0;
}

} // namespace vdxhost
