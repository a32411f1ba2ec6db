#include "printable.h"

#include <cstdio>

namespace vdxhost {

std::string escape_bytes(const std::string& text, bool highBytes) {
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

std::string printable(const std::string& name) {
    return escape_bytes(name, false);
}

} // namespace vdxhost
