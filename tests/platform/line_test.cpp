// The line under the ports: its settings whatever the device had before, one
// format per line, exclusive use, and what a device that refuses the format is
// told.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "pty_pair.h"
#include "tserialio_internal.h"

namespace {

struct PresetCase {
    const char* what;
    tcflag_t asked;
    bool rtsCts; // expected after the open
};

TEST(TserialioLine, SettingsLeftOnTheDeviceByAnotherProgramAreCleared) {
    const PresetCase cases[] = {
        {"the plug-in's format", 0x330, false},
        {"RTS/CTS asked for", 0x330 | CRTSCTS, true},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPair pty;
        SlaveView view(pty.slavePath);
        termios t = view.settings();
        t.c_iflag |= IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        t.c_cflag |= CMSPAR | CRTSCTS | CSTOPB;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 5;
        view.set(t);

        TSport rx = nullptr;
        ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_RECEIVE, &rx, 100, c.asked), 0);
        termios got = view.settings();
        EXPECT_EQ(got.c_iflag & (IXON | IXOFF | IXANY), 0u);
        EXPECT_EQ(got.c_iflag & (ICRNL | INLCR | ISTRIP), 0u);
        EXPECT_EQ(got.c_oflag & OPOST, 0u);
        EXPECT_EQ(got.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(got.c_cflag & CMSPAR, 0u);
        EXPECT_EQ(got.c_cflag & CSTOPB, 0u);
        EXPECT_EQ((got.c_cflag & CRTSCTS) != 0, c.rtsCts);
        EXPECT_EQ(got.c_cflag & PARODD, static_cast<tcflag_t>(PARODD));
        EXPECT_EQ(got.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(cfgetospeed(&got), static_cast<speed_t>(B38400));
        EXPECT_EQ(got.c_cc[VMIN], 1);
        EXPECT_EQ(got.c_cc[VTIME], 0);
        EXPECT_EQ(tsClosePort(rx), 0);
    }
}

// The line as it was: what another program (a terminal, a modem tool) left on
// the line comes back once both ports have let it go.
TEST(TserialioLine, TheLinesSettingsAreRestoredWhenItIsLetGo) {
    PtyPair pty;
    SlaveView view(pty.slavePath);
    termios t = view.settings();
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    view.set(t);
    termios before = view.settings();

    TSport rx = nullptr, tx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_RECEIVE, &rx), 0);
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx), 0);
    EXPECT_EQ(view.settings().c_lflag & ICANON, 0u) << "raw while in use";
    EXPECT_EQ(tsClosePort(rx), 0);
    EXPECT_EQ(view.settings().c_lflag & ICANON, 0u) << "the transmit port still holds it";
    EXPECT_EQ(tsClosePort(tx), 0);
    termios after = view.settings();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
}

// The errno of an open of path by a process without root's privilege; 0 if it opened.
int unprivileged_open_errno(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(250);
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(TserialioLine, ExclusiveWhileEitherPortIsOpen) {
    PtyPair pty;
    ASSERT_EQ(chmod(pty.slavePath.c_str(), 0666), 0);
    SlaveView view(pty.slavePath);
    EXPECT_FALSE(view.exclusive());
    EXPECT_EQ(unprivileged_open_errno(pty.slavePath), 0);

    TSport rx = nullptr, tx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_RECEIVE, &rx), 0);
    EXPECT_TRUE(view.exclusive());
    // A program that does not take the lock is kept out as well.
    EXPECT_EQ(unprivileged_open_errno(pty.slavePath), EBUSY);
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx), 0);
    EXPECT_EQ(tsClosePort(rx), 0);
    EXPECT_TRUE(view.exclusive());
    EXPECT_EQ(tsClosePort(tx), 0);
    // The device stays open here, so the mode must have been taken back.
    EXPECT_FALSE(view.exclusive());
    EXPECT_EQ(unprivileged_open_errno(pty.slavePath), 0);
}

TEST(TserialioLine, OnePortPerDirectionAndOneFormatPerLine) {
    PtyPair pty;
    SlaveView view(pty.slavePath);
    TSport rx = nullptr, tx = nullptr, other = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_RECEIVE, &rx), 0);

    const struct {
        const char* what;
        int direction;
        tcflag_t cflag;
        speed_t baud;
        TSstatus expected;
    } refused[] = {
        {"second receive port", TS_DIRECTION_RECEIVE, 0x330, 38400, TS_ERROR_IN_USE},
        {"transmit at 9600", TS_DIRECTION_TRANSMIT, 0x330, 9600, TS_ERROR_LINE_SETUP},
        {"transmit without parity", TS_DIRECTION_TRANSMIT, CS8, 38400, TS_ERROR_LINE_SETUP},
        {"transmit with 2 stop bits", TS_DIRECTION_TRANSMIT, 0x330 | CSTOPB, 38400,
         TS_ERROR_LINE_SETUP},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open_port(pty.slavePath, c.direction, &other, 100, c.cflag, c.baud), c.expected);
        EXPECT_EQ(other, nullptr);
    }
    // The open port's line kept its format, and its bytes all come to it.
    termios got = view.settings();
    EXPECT_EQ(cfgetospeed(&got), static_cast<speed_t>(B38400));
    EXPECT_EQ(got.c_cflag & (CSTOPB | PARODD), static_cast<tcflag_t>(PARODD));
    pty.write({0x10, 0x20, 0x30});
    ASSERT_EQ(wait_filled(rx, 3), 3);

    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx), 0);
    EXPECT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &other), TS_ERROR_IN_USE);
    EXPECT_EQ(tsClosePort(tx), 0);
    EXPECT_EQ(tsClosePort(rx), 0);

    // Once the line is free it takes any format again.
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx, 100, 0x330, 9600), 0);
    got = view.settings();
    EXPECT_EQ(cfgetospeed(&got), static_cast<speed_t>(B9600));
    EXPECT_EQ(tsClosePort(tx), 0);
}

struct RefusalCase {
    const char* what;
    void (*change)(termios*); // what the device reports differently
    const char* realNames;    // named for a real device; null: nothing refused
    const char* ptyNames;     // named for a pseudo-terminal; null: nothing refused
};

// The device's answer to a port at 38400 8O1, changed as a device might change it.
const RefusalCase kRefusals[] = {
    {"everything taken", [](termios*) {}, nullptr, nullptr},
    {"no parity", [](termios* t) { t->c_cflag &= ~PARENB; }, "parity", nullptr},
    {"mark parity", [](termios* t) { t->c_cflag |= CMSPAR; }, "parity", nullptr},
    {"7 data bits", [](termios* t) { t->c_cflag = (t->c_cflag & ~CSIZE) | CS7; }, "data bits",
     nullptr},
    {"9600 baud", [](termios* t) { cfsetospeed(t, B9600); }, "speed", nullptr},
    {"2 stop bits", [](termios* t) { t->c_cflag |= CSTOPB; }, "stop bits", "stop bits"},
    {"RTS/CTS", [](termios* t) { t->c_cflag |= CRTSCTS; }, "RTS/CTS", "RTS/CTS"},
    {"XON/XOFF", [](termios* t) { t->c_iflag |= IXOFF; }, "flow control", "flow control"},
    {"CR to NL", [](termios* t) { t->c_iflag |= ICRNL; }, "translation", "translation"},
    {"output processing", [](termios* t) { t->c_oflag |= OPOST; }, "output", "output"},
    {"canonical input", [](termios* t) { t->c_lflag |= ICANON; }, "line editing", "line editing"},
    {"modem lines", [](termios* t) { t->c_cflag &= ~CLOCAL; }, "modem", "modem"},
};

TEST(TserialioLineFormat, RefusalNamesWhatTheDeviceDidNotTake) {
    TSconfigRec config;
    config.cflag = 0x330;
    config.baud = 38400;
    termios before{};
    termios wanted{};
    ASSERT_TRUE(ts_line_settings(config, before, &wanted));
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        termios got = wanted;
        c.change(&got);
        for (bool pty : {false, true}) {
            const char* names = pty ? c.ptyNames : c.realNames;
            std::string refused = ts_line_refusal(wanted, got, pty);
            if (!names) {
                EXPECT_EQ(refused, "") << (pty ? "pty" : "real device");
            } else {
                EXPECT_NE(refused.find(names), std::string::npos)
                    << (pty ? "pty: " : "real device: ") << refused;
            }
        }
    }
}

} // namespace
