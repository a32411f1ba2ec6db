// The serial device behind the ports: opened once per process and shared by its
// one receive and one transmit port, kept from other programs, set to raw mode in
// the asked format and checked that it took it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "line_kind.h"
#include "line_use.h"
#include "raw_format.h"
#include "tserialio_internal.h"

struct TsLine {
    dev_t dev;
    ino_t ino;
    pid_t owner; // a forked child must not share its parent's descriptor
    int fd;
    bool isPty;
    // One format per line: a second port may join only in the other direction
    // and with the same format, or it would re-format the line under the first.
    tcflag_t cflag;
    speed_t baud;
    bool receiving;
    bool transmitting;
    // The line's settings before this process set it up, put back when it lets
    // the line go, as a well-behaved serial program does.
    termios before;
};

namespace {

std::mutex gLinesMu;
// The open lines. Made with the first line and freed with the last, never by a static
// destructor: a host may exit with ports still open, and a plug-in's unload handler that
// closes them runs after this file's static objects are gone; nor may it outlive the
// last line, or every unload of a plug-in would leak it.
std::vector<TsLine*>* gLines = nullptr;

bool& direction_flag(TsLine* line, int direction) {
    return direction == TS_DIRECTION_RECEIVE ? line->receiving : line->transmitting;
}

// The descriptor of a line being opened; closed, with its exclusive mode taken
// back, unless the open completes.
struct OpenedDevice {
    int fd = -1;
    bool exclusive = false;
    ~OpenedDevice() {
        if (fd < 0) return;
        if (exclusive) ioctl(fd, TIOCNXCL);
        close(fd); // also drops the lock
    }
};

TSstatus set_line(int fd, const TSconfigRec& config, bool isPty) {
    const char* path = config.name.c_str();
    termios current{};
    if (tcgetattr(fd, &current) != 0) {
        ts_trace(config.debug, "%s: not a terminal: %s", path, strerror(errno));
        return TS_ERROR_LINE_SETUP;
    }
    termios wanted{};
    if (!ts_line_settings(config, current, &wanted)) {
        ts_trace(config.debug, "%s: unsupported speed %u", path, config.baud);
        return TS_ERROR_LINE_SETUP;
    }
    std::string detail;
    switch (serialline::set_format(fd, wanted, isPty, "device", &detail)) {
    case serialline::FormatResult::Taken: return TS_SUCCESS;
    case serialline::FormatResult::Refused:
        ts_trace(config.debug, "%s: line settings refused: %s", path, detail.c_str());
        break;
    case serialline::FormatResult::Unreadable:
        ts_trace(config.debug, "%s: line settings unreadable: %s", path, detail.c_str());
        break;
    case serialline::FormatResult::NotTaken:
        ts_trace(config.debug, "%s: the device refused %s: %s", path,
                 ts_format_text(config.cflag, config.baud).c_str(), detail.c_str());
        break;
    }
    return TS_ERROR_LINE_SETUP;
}

// USB adapters hold received bytes back for a latency timer (16 ms on common
// ones) before passing them on, which would make every arrival stamp late. Low
// latency delivers them at once. A device without the setting (a pty) keeps its
// own timing.
void ask_low_latency(int fd, const TSconfigRec& config) {
    int err = 0;
    switch (serialline::ask_low_latency(fd, &err)) {
    case serialline::LowLatency::On: break;
    case serialline::LowLatency::NoSetting:
        ts_trace(config.debug, "%s: no low-latency setting (%s)", config.name.c_str(),
                 strerror(err));
        break;
    case serialline::LowLatency::Refused:
        ts_trace(config.debug, "%s: low latency refused (%s); arrival stamps may be late",
                 config.name.c_str(), strerror(err));
        break;
    }
}

TsLine* find_line(const struct stat& st) {
    pid_t self = getpid();
    if (!gLines) return nullptr;
    for (TsLine* line : *gLines)
        if (line->dev == st.st_dev && line->ino == st.st_ino && line->owner == self) return line;
    return nullptr;
}

TSstatus join_line(TsLine* line, const TSconfigRec& config) {
    const char* path = config.name.c_str();
    if (direction_flag(line, config.direction)) {
        ts_trace(config.debug, "%s: a %s port is already open on this line", path,
                 config.direction == TS_DIRECTION_RECEIVE ? "receive" : "transmit");
        return TS_ERROR_IN_USE;
    }
    if (line->cflag != config.cflag || line->baud != config.baud) {
        ts_trace(config.debug, "%s: the line is open as %s; a port as %s would change it", path,
                 ts_format_text(line->cflag, line->baud).c_str(),
                 ts_format_text(config.cflag, config.baud).c_str());
        return TS_ERROR_LINE_SETUP;
    }
    direction_flag(line, config.direction) = true;
    return TS_SUCCESS;
}

TSstatus open_line(const TSconfigRec& config, TsLine** out) {
    const char* path = config.name.c_str();
    OpenedDevice device;
    // Non-blocking so that the open itself never waits for a modem line and the
    // port threads can always be woken; they wait in poll, not in read or write.
    device.fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device.fd < 0) {
        int err = errno;
        ts_trace(config.debug, "%s: %s", path,
                 err == EBUSY ? "in exclusive use by another program" : strerror(err));
        return err == EBUSY ? TS_ERROR_IN_USE : TS_ERROR_OPEN_FAILED;
    }
    if (!isatty(device.fd)) {
        ts_trace(config.debug, "%s: not a terminal", path);
        return TS_ERROR_LINE_SETUP;
    }
    struct stat st {};
    if (fstat(device.fd, &st) != 0) {
        ts_trace(config.debug, "%s: %s", path, strerror(errno));
        return TS_ERROR_OPEN_FAILED;
    }
    if (const char* what = serialline::not_a_line(st.st_rdev)) {
        ts_trace(config.debug, "%s: %s, not a serial line", path, what);
        return TS_ERROR_LINE_SETUP;
    }
    // The lock keeps out every program that takes it (another plug-in, deckemu);
    // exclusive mode below keeps out every other open but root's.
    if (int err = serialline::lock_line(device.fd)) {
        ts_trace(config.debug, "%s: %s", path,
                 err == EWOULDBLOCK ? "in use by another process" : strerror(err));
        return err == EWOULDBLOCK ? TS_ERROR_IN_USE : TS_ERROR_OPEN_FAILED;
    }
    bool pty = serialline::is_pty_device(st.st_rdev);
    termios before{};
    if (tcgetattr(device.fd, &before) != 0) {
        ts_trace(config.debug, "%s: not a terminal: %s", path, strerror(errno));
        return TS_ERROR_LINE_SETUP;
    }
    TSstatus status = set_line(device.fd, config, pty);
    if (status != TS_SUCCESS) tcsetattr(device.fd, TCSANOW, &before);
    if (status != TS_SUCCESS) return status;
    if (serialline::take_exclusive(device.fd))
        device.exclusive = true;
    else
        ts_trace(config.debug, "%s: exclusive mode refused: %s", path, strerror(errno));
    ask_low_latency(device.fd, config);
    // Bytes that came before the open have no meaningful arrival time.
    tcflush(device.fd, TCIFLUSH);

    auto line = std::make_unique<TsLine>(TsLine{st.st_dev, st.st_ino, getpid(), device.fd, pty,
                                                config.cflag, config.baud, false, false, before});
    direction_flag(line.get(), config.direction) = true;
    if (!gLines) gLines = new std::vector<TsLine*>;
    gLines->push_back(line.get());
    device.fd = -1; // the line owns it now
    *out = line.release();
    return TS_SUCCESS;
}

} // namespace

TSstatus ts_line_acquire(const TSconfigRec& config, TsLine** out, int* fd, bool* isPty) {
    std::lock_guard<std::mutex> lock(gLinesMu);
    const char* path = config.name.c_str();
    struct stat st {};
    if (stat(path, &st) != 0) {
        ts_trace(config.debug, "%s: %s", path, strerror(errno));
        return TS_ERROR_OPEN_FAILED;
    }
    TsLine* line = find_line(st);
    TSstatus status = line ? join_line(line, config) : open_line(config, &line);
    if (status != TS_SUCCESS) return status;
    *out = line;
    *fd = line->fd;
    *isPty = line->isPty;
    return TS_SUCCESS;
}

void ts_line_release(TsLine* line, int direction) {
    std::lock_guard<std::mutex> lock(gLinesMu);
    direction_flag(line, direction) = false;
    if (line->receiving || line->transmitting) return;
    std::erase(*gLines, line);
    if (gLines->empty()) {
        delete gLines;
        gLines = nullptr;
    }
    serialline::give_back(line->fd, line->before);
    close(line->fd); // also drops the lock
    delete line;
}
