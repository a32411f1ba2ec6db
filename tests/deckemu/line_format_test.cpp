// The line format the deck asks for (38400 baud, 8 data bits, odd parity, one
// stop bit, raw) and what it reports when a line does not take it.
#include "line_format.h"

#include <gtest/gtest.h>

using deckemu::line_refusal;
using deckemu::line_settings;

namespace {

// A device as another program may have left it: flow control of both kinds,
// mark parity, two stop bits, seven bits, translation, echo, another speed.
termios left_by_another_program() {
    termios t{};
    t.c_iflag = IXON | IXOFF | IXANY | ICRNL | ISTRIP | BRKINT;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag = CS7 | CSTOPB | PARENB | CMSPAR | CRTSCTS | HUPCL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 5;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return t;
}

void at_9600(termios& t) {
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
}

} // namespace

TEST(LineFormat, EveryFlagIsSetForTheNinePinFormat) {
    termios t = line_settings(left_by_another_program(), false);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), tcflag_t(PARENB | PARODD));
    EXPECT_EQ(t.c_cflag & (CMSPAR | CRTSCTS | CSTOPB | HUPCL), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B38400));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(line_refusal(t, t, false), "");
}

TEST(LineFormat, PseudoTerminalGetsRawEightBitsOnly) {
    termios t = line_settings(left_by_another_program(), true);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CMSPAR | CRTSCTS | CSTOPB), tcflag_t(CS8));
    EXPECT_EQ(line_refusal(t, t, true), "");
}

struct Refusal {
    const char* name;
    void (*change)(termios&);
    bool pty;
    const char* says; // empty: nothing refused that matters
};

TEST(LineFormat, SaysWhatTheLineRefused) {
    const Refusal cases[] = {
        {"no parity", [](termios& t) { t.c_cflag &= ~(PARENB | PARODD); }, false,
         "parity odd (the line has none)"},
        {"mark parity", [](termios& t) { t.c_cflag |= CMSPAR; }, false,
         "parity odd (the line has mark)"},
        {"even parity", [](termios& t) { t.c_cflag &= ~PARODD; }, false,
         "parity odd (the line has even)"},
        {"seven bits", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }, false,
         "data bits 8 (the line has 7)"},
        {"speed", at_9600, false, "speed 38400 (the line has 9600 out, 9600 in)"},
        {"rts/cts", [](termios& t) { t.c_cflag |= CRTSCTS; }, false,
         "RTS/CTS flow control stays on"},
        {"xon/xoff", [](termios& t) { t.c_iflag |= IXOFF; }, false,
         "software flow control stays on"},
        {"two stop bits", [](termios& t) { t.c_cflag |= CSTOPB; }, false,
         "stop bits 1 (the line has 2)"},
        {"echo", [](termios& t) { t.c_lflag |= ECHO; }, false, "line editing or echo stays on"},
        // A pseudo-terminal has no parity or speed; flow control it does have.
        {"pty without parity", [](termios& t) { t.c_cflag &= ~(PARENB | PARODD); }, true, ""},
        {"pty speed", at_9600, true, ""},
        {"pty xon/xoff", [](termios& t) { t.c_iflag |= IXANY; }, true,
         "software flow control stays on"},
    };
    termios wanted = line_settings(termios{}, false);
    for (const Refusal& c : cases) {
        termios got = wanted;
        c.change(got);
        std::string text = line_refusal(wanted, got, c.pty);
        if (*c.says == '\0')
            EXPECT_EQ(text, "") << c.name;
        else
            EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
    }
}
