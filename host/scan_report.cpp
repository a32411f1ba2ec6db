/*
 * Turns a pass's observations and findings into the scan's files: a frames.csv row per field as
 * the pass runs, then breaks.csv, report.txt and timeline.svg through write_scan_files. Labels
 * come from frames_to_timecode, and tape positions are field counts from the scan's first field
 * turned into seconds. Span and scan ends use frame_end_field, so a stretch covers the whole of
 * its last frame. report_format is the printf-style builder that every line goes through.
 */
#include "scan_report.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "house_clock.h"
#include "scan_svg.h"
#include "session.h"
#include "timecode_text.h"

namespace vdxhost {

namespace {

std::string label_of(const FieldObservation& o, int rate) {
    return o.hasTime ? frames_to_timecode(o.frames, rate, o.drop) : "";
}

double frames_to_seconds(int64_t frames, int rate) {
    // At 29.97 the deck runs 30000 frames per 1001 seconds, so 30 frames give 1.001 s while 25
    // frames at 25 fps give exactly 1 s.
    return rate == 25 ? double(frames) / 25.0 : double(frames) * 1001.0 / 30000.0;
}

// "100 frames (4.00 s)"; a minute or more as "(0:08:29.91)".
std::string frames_words(int64_t frames, int rate) {
    double seconds = frames_to_seconds(frames, rate);
    std::string time = seconds < 60 ? report_format("%.2f s", seconds) : tape_time_text(seconds);
    return report_format("%" PRId64 " frame%s (%s)", frames, frames == 1 ? "" : "s", time.c_str());
}

std::string span_line(int n, const TapeSpan& s, const ScanFindings& found) {
    int rate = found.rate;
    double from = fields_to_seconds(s.first.field - found.firstField, rate);
    // The end is the first field after the frame of the span's last field: with frame phase 0, a
    // last field of 101 belongs to frame 50, so the span ends at field 102.
    double to = fields_to_seconds(frame_end_field(found, s.last.field) - found.firstField, rate);
    std::string line = report_format("  %2d  %s to %s  ", n, tape_time_text(from).c_str(),
                                     tape_time_text(to).c_str());
    // A blank span has no labels, drop flag or user bits to show.
    if (s.blank) return line + "blank tape (no time data)\n";
    return line + label_of(s.first, rate) + " to " + label_of(s.last, rate) + ", " +
           rate_words(rate, s.first.drop) + ", user bits " + user_bits_text(s.first.userBits) +
           "\n";
}

bool write_file(const std::string& path, const std::string& text, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "w");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // errno is saved straight after the write because fclose may change it. A failed fopen leaves
    // f null and reports fopen's errno, and a close that fails after a good write still counts as
    // a failure.
    int err = errno;
    if (f && std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) *error = "cannot write " + path + ": " + std::strerror(err);
    return ok;
}

} // namespace

std::string report_format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    // The first pass only measures; it consumes `ap`, so the copy is needed for the second pass. A
    // negative count from a formatting error gives an empty string.
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(size_t(std::max(n, 0)), '\0');
    // The extra byte is room for vsnprintf's terminating NUL, which lands on the string's own
    // terminator.
    std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

std::string frames_csv_header() {
    return "ust,field,timecode,frames,mode\n";
}

std::string frames_csv_row(const FieldObservation& o, int rate) {
    // A field without time data leaves both the timecode and frames columns empty.
    std::string frames = o.hasTime ? std::to_string(o.frames) : "";
    return report_format("%" PRId64 ",%" PRId64 ",%s,%s,%s\n", o.ust, o.field,
                         label_of(o, rate).c_str(), frames.c_str(), mode_words(o.mode).c_str());
}

FieldObservation report_observation(const Report& r, int rate) {
    FieldObservation o;
    // The ust is the start of the report's field rather than its arrival. A status report carries
    // no blank flag or user bits, so hasTime stays true and userBits 0.
    o.ust = timecode::field_start_ust(rate, r.msc);
    o.field = r.msc;
    o.frames = r.timeCode;
    o.drop = r.drop;
    o.mode = r.mode;
    return o;
}

std::string breaks_csv(const ScanFindings& found) {
    std::string out = "kind,field,tape_time,label_before,label_after,user_bits_before,"
                      "user_bits_after,since_field\n";
    for (const Break& b : found.breaks) {
        auto bits = [](const FieldObservation& o) {
            // User bits are left empty where the field had no time data.
            return o.hasTime ? user_bits_text(o.userBits) : std::string();
        };
        out += report_format(
            "%s,%" PRId64 ",%.3f,%s,%s,%s,%s,%" PRId64 "\n", break_kind_name(b.kind).c_str(),
            b.field, fields_to_seconds(b.tapeFields, found.rate),
            label_of(b.before, found.rate).c_str(), label_of(b.after, found.rate).c_str(),
            bits(b.before).c_str(), bits(b.after).c_str(), b.sinceField);
    }
    return out;
}

int64_t scan_frames(const ScanFindings& found) {
    // With no spans, no running field was judged.
    if (found.spans.empty()) return 0;
    // The frames are counted inclusively from the frame of the first field to that of the last:
    // with phase 0, fields 100 to 103 give ends 102 and 104, so (104 - 102) / 2 + 1 = 2 frames.
    return (frame_end_field(found, found.lastField) - frame_end_field(found, found.firstField)) /
               2 +
           1;
}

std::string tape_time_text(double seconds) {
    // Negative times print as zero.
    if (seconds < 0) seconds = 0;
    // Rounding to hundredths happens before the split, so 59.999 s becomes 6000 hundredths and
    // prints as 0:01:00.00 rather than 0:00:60.00.
    int64_t hundredths = std::llround(seconds * 100);
    return report_format("%" PRId64 ":%02d:%02d.%02d", hundredths / 360000,
                         int(hundredths / 6000 % 60), int(hundredths / 100 % 60),
                         int(hundredths % 100));
}

std::string user_bits_text(uint32_t bits) {
    return report_format("%02X:%02X:%02X:%02X", bits >> 24, bits >> 16 & 0xFF, bits >> 8 & 0xFF,
                         bits & 0xFF);
}

std::string break_words(const Break& b, int rate) {
    std::string before = label_of(b.before, rate), after = label_of(b.after, rate);
    std::string labels = before + ", then " + after;
    switch (b.kind) {
    case BreakKind::JumpForward:
        return "the label jumps forward " + frames_words(b.jump, rate) + ": " + labels;
    case BreakKind::JumpBack:
        // A backward jump is stored as a negative number and is negated here, so the count is
        // printed as a positive number of frames.
        return "the label jumps back " + frames_words(-b.jump, rate) + ": " + labels;
    case BreakKind::Repeat:
        return "the label jumps back " + frames_words(-b.jump, rate) +
               " and repeats labels already on this stretch: " + labels;
    case BreakKind::ResetToZero: return "the label starts again from zero: " + labels;
    case BreakKind::BlankStart: return "the time code stops (blank tape) after " + before;
    case BreakKind::BlankEnd: return "the time code starts again at " + after;
    case BreakKind::DropFrameChange:
        return "the drop-frame flag changes: " + before + " " +
               (b.before.drop ? "drop-frame" : "non-drop") + ", then " + after + " " +
               (b.after.drop ? "drop-frame" : "non-drop");
    case BreakKind::UserBitsChange:
        return "the user bits change from " + user_bits_text(b.before.userBits) + " to " +
               user_bits_text(b.after.userBits) + " at " + after;
    }
    // Only a value outside the listed kinds reaches this line.
    return "";
}

std::string report_text(const ScanFindings& found, const ScanEnd& end) {
    int rate = found.rate;
    std::string out = "Timecode report\n\n";
    int64_t frames = scan_frames(found);
    // A count of zero means the pass judged no field at play or record.
    if (frames == 0) {
        out += "Nothing was read: the deck reported no field while playing.\n";
    } else {
        double seconds = frames_to_seconds(frames, rate);
        out += report_format(
            "Tape scanned: %s (%" PRId64 " frames at %s), fields %" PRId64 " to %" PRId64 "\n",
            tape_time_text(seconds).c_str(), frames, rate == 25 ? "25 fps" : "29.97 fps",
            found.firstField, found.lastField);
    }
    if (end.cutShort) {
        // The stopping point is the last judged field, measured from the first.
        double at = fields_to_seconds(found.lastField - found.firstField, rate);
        out += "Cut short: " + end.why;
        if (frames > 0)
            out += report_format(" at field %" PRId64 ", %s into the scan", found.lastField,
                                 tape_time_text(at).c_str());
        // The last label is added only when the final span has time code.
        if (!found.spans.empty() && !found.spans.back().blank)
            out += " (last label " + label_of(found.spans.back().last, rate) + ")";
        out += ". The tape after that point was not read.\n";
    } else if (!end.why.empty()) {
        out += "Ended: " + end.why + "\n";
    }

    for (const std::string& note : end.notes) out += "Note: " + note + "\n";

    out += report_format("\nSegments (%zu):\n", found.spans.size());
    int n = 0;
    for (const TapeSpan& s : found.spans) out += span_line(++n, s, found);

    out += report_format("\nBreaks (%zu):\n", found.breaks.size());
    if (found.breaks.empty()) out += "  none: the time code runs on without a break\n";
    n = 0;
    for (const Break& b : found.breaks) {
        out +=
            report_format("  %2d  %s  field %" PRId64 "  ", ++n,
                          tape_time_text(fields_to_seconds(b.tapeFields, rate)).c_str(), b.field);
        out += break_words(b, rate);
        // The two fields differ only when polls were missed just before the break.
        if (b.sinceField != b.field)
            out += report_format(" (polls were missed: it may have come at any field from %" PRId64
                                 ")",
                                 b.sinceField);
        out += "\n";
    }
    return out;
}

bool write_scan_files(const std::string& dir, const ScanFindings& found, const ScanEnd& end,
                      std::string* error) {
    // The directory usually exists already from frames.csv, so EEXIST is not an error.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    // The && chain stops at the first file that fails, so later files are not written and `error`
    // names that first failure.
    return write_file(dir + "/breaks.csv", breaks_csv(found), error) &&
           write_file(dir + "/report.txt", report_text(found, end), error) &&
           write_file(dir + "/timeline.svg", timeline_svg(found, end), error);
}

} // namespace vdxhost
