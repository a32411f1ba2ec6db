// What a scan writes into its report folder: frames.csv (one row per field),
// breaks.csv (one row per break), report.txt (the tape in words) and, from
// scan_svg.h, timeline.svg.
#ifndef HOST_SCAN_REPORT_H
#define HOST_SCAN_REPORT_H

#include <string>
#include <vector>

#include "scan_breaks.h"

namespace vdxhost {

// How the pass ended: at the end of the tape or the point asked for, or cut
// short (Ctrl-C, the deck stopped answering), with the reason in words.
struct ScanEnd {
    bool cutShort = false;
    std::string why;                // "stopped by Ctrl-C", "the deck stopped answering", ...
    std::vector<std::string> notes; // what the pass could not see, each a sentence
};

// frames.csv: the columns `watch --log` writes; no timecode over blank tape.
std::string frames_csv_header();
std::string frames_csv_row(const FieldObservation& o, int rate);

struct Report;
// A status report as a frames.csv row sees it: its field, the field's start by
// the house-sync rule, the label, the mode.
FieldObservation report_observation(const Report& r, int rate);

// breaks.csv, header and rows.
std::string breaks_csv(const ScanFindings& found);

// report.txt.
std::string report_text(const ScanFindings& found, const ScanEnd& end);

// Frames of tape the pass covered, from its first field's frame to its last's.
int64_t scan_frames(const ScanFindings& found);

// printf into a string of whatever length it needs.
std::string report_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "0:02:00.12": hours, minutes, seconds to the hundredth.
std::string tape_time_text(double seconds);

// "12:34:56:78".
std::string user_bits_text(uint32_t bits);

// A break in words, without its place: "the label jumps forward 200 frames
// (00:00:08:00): 01:00:01:24, then 01:00:10:00".
std::string break_words(const Break& b, int rate);

// Writes breaks.csv, report.txt and timeline.svg into `dir`, making it if
// needed. False with `error` one line naming the file when one cannot be written.
bool write_scan_files(const std::string& dir, const ScanFindings& found, const ScanEnd& end,
                      std::string* error);

} // namespace vdxhost

#endif
