#include "line_kind.h"

#include <sys/sysmacros.h>

namespace serialline {

const char* not_a_line(dev_t rdev) {
    unsigned m = major(rdev), n = minor(rdev);
    if (m == 5 && n == 0) return "the controlling terminal";
    if (m == 5 && n == 1) return "the system console";
    if (m == 5 && n == 2) return "the pseudo-terminal multiplexer";
    if (m == 4 && n < 64) return "a virtual console";
    if ((m >= 128 && m <= 135) || m == 2) return "a pseudo-terminal's master side";
    return nullptr;
}

bool is_pty_device(dev_t rdev) {
    unsigned m = major(rdev);
    // Unix 98 clients and masters, the old BSD pairs, and /dev/ptmx.
    return (m >= 128 && m <= 143) || m == 2 || m == 3 || (m == 5 && minor(rdev) == 2);
}

bool is_pty_client(dev_t rdev) {
    unsigned m = major(rdev);
    return (m >= 136 && m <= 143) || m == 3; // Unix 98 clients, old BSD clients
}

} // namespace serialline
