// The serial-line library: which devices are lines (by Linux's device numbers),
// raw settings, what a line that did not take them refused, the lock.
#include "line_kind.h"
#include "line_use.h"
#include "pty_master.h"
#include "raw_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace serialline;

TEST(LineKind, TheMachinesOwnTerminalsAreNoLines) {
    struct Case {
        unsigned major, minor;
        const char* notLine; // null: may be a line
        bool pty;
    };
    const Case cases[] = {
        {5, 0, "the controlling terminal", false},
        {5, 1, "the system console", false},
        {5, 2, "the pseudo-terminal multiplexer", true},
        {4, 1, "a virtual console", false},
        {4, 64, nullptr, false}, // /dev/ttyS0
        {128, 0, "a pseudo-terminal's master side", true},
        {2, 0, "a pseudo-terminal's master side", true},
        {136, 3, nullptr, true},  // /dev/pts/3
        {188, 0, nullptr, false}, // /dev/ttyUSB0
        {166, 0, nullptr, false}, // /dev/ttyACM0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        const dev_t dev = makedev(c.major, c.minor);
        const char* got = not_a_line(dev);
        EXPECT_STREQ(got ? got : "", c.notLine ? c.notLine : "");
        EXPECT_EQ(is_pty_device(dev), c.pty);
    }
    EXPECT_TRUE(is_pty_client(makedev(136, 3)));
    EXPECT_FALSE(is_pty_client(makedev(128, 3)));
}

TEST(RawFormat, SpeedZeroKeepsTheLinesSpeed) {
    termios before{};
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_cflag |= CRTSCTS | HUPCL;
    const termios t = raw_settings(before, CS8, 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL | PARENB), 0u);
    const termios fast = raw_settings(before, CS8 | PARENB | PARODD, B38400);
    EXPECT_EQ(cfgetospeed(&fast), speed_t(B38400));
    EXPECT_EQ(fast.c_cflag & (PARENB | PARODD), tcflag_t(PARENB | PARODD));
}

TEST(RawFormat, ARefusalNamesWhatTheLineHas) {
    const termios wanted = raw_settings(termios{}, CS8 | PARENB | PARODD | CRTSCTS, B38400);
    termios got = wanted;
    got.c_cflag &= ~(PARENB | PARODD | CRTSCTS);
    EXPECT_EQ(refusal(wanted, got, false, "device"),
              "RTS/CTS flow control on (the device has off); parity odd (the device has none)");
    // A pseudo-terminal holds no parity.
    EXPECT_EQ(refusal(wanted, got, true, "line"), "RTS/CTS flow control on (the line has off)");
    termios slow = wanted;
    cfsetospeed(&slow, B9600);
    cfsetispeed(&slow, B0);
    EXPECT_EQ(refusal(wanted, slow, false, "line"),
              "speed 38400 (the line has 9600 out, another speed in)");
}

TEST(LineUse, ASecondLockOnTheLineIsRefusedUntilTheFirstGoes) {
    std::string path, error;
    const int master = open_pty_master(&path, &error);
    ASSERT_GE(master, 0) << error;
    EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    const int a = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int b = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(lock_line(a), 0);
    EXPECT_EQ(lock_line(b), EWOULDBLOCK);
    close(a);
    EXPECT_EQ(lock_line(b), 0);
    // A pseudo-terminal has no low-latency setting and keeps its own timing.
    EXPECT_EQ(ask_low_latency(b), LowLatency::NoSetting);
    close(b);
    close(master);
}

TEST(LineUse, ExclusiveUseEndsWhenTheLineIsGivenBack) {
    std::string path, error;
    const int master = open_pty_master(&path, &error);
    ASSERT_GE(master, 0) << error;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios saved{};
    ASSERT_EQ(tcgetattr(fd, &saved), 0);
    ASSERT_TRUE(take_exclusive(fd));
    if (geteuid() != 0) { // root opens an exclusive line all the same
        errno = 0;
        EXPECT_LT(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), 0);
        EXPECT_EQ(errno, EBUSY);
    }
    give_back(fd, saved);
    const int again = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(again, 0);
    if (again >= 0) close(again);
    close(fd);
    close(master);
}
