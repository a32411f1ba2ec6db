/*
 * Both functions forward to ts_printable, and printable always passes false, so bytes above 0x7F
 * stay as they are.
 */
#include "printable.h"

#include "printable_name.h"

namespace vdxhost {

std::string escape_bytes(const std::string& text, bool highBytes) {
    return ts_printable(text, highBytes);
}

std::string printable(const std::string& name) {
    return ts_printable(name, false);
}

} // namespace vdxhost
