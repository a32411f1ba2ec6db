// Names as the programs print them: a file or device name may hold any byte but
// '/' and NUL, and a control character sent raw to a terminal would act on it
// (an escape sequence in a name could clear the screen). Each control character
// (below 0x20, and 0x7F) and each backslash is written as \xHH or \\; with
// `highBytes`, each byte above 0x7F too (pure ASCII out).
#ifndef TW_PLATFORM_PRINTABLE_NAME_H
#define TW_PLATFORM_PRINTABLE_NAME_H

#include <cstdio>
#include <string>

inline std::string ts_printable(const std::string& text, bool highBytes = false) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F || (highBytes && c > 0x7F)) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

#endif
