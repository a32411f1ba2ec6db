#include "raw_format.h"

#include <cerrno>
#include <cstring>

namespace serialline {

namespace {

struct BaudRate {
    speed_t baud;
    speed_t constant;
};

constexpr BaudRate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

// The flags of a format that the caller chooses; every other control flag is set here.
constexpr tcflag_t kFormatFlags = CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS;

// None of these may stay on: bytes would be translated, swallowed or answered
// with flow-control bytes (0x0D, 0x11 and 0x13 are data on a 9-pin line).
constexpr tcflag_t kSoftFlow = IXON | IXOFF | IXANY;
constexpr tcflag_t kInputTranslation = IGNCR | ICRNL | INLCR | IUCLC | ISTRIP | PARMRK | BRKINT;
constexpr tcflag_t kLineEditing = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN;

std::string speed_text(speed_t constant) {
    for (const BaudRate& r : kRates)
        if (r.constant == constant) return std::to_string(r.baud);
    return "another speed";
}

void note(std::string& text, const std::string& what) {
    if (!text.empty()) text += "; ";
    text += what;
}

// "parity odd (the line has none)"
std::string asked_has(const std::string& what, const std::string& asked, const std::string& has,
                      const char* noun) {
    return what + " " + asked + " (the " + noun + " has " + has + ")";
}

} // namespace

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

int stop_bits(tcflag_t cflag) {
    return (cflag & CSTOPB) ? 2 : 1;
}

bool speed_constant(unsigned baud, speed_t* constant) {
    for (const BaudRate& r : kRates) {
        if (r.baud == baud) {
            *constant = r.constant;
            return true;
        }
    }
    return false;
}

termios raw_settings(const termios& current, tcflag_t format, speed_t speed) {
    termios t = current;
    t.c_iflag = IGNBRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = (format & kFormatFlags) | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (speed != 0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    } else {
        t.c_cflag |= current.c_cflag & CBAUD;
    }
    return t;
}

std::string refusal(const termios& wanted, const termios& got, bool pty, const char* noun) {
    std::string text;
    if (got.c_iflag & kSoftFlow) note(text, "software flow control stays on");
    if (got.c_iflag & kInputTranslation) note(text, "input translation stays on");
    if (got.c_oflag & OPOST) note(text, "output processing stays on");
    if (got.c_lflag & kLineEditing) note(text, "line editing or echo stays on");
    if (got.c_cc[VMIN] != 1 || got.c_cc[VTIME] != 0) note(text, "reads do not end at one byte");
    if ((got.c_cflag & (CREAD | CLOCAL)) != (CREAD | CLOCAL))
        note(text, "receiver off or modem lines watched");
    if ((got.c_cflag & CRTSCTS) && !(wanted.c_cflag & CRTSCTS))
        note(text, "RTS/CTS flow control stays on");
    if (!(got.c_cflag & CRTSCTS) && (wanted.c_cflag & CRTSCTS))
        note(text, asked_has("RTS/CTS flow control", "on", "off", noun));
    if (stop_bits(got.c_cflag) != stop_bits(wanted.c_cflag))
        note(text, asked_has("stop bits", std::to_string(stop_bits(wanted.c_cflag)),
                             std::to_string(stop_bits(got.c_cflag)), noun));
    if (pty) return text;

    if (data_bits(got.c_cflag) != data_bits(wanted.c_cflag))
        note(text, asked_has("data bits", std::to_string(data_bits(wanted.c_cflag)),
                             std::to_string(data_bits(got.c_cflag)), noun));
    if (std::strcmp(parity_name(got.c_cflag), parity_name(wanted.c_cflag)) != 0)
        note(text,
             asked_has("parity", parity_name(wanted.c_cflag), parity_name(got.c_cflag), noun));
    if ((got.c_iflag & (INPCK | IGNPAR)) != (wanted.c_iflag & (INPCK | IGNPAR)))
        note(text, "parity errors not checked");
    if (cfgetospeed(&got) != cfgetospeed(&wanted) || cfgetispeed(&got) != cfgetispeed(&wanted))
        note(text, asked_has("speed", speed_text(cfgetospeed(&wanted)),
                             speed_text(cfgetospeed(&got)) + " out, " +
                                 speed_text(cfgetispeed(&got)) + " in",
                             noun));
    return text;
}

FormatResult set_format(int fd, const termios& wanted, bool pty, const char* noun,
                        std::string* detail) {
    if (tcsetattr(fd, TCSANOW, &wanted) != 0 && !(pty && errno == EINVAL)) {
        *detail = std::strerror(errno);
        return FormatResult::Refused;
    }
    termios got{};
    if (tcgetattr(fd, &got) != 0) {
        *detail = std::strerror(errno);
        return FormatResult::Unreadable;
    }
    *detail = refusal(wanted, got, pty, noun);
    return detail->empty() ? FormatResult::Taken : FormatResult::NotTaken;
}

} // namespace serialline
