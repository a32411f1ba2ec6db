#include "line_format.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace deckemu {

namespace {

// None of these may stay on: bytes would be translated, swallowed or answered
// with flow-control bytes (0x0D, 0x11 and 0x13 are data on a 9-pin line).
constexpr tcflag_t kSoftFlow = IXON | IXOFF | IXANY;
constexpr tcflag_t kInputTranslation = IGNCR | ICRNL | INLCR | IUCLC | ISTRIP | PARMRK | BRKINT;
constexpr tcflag_t kLineEditing = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN;

const char* parity_name(tcflag_t cflag) {
    if (!(cflag & PARENB)) return "none";
    if (cflag & CMSPAR) return (cflag & PARODD) ? "mark" : "space";
    return (cflag & PARODD) ? "odd" : "even";
}

int data_bits(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

int baud(speed_t s) {
    switch (s) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return -1; // some other speed
    }
}

std::string speed_text(speed_t s) {
    int b = baud(s);
    return b < 0 ? std::string("another speed") : std::to_string(b);
}

void note(std::string& text, const std::string& what) {
    if (!text.empty()) text += "; ";
    text += what;
}

// "parity odd (the line has none)"
std::string asked_has(const std::string& what, const std::string& asked, const std::string& has) {
    return what + " " + asked + " (the line has " + has + ")";
}

} // namespace

termios line_settings(const termios& current, bool pty) {
    termios t = current;
    // A break is no byte; a byte with a parity or framing error is dropped, so
    // the command it belonged to ends in the time-out NACK rather than running
    // with a wrong byte.
    t.c_iflag = IGNBRK | (pty ? 0 : INPCK | IGNPAR);
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CS8 | CREAD | CLOCAL | (pty ? 0 : PARENB | PARODD);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (!pty) {
        cfsetispeed(&t, B38400);
        cfsetospeed(&t, B38400);
    }
    return t;
}

std::string line_refusal(const termios& wanted, const termios& got, bool pty) {
    std::string text;
    if (got.c_iflag & kSoftFlow) note(text, "software flow control stays on");
    if (got.c_iflag & kInputTranslation) note(text, "input translation stays on");
    if (got.c_oflag & OPOST) note(text, "output processing stays on");
    if (got.c_lflag & kLineEditing) note(text, "line editing or echo stays on");
    if (got.c_cc[VMIN] != 1 || got.c_cc[VTIME] != 0) note(text, "reads do not end at one byte");
    if ((got.c_cflag & (CREAD | CLOCAL)) != (CREAD | CLOCAL))
        note(text, "receiver off or modem lines watched");
    if (got.c_cflag & CRTSCTS) note(text, "RTS/CTS flow control stays on");
    if (got.c_cflag & CSTOPB) note(text, "stop bits 1 (the line has 2)");
    if (pty) return text;

    if (data_bits(got.c_cflag) != data_bits(wanted.c_cflag))
        note(text, asked_has("data bits", std::to_string(data_bits(wanted.c_cflag)),
                             std::to_string(data_bits(got.c_cflag))));
    if (std::strcmp(parity_name(got.c_cflag), parity_name(wanted.c_cflag)) != 0)
        note(text, asked_has("parity", parity_name(wanted.c_cflag), parity_name(got.c_cflag)));
    if ((got.c_iflag & (INPCK | IGNPAR)) != (wanted.c_iflag & (INPCK | IGNPAR)))
        note(text, "parity errors not checked");
    if (cfgetospeed(&got) != cfgetospeed(&wanted) || cfgetispeed(&got) != cfgetispeed(&wanted))
        note(text, asked_has("speed", speed_text(cfgetospeed(&wanted)),
                             speed_text(cfgetospeed(&got)) + " out, " +
                                 speed_text(cfgetispeed(&got)) + " in"));
    return text;
}

bool is_pty_device(dev_t rdev) {
    unsigned m = major(rdev);
    // Unix 98 slaves and masters, the old BSD pairs, and /dev/ptmx itself.
    return (m >= 128 && m <= 143) || m == 2 || m == 3 || (m == 5 && minor(rdev) == 2);
}

bool set_line_format(int fd, std::string& error) {
    struct stat st {};
    termios current{};
    if (fstat(fd, &st) != 0 || tcgetattr(fd, &current) != 0) {
        error = std::string("not a terminal: ") + std::strerror(errno);
        return false;
    }
    bool pty = is_pty_device(st.st_rdev);
    termios wanted = line_settings(current, pty);
    // A pseudo-terminal may answer EINVAL to a change it cannot make (parity)
    // while making the rest; what it then holds is what counts.
    if (tcsetattr(fd, TCSANOW, &wanted) != 0 && !(pty && errno == EINVAL)) {
        error = std::string("line settings refused: ") + std::strerror(errno);
        return false;
    }
    termios got{};
    if (tcgetattr(fd, &got) != 0) {
        error = std::string("cannot read the line settings back: ") + std::strerror(errno);
        return false;
    }
    std::string refused = line_refusal(wanted, got, pty);
    if (!refused.empty()) {
        error = std::string(pty ? "the pseudo-terminal refused raw mode: "
                                : "the line refused 38400 baud, 8 data bits, odd parity, "
                                  "1 stop bit: ") +
                refused;
        return false;
    }
    return true;
}

} // namespace deckemu
