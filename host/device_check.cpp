#include "device_check.h"

#include "line_kind.h"
#include "line_use.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdxhost {

bool device_path(const std::string& given, std::string* path, std::string* error) {
    std::string full = given;
    if (full[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd) {
            *error = "cannot tell where " + given + " is: " + std::strerror(errno);
            return false;
        }
        full = std::string(cwd) + "/" + given;
        std::free(cwd);
    }
    if (full.size() > kLongestDevicePath) {
        *error = "the device path " + full + " is longer than the " +
                 std::to_string(kLongestDevicePath) + " characters the plug-in takes";
        return false;
    }
    *path = full;
    return true;
}

bool check_device(const std::string& path, std::string* reason) {
    // Asked before the open: opening /dev/ptmx would make a new pseudo-terminal.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        if (const char* what = serialline::not_a_line(st.st_rdev)) {
            *reason = std::string(what) + ", not a serial line";
            return false;
        }
    }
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
    } else if (int err = serialline::lock_line(fd)) {
        // The serial library takes the same lock on the line it opens.
        *reason = err == EWOULDBLOCK ? "in use by another program" : std::strerror(err);
        ok = false;
    }
    close(fd); // also drops the lock
    return ok;
}

} // namespace vdxhost
