/*
 * Converts labels between text and Label fields. parse_label reads four digit fields with its own
 * scanner, and format_label prints them zero-padded. Neither one checks field ranges.
 */
#include "label_text.h"

#include <cstdio>

namespace timecode {

std::optional<Label> parse_label(const std::string& text) {
    // Four fields of one or two digits; no signs or spaces, which a number reader takes.
    int fields[4] = {};
    size_t at = 0;
    for (int f = 0; f < 4; ++f) {
        if (f > 0) {
            if (at >= text.size() || (text[at] != ':' && text[at] != ';' && text[at] != '.'))
                return std::nullopt;
            ++at;
        }
        size_t digits = 0;
        // Up to three digits are read so that the check below can refuse a third one, and
        // "100:00:00:00" fails instead of being read as 10.
        while (at < text.size() && digits < 3 && text[at] >= '0' && text[at] <= '9') {
            fields[f] = fields[f] * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 2) return std::nullopt;
    }
    // Text left after the frames field, as in "01:02:03:04x", makes the whole label malformed.
    if (at != text.size()) return std::nullopt;
    return Label{fields[0], fields[1], fields[2], fields[3]};
}

std::string format_label(const Label& tc, bool drop) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%c%02d", tc.hours, tc.minutes, tc.seconds,
                  drop ? ';' : ':', tc.frames);
    return buf;
}

} // namespace timecode
