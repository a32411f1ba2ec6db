// A status report in words or as JSON: mode, timecode and the conditions the
// deck's status bytes report.
#include "session.h"
#include "timecode_text.h"

namespace vdxhost {

namespace {

struct Condition {
    int byte;
    uint8_t mask;
    const char* words;
};

// The status bits a user acts on, in the order they are shown.
constexpr Condition kConditions[] = {
    {0, 0x01, "local"},    {0, 0x20, "no cassette"}, {8, 0x01, "record inhibit"},
    {8, 0x10, "tape end"}, {2, 0x80, "servo lock"},
};

std::string timecode_text(const Report& r) {
    return r.timeKnown() ? frames_to_timecode(r.timeCode, r.rate, r.drop) : "--:--:--:--";
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

} // namespace

std::string mode_words(int16_t mode) {
    switch (mode) {
    case kModeStop: return "stop";
    case kModePlay: return "play";
    case kModeStill: return "still";
    case kModeFastForward: return "fast forward";
    case kModeRewind: return "rewind";
    case kModeRecord: return "record";
    case kModeForward: return "forward (shuttle)";
    case kModeReverse: return "reverse (shuttle)";
    default: return "unknown mode";
    }
}

std::vector<std::string> condition_words(const Report& r) {
    std::vector<std::string> words;
    if (!r.hasNews) return words;
    for (const Condition& c : kConditions)
        if (r.news.status[c.byte] & c.mask) words.push_back(c.words);
    return words;
}

std::string report_line(const Report& r) {
    std::string line = mode_words(r.mode) + " " + timecode_text(r);
    std::vector<std::string> words = condition_words(r);
    for (size_t i = 0; i < words.size(); ++i) line += (i == 0 ? "  " : ", ") + words[i];
    return line;
}

std::string report_json(const Report& r) {
    std::string out = "{\"mode\":" + json_string(mode_words(r.mode));
    if (r.timeKnown())
        out += ",\"timecode\":" + json_string(timecode_text(r)) +
               ",\"frames\":" + std::to_string(r.timeCode);
    else
        out += ",\"timecode\":null,\"frames\":null";
    out += ",\"field\":" + std::to_string(r.msc) + ",\"ust\":" + std::to_string(r.ust) +
           ",\"conditions\":[";
    std::vector<std::string> words = condition_words(r);
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += ',';
        out += json_string(words[i]);
    }
    return out + "]}";
}

} // namespace vdxhost
