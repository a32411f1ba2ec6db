#include "device_check.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vdxhost {

bool check_device(const std::string& path, std::string* reason) {
    // Non-blocking: a serial device may otherwise wait for its carrier.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    bool ok = true;
    if (!isatty(fd)) {
        *reason = "not a serial line (not a terminal device)";
        ok = false;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The serial library takes the same lock on the line it opens.
        *reason = errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno);
        ok = false;
    }
    close(fd); // also drops the lock
    return ok;
}

} // namespace vdxhost
