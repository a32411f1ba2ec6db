/*
 * Creates pseudo-terminals: open_pty_master opens, grants and unlocks a master and returns its
 * client's path, open_pty_pair also opens that client, and make_raw puts any terminal in raw mode.
 */
#include "pty_master.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace serialline {

int open_pty_master(std::string* path, std::string* error) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        *error = std::string("posix_openpt: ") + std::strerror(errno);
        return -1;
    }
    // ptsname_r fails rather than truncating when the name does not fit in 128 bytes, and the
    // master is then closed.
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        *error = std::string("pseudo-terminal: ") + std::strerror(errno);
        close(master);
        return -1;
    }
    *path = name;
    return master;
}

bool open_pty_pair(int* master, int* client, std::string* path, std::string* error) {
    *master = open_pty_master(path, error);
    if (*master < 0) return false;
    *client = open(path->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*client >= 0) return true;
    *error = "cannot open " + *path + ": " + std::strerror(errno);
    // The master is closed and set to -1, so a failed pair leaves the caller no open descriptor.
    close(*master);
    *master = -1;
    return false;
}

bool make_raw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

} // namespace serialline
