// Names as the programs print them: a file or device name may hold any byte but
// '/' and NUL, and a control character sent raw to a terminal would act on it.
#ifndef HOST_PRINTABLE_H
#define HOST_PRINTABLE_H

#include <string>

namespace vdxhost {

// The name with each control character (below 0x20, and 0x7F) and each
// backslash written as \xHH or \\; everything else as it is.
std::string printable(const std::string& name);

// The same, and with `highBytes` also each byte above 0x7F: pure ASCII out.
std::string escape_bytes(const std::string& text, bool highBytes = true);

} // namespace vdxhost

#endif
