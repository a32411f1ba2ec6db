/*
 * Escapes names for printing: printable_sequence measures one printable UTF-8 character at a
 * position, and shown_name copies such characters, writes a backslash as two, and any other byte
 * as \xNN.
 */
#include "shown_name.h"

#include <cstdint>
#include <cstdio>

namespace {

void put_escaped(std::string& out, uint8_t b) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    out += buf;
}

} // namespace

size_t printable_sequence(std::string_view s, size_t i) {
    const uint8_t b = uint8_t(s[i]);
    if (b >= 0x20 && b < 0x7F) return 1;
    size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF4 ? 4
                                          : 0;
    if (len == 0 || i + len > s.size()) return 0;
    // 0x7F >> len keeps the lead byte's payload bits: 5 for a 2-byte lead, 4 for 3, 3 for 4.
    uint32_t cp = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const uint8_t c = uint8_t(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
    // surrogates.
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp <= 0x9F) return 0; // the C1 controls, which some terminals obey
    return len;
}

std::string shown_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        if (name[i] == '\\') {
            out += "\\\\";
            ++i;
        } else if (const size_t n = printable_sequence(name, i)) {
            out.append(name.substr(i, n));
            i += n;
        } else {
            put_escaped(out, uint8_t(name[i]));
            ++i;
        }
    }
    return out;
}
