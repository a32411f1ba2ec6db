// Line format: the termios settings a port asks for, and what a device that did
// not take all of them refused.
#include <cstdio>

#include "tserialio_internal.h"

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

bool baud_constant(speed_t baud, speed_t* constant) {
    for (const BaudRate& r : kRates) {
        if (r.baud == baud) {
            *constant = r.constant;
            return true;
        }
    }
    return false;
}

speed_t baud_of(speed_t constant) {
    for (const BaudRate& r : kRates)
        if (r.constant == constant) return r.baud;
    return 0;
}

// The flags of a port's format that the caller chooses; every other control flag
// is set by the library.
constexpr tcflag_t kFormatFlags = CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS;

// Raw mode: none of these may be left on, or bytes are translated, swallowed or
// answered with flow-control bytes.
constexpr tcflag_t kSoftFlowFlags = IXON | IXOFF | IXANY;
constexpr tcflag_t kInputProcessing = IGNCR | ICRNL | INLCR | IUCLC | ISTRIP | PARMRK | BRKINT;
constexpr tcflag_t kLineEditing = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN;

int data_bits(tcflag_t cflag) {
    return 5 + static_cast<int>((cflag & CSIZE) >> 4);
}

const char* parity_name(tcflag_t cflag) {
    if (!(cflag & PARENB)) return "none";
    if (cflag & CMSPAR) return (cflag & PARODD) ? "mark" : "space";
    return (cflag & PARODD) ? "odd" : "even";
}

int stop_bits(tcflag_t cflag) {
    return (cflag & CSTOPB) ? 2 : 1;
}

const char* on_off(bool on) {
    return on ? "on" : "off";
}

void note(std::string* text, const std::string& what) {
    if (!text->empty()) *text += "; ";
    *text += what;
}

// "parity odd (the device has none)"
std::string asked_has(const char* what, const std::string& asked, const std::string& has) {
    return std::string(what) + " " + asked + " (the device has " + has + ")";
}

} // namespace

bool ts_baud_supported(speed_t baud) {
    speed_t constant;
    return baud_constant(baud, &constant);
}

bool ts_line_settings(const TSconfigRec& config, const termios& current, termios* wanted) {
    speed_t speed;
    if (!baud_constant(config.baud, &speed)) return false;
    termios t = current;
    // Every flag is set here, so nothing another program left on the device
    // (flow control, translation, mark parity) survives. A break is no byte.
    t.c_iflag = IGNBRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = (config.cflag & kFormatFlags) | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    *wanted = t;
    return true;
}

std::string ts_line_refusal(const termios& wanted, const termios& got, bool isPty) {
    std::string text;
    if (got.c_iflag & kSoftFlowFlags) note(&text, "software flow control stays on");
    if (got.c_iflag & kInputProcessing) note(&text, "input translation stays on");
    if (got.c_oflag & OPOST) note(&text, "output processing stays on");
    if (got.c_lflag & kLineEditing) note(&text, "line editing or echo stays on");
    if (got.c_cc[VMIN] != 1 || got.c_cc[VTIME] != 0) note(&text, "reads do not end at one byte");
    if ((got.c_cflag & (CREAD | CLOCAL)) != (CREAD | CLOCAL))
        note(&text, "receiver off or modem lines watched");
    if (stop_bits(got.c_cflag) != stop_bits(wanted.c_cflag))
        note(&text, asked_has("stop bits", std::to_string(stop_bits(wanted.c_cflag)),
                              std::to_string(stop_bits(got.c_cflag))));
    if ((got.c_cflag & CRTSCTS) != (wanted.c_cflag & CRTSCTS))
        note(&text, asked_has("RTS/CTS flow control", on_off(wanted.c_cflag & CRTSCTS),
                              on_off(got.c_cflag & CRTSCTS)));
    if (isPty) return text;

    if (data_bits(got.c_cflag) != data_bits(wanted.c_cflag))
        note(&text, asked_has("data bits", std::to_string(data_bits(wanted.c_cflag)),
                              std::to_string(data_bits(got.c_cflag))));
    if (std::string(parity_name(got.c_cflag)) != parity_name(wanted.c_cflag))
        note(&text, asked_has("parity", parity_name(wanted.c_cflag), parity_name(got.c_cflag)));
    if (cfgetospeed(&got) != cfgetospeed(&wanted) || cfgetispeed(&got) != cfgetispeed(&wanted))
        note(&text, asked_has("speed", std::to_string(baud_of(cfgetospeed(&wanted))),
                              std::to_string(baud_of(cfgetospeed(&got))) + " out, " +
                                  std::to_string(baud_of(cfgetispeed(&got))) + " in"));
    return text;
}

std::string ts_format_text(tcflag_t cflag, speed_t baud) {
    char text[128];
    snprintf(text, sizeof text, "%d data bits, parity %s, %d stop bit%s, %u baud%s",
             data_bits(cflag), parity_name(cflag), stop_bits(cflag),
             stop_bits(cflag) > 1 ? "s" : "", baud, (cflag & CRTSCTS) ? ", RTS/CTS" : "");
    return text;
}
