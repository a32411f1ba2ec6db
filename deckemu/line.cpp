#include "line.h"
#include "line_format.h"
#include "line_kind.h"
#include "line_use.h"
#include "pty_master.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace deckemu {

bool open_pty(Pty& pty, std::string& error) {
    if (!serialline::open_pty_pair(&pty.master, &pty.slave, &pty.path, &error)) return false;
    const char* name = pty.path.c_str();
    if (!set_line_format(pty.slave, error) || !set_line_format(pty.master, error)) {
        close_pty(pty);
        return false;
    }
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    // Watching starts before anyone knows the path, so every client is seen.
    pty.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (pty.watch >= 0 && inotify_add_watch(pty.watch, name, IN_OPEN | IN_CLOSE) < 0) {
        close(pty.watch);
        pty.watch = -1;
    }
    return true;
}

void clear_pty_parity(int slave) {
    termios t{};
    if (tcgetattr(slave, &t) != 0 || !(t.c_cflag & PARODD)) return;
    t.c_cflag &= ~tcflag_t(PARODD);
    tcsetattr(slave, TCSANOW, &t);
}

void close_pty(Pty& pty) {
    if (pty.watch >= 0) close(pty.watch);
    if (pty.slave >= 0) close(pty.slave);
    if (pty.master >= 0) close(pty.master);
    pty.watch = pty.slave = pty.master = -1;
}

namespace {

// What kind of file `st` is, for a message that says why it is not a line.
const char* file_kind(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISBLK(st.st_mode)) return "a block device";
    return "not a character device";
}

// The kernel's class of a character device ("tty", "mem", "misc" ...), read
// without opening it: opening some devices does something (a watchdog arms).
// Empty when the system does not say (pseudo-terminal slaves, no sysfs).
std::string device_class(const struct stat& st) {
    std::string link = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                       std::to_string(minor(st.st_rdev)) + "/subsystem";
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    std::string t(target, size_t(n));
    return t.substr(t.rfind('/') + 1);
}

} // namespace

void close_serial(int fd, const termios& saved) {
    // Replies nobody took are dropped, so closing does not wait on the line.
    tcflush(fd, TCIOFLUSH);
    serialline::give_back(fd, saved);
    close(fd);
}

int open_serial(const std::string& path, std::string& error, termios& saved) {
    // Nothing is opened, let alone written, before the path is known to be a line.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    std::string notLine = path + ": not a serial line (";
    if (!S_ISCHR(st.st_mode)) {
        error = notLine + file_kind(st) + ")";
        return -1;
    }
    std::string cls = device_class(st);
    if (!cls.empty() && cls != "tty") {
        error = notLine + "a '" + cls + "' device, not a terminal)";
        return -1;
    }
    if (const char* what = serialline::not_a_line(st.st_rdev)) {
        error = notLine + what + ")";
        return -1;
    }
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == EBUSY ? path + ": in use by another program (held exclusive)"
                               : "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != st.st_rdev) {
        error = path + ": changed while being opened";
        close(fd);
        return -1;
    }
    if (!isatty(fd)) {
        error = notLine + "a character device that is not a terminal)";
        close(fd);
        return -1;
    }
    serial_struct serial{};
    if (!serialline::is_pty_client(st.st_rdev) && ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        error = notLine + "a terminal that is not a serial port)";
        close(fd);
        return -1;
    }
    // The same lock the serial library takes, so a deck and a controller in this
    // system never share a line; exclusive mode keeps out programs that do not lock.
    if (int err = serialline::lock_line(fd)) {
        error = path + (err == EWOULDBLOCK ? ": in use by another program"
                                           : ": cannot lock: " + std::string(std::strerror(err)));
        close(fd);
        return -1;
    }
    serialline::take_exclusive(fd);
    if (tcgetattr(fd, &saved) != 0) {
        error = path + ": cannot read the line settings: " + std::strerror(errno);
        ioctl(fd, TIOCNXCL);
        close(fd);
        return -1;
    }
    if (!set_line_format(fd, error)) {
        error = path + ": " + error;
        close_serial(fd, saved);
        return -1;
    }
    serialline::ask_low_latency(fd);
    // Bytes from before the deck was there are nobody's command.
    tcflush(fd, TCIFLUSH);
    return fd;
}

} // namespace deckemu
