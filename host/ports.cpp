#include "ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "house_clock.h"
#include "printable.h"
#include "line_kind.h"
#include "line_use.h"
#include "raw_format.h"
#include "serial_ports.h"

namespace vdxhost {

namespace {

// A deck answers within milliseconds; a loaded machine gets generous room.
constexpr int64_t kProbeWait = 500'000'000;
constexpr int kExitOk = 0, kExitFailed = 1;

// The device-type request, and the reply it expects: 12 11 with two bytes.
const uint8_t kDeviceTypeRequest[] = {0x00, 0x11, 0x11};

// The line, open, locked and set up for the probe; given back as it was.
struct ProbeLine {
    int fd = -1;
    termios before{};
    bool set = false;
    ~ProbeLine() {
        if (fd < 0) return;
        if (set) tcsetattr(fd, TCSANOW, &before);
        close(fd); // also drops the lock
    }
};

std::string device_type_words(uint8_t a, uint8_t b) {
    char text[96];
    std::snprintf(text, sizeof text, "a 9-pin deck, device type %02X %02X, %s", a, b,
                  (a & 0x01) ? "25 frames a second" : "30 frames a second (29.97)");
    return text;
}

// Reads bytes until `want` have come or the wait is over.
size_t read_reply(int fd, uint8_t* buf, size_t want) {
    size_t got = 0;
    int64_t deadline = timecode::now_ust() + kProbeWait;
    while (got < want) {
        int64_t left = deadline - timecode::now_ust();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, int(left / 1'000'000) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t n = read(fd, buf + got, want - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

} // namespace

Probe probe_line(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {false, std::strerror(errno)};
    if (const char* what = S_ISCHR(st.st_mode) ? serialline::not_a_line(st.st_rdev) : nullptr)
        return {false, std::string(what) + ", not a serial line"};
    ProbeLine line;
    line.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.fd < 0) return {false, std::string("cannot open: ") + std::strerror(errno)};
    if (!isatty(line.fd)) return {false, "not a serial line (not a terminal device)"};
    // The plug-in and deckemu take the same lock on a line they use.
    if (int err = serialline::lock_line(line.fd))
        return {false, err == EWOULDBLOCK ? "in use by another program" : std::strerror(err)};
    if (tcgetattr(line.fd, &line.before) != 0) return {false, "not a serial line"};
    const termios t = serialline::raw_settings(line.before, CS8 | PARENB | PARODD, B38400);
    // A pseudo-terminal refuses parity; it carries the bytes all the same.
    const bool pty = serialline::is_pty_device(st.st_rdev);
    std::string detail;
    line.set = true;
    serialline::FormatResult set = serialline::set_format(line.fd, t, pty, "line", &detail);
    if (set == serialline::FormatResult::Refused)
        return {false, "line settings refused: " + detail};
    if (set != serialline::FormatResult::Taken)
        return {false, "the line refused 38400 baud, 8 data bits, odd parity: " + detail};
    tcflush(line.fd, TCIOFLUSH);
    if (write(line.fd, kDeviceTypeRequest, sizeof kDeviceTypeRequest) !=
        ssize_t(sizeof kDeviceTypeRequest))
        return {false, std::string("cannot write: ") + std::strerror(errno)};
    uint8_t reply[5] = {};
    size_t got = read_reply(line.fd, reply, sizeof reply);
    if (got == 0) return {false, "silent: no deck answers"};
    bool framed =
        got == sizeof reply && uint8_t(reply[0] + reply[1] + reply[2] + reply[3]) == reply[4];
    if (framed && reply[0] == 0x12 && reply[1] == 0x11)
        return {true, device_type_words(reply[2], reply[3])};
    if (got >= 3 && reply[0] == 0x11 && reply[1] == 0x12)
        return {false, "something answers, but refuses the device-type request"};
    return {false, "something answers, but not as a 9-pin deck"};
}

int run_ports(const std::vector<std::string>& paths, bool probe) {
    std::vector<SerialPortName> ports;
    if (paths.empty())
        ports = ts_serial_ports();
    else
        for (const std::string& p : paths) ports.push_back({p, ""});
    if (ports.empty() && !probe) {
        std::fprintf(stderr, "vdxhost: no serial lines found\n");
        return kExitOk;
    }
    int status = kExitOk;
    for (const SerialPortName& port : ports) {
        std::string line = printable(port.path);
        if (!port.target.empty()) line += " -> " + printable(port.target);
        if (probe) {
            Probe p = probe_line(port.path);
            line += "  " + p.words;
            if (!p.deck && !paths.empty()) status = kExitFailed;
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    return status;
}

} // namespace vdxhost
