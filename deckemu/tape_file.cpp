#include "tape_file.h"
#include "label_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace deckemu {

namespace {

struct LineError {
    std::string text;
};

// A word of the file as an error shows it: quoted, shortened, nothing unprintable.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (size_t i = 0; i < word.size() && i < 32; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        out += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    if (word.size() > 32) out += "...";
    return out + "'";
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Two digits in each place, so that signs and spaces the label reader would
// take are refused.
bool shaped_like_a_label(const std::string& word) {
    if (word.size() != 11) return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 9, 10})
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

// A length in frames: digits only, at least one frame, at most a day of tape.
int64_t length_of(const std::string& word, int rate) {
    int64_t day = timecode::frames_per_day(rate, false);
    bool digits = !word.empty() && word.size() <= 9 &&
                  word.find_first_not_of("0123456789") == std::string::npos;
    int64_t n = digits ? std::stoll(word) : 0;
    if (n < 1 || n > day)
        throw LineError{"length " + quoted(word) + " must be a whole number of frames from 1 to " +
                        std::to_string(day)};
    return n;
}

TapeItem segment_of(const std::vector<std::string>& w, int rate) {
    if (w.size() < 3) throw LineError{"a segment needs a start label and a length in frames"};
    TapeItem item;
    item.drop = w[1].find(';') != std::string::npos;
    item.length = length_of(w[2], rate);
    bool userBits = false, dropWord = false;
    for (size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "drop" && !dropWord) {
            item.drop = dropWord = true;
        } else if (w[i] == "user-bits" && !userBits && i + 1 < w.size()) {
            auto bits = user_bits_from_text(w[++i]);
            if (!bits)
                throw LineError{"user bits " + quoted(w[i]) +
                                " must be 8 hex digits, as 12:34:56:78"};
            item.userBits = *bits;
            userBits = true;
        } else if (w[i] == "user-bits" && !userBits) {
            throw LineError{"user-bits needs 8 hex digits, as 12:34:56:78"};
        } else {
            throw LineError{"unexpected " + quoted(w[i]) +
                            " (a segment takes: LABEL LENGTH [drop] [user-bits HEX])"};
        }
    }
    if (item.drop && rate != 30)
        throw LineError{"drop-frame time code needs 30 frames a second, the deck runs at " +
                        std::to_string(rate)};
    auto tc = shaped_like_a_label(w[1]) ? timecode::parse_label(w[1]) : std::nullopt;
    if (!tc) throw LineError{"bad start label " + quoted(w[1]) + " (HH:MM:SS:FF)"};
    if (!timecode::label_valid(*tc, rate, item.drop)) {
        if (item.drop && timecode::label_valid(*tc, rate, false))
            throw LineError{"no label " + w[1] +
                            " in drop-frame time code (;00 and ;01 are skipped in minutes "
                            "not divisible by ten)"};
        throw LineError{"bad start label " + quoted(w[1]) + " (HH:MM:SS:FF at " +
                        std::to_string(rate) + " frames a second)"};
    }
    item.startLabel = timecode::label_to_frames(*tc, rate, item.drop);
    return item;
}

TapeItem item_of(const std::vector<std::string>& w, int rate) {
    if (w[0] == "segment") return segment_of(w, rate);
    if (w[0] == "blank") {
        if (w.size() != 2) throw LineError{"a blank takes one length in frames"};
        TapeItem item;
        item.blank = true;
        item.length = length_of(w[1], rate);
        return item;
    }
    throw LineError{"unknown word " + quoted(w[0]) + " (a line is a segment or a blank)"};
}

std::string too_large(const std::string& path) {
    return path + ": too large for a tape file (over " + std::to_string(kTapeFileMaxBytes / 1024) +
           " KiB)";
}

} // namespace

std::optional<std::array<uint8_t, 4>> user_bits_from_text(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ':') digits += c;
    if (digits.size() != 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::array<uint8_t, 4> bits{};
    for (size_t i = 0; i < 4; ++i)
        bits[3 - i] = uint8_t(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return bits;
}

int64_t tape_length(const TapeContents& tape) {
    if (tape.items.empty()) return 0;
    const TapeItem& last = tape.items.back();
    return last.tapeStart + last.length;
}

TapeFrame tape_frame_at(const TapeContents& tape, int64_t frame) {
    TapeFrame out;
    if (frame < 0 || frame >= tape_length(tape)) return out;
    // The last item starting at or before the frame.
    auto it = std::upper_bound(tape.items.begin(), tape.items.end(), frame,
                               [](int64_t f, const TapeItem& i) { return f < i.tapeStart; });
    const TapeItem& item = *std::prev(it);
    out.onTape = true;
    if (item.blank) return out;
    out.hasTime = true;
    out.drop = item.drop;
    out.userBits = item.userBits;
    int64_t day = timecode::frames_per_day(tape.rate, item.drop);
    out.label = (item.startLabel + (frame - item.tapeStart)) % day;
    return out;
}

int64_t tape_frame_of_label(const TapeContents& tape, const timecode::Label& label) {
    int64_t best = 0, bestDistance = -1;
    for (const TapeItem& item : tape.items) {
        if (item.blank) continue;
        timecode::Label tc = label;
        if (item.drop && tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) tc.frames = 2;
        if (!timecode::label_valid(tc, tape.rate, item.drop)) continue;
        int64_t day = timecode::frames_per_day(tape.rate, item.drop);
        int64_t offset =
            ((timecode::label_to_frames(tc, tape.rate, item.drop) - item.startLabel) % day + day) %
            day;
        if (offset < item.length) return item.tapeStart + offset;
        // Outside the segment: as far past its last label, or as far before its first.
        int64_t after = offset - (item.length - 1), before = day - offset;
        int64_t distance = std::min(after, before);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = before < after ? item.tapeStart : item.tapeStart + item.length - 1;
        }
    }
    return best;
}

std::optional<TapeContents> parse_tape_text(const std::string& text, const std::string& name,
                                            int rate, std::string* error) {
    TapeContents tape;
    tape.rate = rate;
    int64_t end = 0;
    int lineNo = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        auto w = words_of(line);
        if (w.empty()) continue;
        try {
            TapeItem item = item_of(w, rate);
            item.tapeStart = end;
            item.line = lineNo;
            end += item.length;
            if (end > timecode::frames_per_day(rate, false))
                throw LineError{"the tape would be longer than 24 hours"};
            tape.items.push_back(item);
        } catch (const LineError& e) {
            *error = name + ":" + std::to_string(lineNo) + ": " + e.text;
            return std::nullopt;
        }
    }
    if (tape.items.empty()) {
        *error = name + ": no segment or blank in the file";
        return std::nullopt;
    }
    return tape;
}

std::optional<TapeContents> read_tape_file(const std::string& path, int rate, std::string* error) {
    // Non-blocking: opening a pipe or a terminal must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot read: " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text, err;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        err = path + ": cannot read: " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        err = path + ": not a regular file";
    } else if (st.st_size > kTapeFileMaxBytes) {
        err = too_large(path);
    } else {
        char buf[8192];
        ssize_t n;
        // Bounded even if the file grows while it is read.
        while ((n = ::read(fd, buf, sizeof buf)) > 0 && int64_t(text.size()) <= kTapeFileMaxBytes)
            text.append(buf, size_t(n));
        if (n < 0)
            err = path + ": cannot read: " + std::strerror(errno);
        else if (int64_t(text.size()) > kTapeFileMaxBytes)
            err = too_large(path);
    }
    ::close(fd);
    if (!err.empty()) {
        *error = err;
        return std::nullopt;
    }
    return parse_tape_text(text, path, rate, error);
}

} // namespace deckemu
