/*
 * Builds a scan's timeline picture as one SVG string. timeline_svg drives a Plot through a fixed
 * order. First, scale fixes the tape-time span and the label range, which x and y read, so it must
 * come first. Then axes, spans and breaks append to the shared out buffer. Next, legend and list
 * stack below the plot, each returning the next free height, and the last height sets the page
 * size. The XML header and titles are built last and put in front of out.
 */
#include "scan_svg.h"

#include <algorithm>
#include <cinttypes>
#include <map>

#include "label_text.h"
#include "timecode_text.h"

namespace vdxhost {

namespace {

// Page and plot, in pixels.
constexpr double kWidth = 1000, kLeft = 110, kRight = 970, kTop = 70, kBottom = 420;
constexpr size_t kListedBreaks = 12; // more are counted, and found in report.txt

// Each of the characters &, <, > and the double quote becomes its entity, so that words can sit
// inside element text and the double-quoted attributes used here.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// One colour per break kind, shared by the markers, the legend and the list. The black fallback is
// reached only by a value outside the listed kinds.
const char* kind_colour(BreakKind k) {
    switch (k) {
    case BreakKind::JumpForward: return "#d62728";
    case BreakKind::JumpBack: return "#9467bd";
    case BreakKind::Repeat: return "#8c564b";
    case BreakKind::ResetToZero: return "#e377c2";
    case BreakKind::BlankStart: return "#555555";
    case BreakKind::BlankEnd: return "#17becf";
    case BreakKind::DropFrameChange: return "#ff7f0e";
    case BreakKind::UserBitsChange: return "#2ca02c";
    }
    return "#000000";
}

// Hyphens in the kind's name become spaces for the legend and its width estimate.
std::string kind_words(BreakKind k) {
    std::string name = break_kind_name(k);
    std::replace(name.begin(), name.end(), '-', ' ');
    return name;
}

// Seconds of tape, as tick labels show them: "m:ss", or "h:mm:ss" past an hour.
std::string tick_time(int64_t seconds, bool hours) {
    // For example, 3725 s shows as 1:02:05 with hours and as 62:05 without.
    if (hours)
        return report_format("%" PRId64 ":%02d:%02d", seconds / 3600, int(seconds / 60 % 60),
                             int(seconds % 60));
    return report_format("%" PRId64 ":%02d", seconds / 60, int(seconds % 60));
}

// A round step giving at most `most` ticks over `range` seconds.
int64_t tick_step(double range, int most) {
    static const int64_t steps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                    600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // Returns the first step whose tick count fits. For a range of 1300 s with most 10: 1300/60 ≈
    // 21.7 and 1300/120 ≈ 10.8 are too many ticks, while 1300/300 ≈ 4.3 fits, so 300. Ranges past
    // the list fall back to a day.
    for (int64_t s : steps)
        if (range / double(s) <= most) return s;
    return 86400;
}

// Carries the scan and the scales between the drawing steps; every drawing method appends its
// elements to out.
struct Plot {
    const ScanFindings& found;
    double seconds = 1;       // tape time across the plot
    double low = 0, high = 1; // labels, as frame counts, up the plot
    bool tickDrop = false;    // the counting the label ticks are shown in
    std::string out;

    // Turns fields since the scan's first field into a pixel across the plot, by their share of
    // the plotted seconds.
    double x(int64_t tapeFields) const {
        return kLeft + (kRight - kLeft) * fields_to_seconds(tapeFields, found.rate) / seconds;
    }
    // Turns a label's frame count into a pixel, with higher labels nearer the top. This needs high
    // above low, which scale's padding of at least a second of frames gives.
    double y(double frames) const {
        return kBottom - (kBottom - kTop) * (frames - low) / (high - low);
    }
    int64_t day(bool drop) const { return timecode::frames_per_day(found.rate, drop); }
    // A span whose last label is below its first has run across midnight.
    bool wraps(const TapeSpan& s) const { return s.last.frames < s.first.frames; }

    void scale() {
        // The span is held to at least 0.04 s, so that x never divides by zero.
        seconds =
            std::max(fields_to_seconds(found.lastField + 1 - found.firstField, found.rate), 0.04);
        bool any = false;
        for (const TapeSpan& s : found.spans) {
            if (s.blank) continue;
            double a = s.first.frames, b = s.last.frames;
            // A span across midnight widens the range to the whole day, from label 0 to the last
            // frame of the day.
            if (wraps(s)) a = 0, b = double(day(s.first.drop) - 1);
            // The first labelled span seeds the range and fixes the counting that the side ticks
            // use.
            if (!any) low = a, high = b, tickDrop = s.first.drop;
            low = std::min({low, a, b});
            high = std::max({high, a, b});
            any = true;
        }
        // Pads by 6% of the range each way, but by at least one second of frames. For example,
        // labels 90000 to 91000 at 25 fps give a pad of max(60, 25) = 60, so the range becomes
        // 89940 to 91060. The bottom is never taken below zero.
        double pad = std::max((high - low) * 0.06, double(found.rate));
        low = std::max(0.0, low - pad);
        high += pad;
    }

    void axes() {
        out += report_format(
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
            "stroke=\"#444\"/>\n",
            kLeft, kTop, kRight - kLeft, kBottom - kTop);
        // Tape time along the bottom.
        int64_t step = tick_step(seconds, 10);
        bool hours = seconds >= 3600;
        for (int64_t t = 0; double(t) <= seconds; t += step) {
            double px = kLeft + (kRight - kLeft) * double(t) / seconds;
            out += report_format(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                px, kTop, px, kBottom, px, kBottom + 18, tick_time(t, hours).c_str());
        }
        out +=
            report_format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">tape time since the "
                          "start of the scan</text>\n",
                          (kLeft + kRight) / 2, kBottom + 38);
        // Labels up the side, on round timecodes of the first recording's counting.
        int rate = found.rate;
        timecode::Label lowLabel = timecode::frames_to_label(int64_t(low), rate, tickDrop);
        // Seconds into the day of the lowest label, its frames dropped, so that ticks fall on
        // whole seconds.
        int64_t from = (lowLabel.hours * 60 + lowLabel.minutes) * 60 + lowLabel.seconds;
        double range = (high - low) / rate;
        int64_t lstep = tick_step(range, 7);
        // Drop-frame minutes but every tenth start at ;02: keep long steps on tenth minutes.
        if (tickDrop && lstep > 600) lstep = (lstep + 599) / 600 * 600;
        // Starts at the multiple of the step at or below the lowest label and never goes past the
        // day's 86400 s.
        for (int64_t s = from / lstep * lstep; s < 86400; s += lstep) {
            timecode::Label tc{int(s / 3600), int(s / 60 % 60), int(s % 60), 0};
            // A time that this counting skips (a drop-frame minute's frames 0 and 1) is moved to
            // frame 2, the first label that exists.
            if (!timecode::label_valid(tc, rate, tickDrop)) tc.frames = 2; // a drop-frame minute
            double frames = double(timecode::label_to_frames(tc, rate, tickDrop));
            // Ticks rise with s, so the first one past high ends the loop, while those below low
            // are only skipped.
            if (frames > high) break;
            if (frames < low) continue;
            double py = y(frames);
            out += report_format(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
                kLeft, py, kRight, py, kLeft - 6, py + 4,
                timecode::format_label(tc, tickDrop).c_str());
        }
        out += report_format("<text transform=\"translate(18 %.1f) rotate(-90)\" "
                             "text-anchor=\"middle\">timecode label</text>\n",
                             (kTop + kBottom) / 2);
    }

    void spans() {
        for (const TapeSpan& s : found.spans) {
            int64_t a = s.first.field - found.firstField, b = s.last.field - found.firstField;
            if (s.blank) {
                // Blank runs are shaded through the end of their last field, at least one pixel
                // wide, and get their word only when wider than 40 px.
                double x0 = x(a), x1 = x(b + 1);
                out += report_format("<rect class=\"blank\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
                                     "height=\"%.1f\" fill=\"#e4e4e4\"/>\n",
                                     x0, kTop, std::max(x1 - x0, 1.0), kBottom - kTop);
                if (x1 - x0 > 40)
                    out += report_format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
                                         "fill=\"#777\">blank</text>\n",
                                         (x0 + x1) / 2, kBottom - 8);
                continue;
            }
            if (!wraps(s)) {
                line(a, s.first.frames, b, s.last.frames);
                continue;
            }
            // Across midnight: up to the top of the day, then on from zero.
            int64_t d = day(s.first.drop);
            // Fields from the first label to the day's end, at two fields a frame. For example, a
            // span starting 10 frames before the day's end reaches the top 20 fields later, where
            // the second line starts again from label 0.
            int64_t wrapFields = (d - s.first.frames) * 2;
            line(a, s.first.frames, a + wrapFields, double(d));
            line(a + wrapFields, 0, b, s.last.frames);
        }
    }

    void line(int64_t a, double fa, int64_t b, double fb) {
        out +=
            report_format("<line class=\"label\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
                          "stroke=\"#1f77b4\" stroke-width=\"2.5\" stroke-linecap=\"round\"/>\n",
                          x(a), y(fa), x(b), y(fb));
    }

    void breaks() {
        std::map<int64_t, int> atField; // markers already at a field: stacked below
        int n = 0;
        for (const Break& b : found.breaks) {
            ++n;
            double px = x(b.tapeFields);
            // The marker sits at the label after the break, else at the one before it, else at
            // mid-height when neither has a time.
            const FieldObservation& at = b.after.hasTime ? b.after : b.before;
            double py = at.hasTime ? y(at.frames) : (kTop + kBottom) / 2;
            // Each further break at the same field sits 16 px lower, kept 8 px inside the plot;
            // the third break at one field sits 32 px below the first.
            py = std::clamp(py + 16.0 * atField[b.field]++, kTop + 8, kBottom - 8);
            const char* c = kind_colour(b.kind);
            out +=
                report_format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                              "stroke-dasharray=\"4 3\"/>\n",
                              px, kTop, px, kBottom, c);
            // The hover title pairs the break's number with its words, the same number printed
            // beside the marker and in the list.
            out += report_format("<circle class=\"break-marker\" cx=\"%.1f\" cy=\"%.1f\" r=\"6\" "
                                 "fill=\"%s\" stroke=\"#fff\"><title>%d: %s</title></circle>\n",
                                 px, py, c, n, escaped(break_words(b, found.rate)).c_str());
            out += report_format(
                "<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\" fill=\"%s\">%d</text>\n", px + 8,
                py - 6, c, n);
        }
    }

    double legend(double top) {
        double px = kLeft;
        // Each item moves px on by 30 px plus 7 px a character, a rough text width; "label" moves
        // it 65.
        auto item = [&](const std::string& swatch, const std::string& words) {
            out += swatch;
            out += report_format("<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", px + 16, top + 4,
                                 escaped(words).c_str());
            px += 30 + 7.0 * double(words.size());
        };
        item(report_format(
                 "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#1f77b4\" "
                 "stroke-width=\"2.5\"/>",
                 px, top, px + 12, top),
             "label");
        item(
            report_format("<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"#e4e4e4\" "
                          "stroke=\"#aaa\"/>",
                          px, top - 6),
            "blank tape");
        for (BreakKind k : {BreakKind::JumpForward, BreakKind::JumpBack, BreakKind::Repeat,
                            BreakKind::ResetToZero, BreakKind::BlankStart, BreakKind::BlankEnd,
                            BreakKind::DropFrameChange, BreakKind::UserBitsChange}) {
            // Starts a new row once less than 120 px remain before the plot's right edge.
            if (px > kRight - 120) {
                px = kLeft;
                top += 20;
            }
            item(report_format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"%s\"/>", px + 6, top,
                               kind_colour(k)),
                 kind_words(k));
        }
        // Returns the height below the last row, where the list begins.
        return top + 28;
    }

    double list(double top) {
        size_t n = 0;
        for (const Break& b : found.breaks) {
            // Writes only the first kListedBreaks; n then counts those written for the remainder
            // line.
            if (n == kListedBreaks) break;
            ++n;
            std::string text =
                report_format("%zu  %s  ", n,
                              tape_time_text(fields_to_seconds(b.tapeFields, found.rate)).c_str()) +
                break_words(b, found.rate);
            out += report_format("<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\">%s</text>\n", kLeft, top,
                                 kind_colour(b.kind), escaped(text).c_str());
            top += 18;
        }
        if (found.breaks.size() > n) {
            out +=
                report_format("<text x=\"%.1f\" y=\"%.1f\">... and %zu more breaks: see report.txt"
                              "</text>\n",
                              kLeft, top, found.breaks.size() - n);
            top += 18;
        }
        return top;
    }
};

} // namespace

std::string timeline_svg(const ScanFindings& found, const ScanEnd& end) {
    // The fields are given in declaration order: the scan, one second across, labels 0 to 1,
    // non-drop ticks and empty output. All but the first are replaced when scale runs.
    Plot p{found, 1, 0, 1, false, {}};
    p.scale();
    p.axes();
    p.spans();
    p.breaks();
    // The plot's right edge is where the covered tape ends, so the note goes at its top right.
    if (end.cutShort)
        p.out += report_format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" fill=\"#b00\">scan "
                               "cut short here</text>\n",
                               kRight - 4, kTop + 16);
    // The legend starts 68 px below the plot and the list follows it; the list's returned height
    // sizes the page.
    double bottom = p.list(p.legend(kBottom + 68));

    // Any rate but 25 is named as 29.97.
    std::string subtitle = found.rate == 25 ? "25 fps" : "29.97 fps";
    subtitle +=
        ", " +
        tape_time_text(fields_to_seconds(found.lastField + 1 - found.firstField, found.rate)) +
        " of tape, " + std::to_string(found.breaks.size()) +
        (found.breaks.size() == 1 ? " break" : " breaks");
    if (end.cutShort) subtitle += "; cut short: " + end.why;

    std::string svg =
        report_format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
                      "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" "
                      "font-size=\"12\">\n",
                      kWidth, bottom + 10, kWidth, bottom + 10);
    svg += report_format("<rect width=\"100%%\" height=\"100%%\" fill=\"#fff\"/>\n"
                         "<text x=\"%.1f\" y=\"28\" font-size=\"18\" font-weight=\"bold\">Timecode "
                         "against tape time</text>\n"
                         "<text x=\"%.1f\" y=\"50\" fill=\"#444\">%s</text>\n",
                         kLeft, kLeft, escaped(subtitle).c_str());
    // The header and titles come first, then the drawing gathered in p.out.
    return svg + p.out + "</svg>\n";
}

} // namespace vdxhost
