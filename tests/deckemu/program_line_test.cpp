// deckemu serving a line given with --device: here the far side of a
// pseudo-terminal the test opens, the test playing the controller on the other.
// The line is set fully raw whatever another program left on it, locked and
// held exclusive while the deck serves it, and released when it ends.
#include "program_runner.h"
#include "pty_master.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

using programtest::hex;
using programtest::Program;

namespace {

struct PtyPair {
    int controller = -1; // master: the test's end
    int line = -1;       // the slave, held open to look at its settings
    std::string path;

    PtyPair() {
        std::string error;
        if (!serialline::open_pty_pair(&controller, &line, &path, &error)) return;
        serialline::make_raw(controller);
    }
    ~PtyPair() {
        if (line >= 0) close(line);
        if (controller >= 0) close(controller);
    }
};

// Every setting of a line, for comparing two as text.
std::string settings(const termios& t) {
    std::ostringstream s;
    s << "iflag " << t.c_iflag << " oflag " << t.c_oflag << " cflag " << t.c_cflag << " lflag "
      << t.c_lflag << " speed " << cfgetispeed(&t) << "/" << cfgetospeed(&t) << " cc";
    for (cc_t c : t.c_cc) s << " " << int(c);
    return s.str();
}

int exclusive(int fd) {
    int on = -1;
    return ioctl(fd, TIOCGEXCL, &on) == 0 ? on : -1;
}

} // namespace

TEST(ProgramOnADevice, SetsTheLineRawLocksItAndLetsItGo) {
    PtyPair pair;
    ASSERT_GE(pair.line, 0);
    // Left by another program: software flow control, translation, echo, RTS/CTS,
    // mark parity. Flow control would swallow the 11 of 00 11 11.
    termios t{};
    ASSERT_EQ(tcgetattr(pair.line, &t), 0);
    t.c_iflag |= IXON | IXOFF | IXANY | ICRNL;
    t.c_oflag |= OPOST;
    t.c_lflag |= ICANON | ECHO;
    t.c_cflag |= CRTSCTS | CMSPAR;
    ASSERT_EQ(tcsetattr(pair.line, TCSANOW, &t), 0);
    termios preset{};
    tcgetattr(pair.line, &preset);
    ASSERT_NE(preset.c_iflag & IXOFF, 0u);

    Program p({"--device", pair.path});
    // The path comes once the line is set.
    ASSERT_EQ(Program::line(p.out, 5000), pair.path);
    EXPECT_EQ(hex(linetest::transact(pair.controller, {0x00, 0x11}, 5000)), "12 11 20 25 68 ");
    termios now{};
    ASSERT_EQ(tcgetattr(pair.line, &now), 0);
    EXPECT_EQ(now.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(now.c_cflag & (CRTSCTS | CMSPAR), 0u);
    EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t(CS8));

    // Exclusive, and locked the way the serial library locks its lines.
    EXPECT_EQ(exclusive(pair.line), 1);
    EXPECT_NE(flock(pair.line, LOCK_EX | LOCK_NB), 0);
    Program second({"--device", pair.path});
    EXPECT_EQ(second.wait_exit(5000), 1);
    std::string err = Program::rest(second.err, 2000);
    EXPECT_EQ(err.rfind("deckemu: " + pair.path + ": in use by another program", 0), 0u) << err;
    // The first deck serves on, undisturbed.
    EXPECT_EQ(hex(linetest::transact(pair.controller, {0x61, 0x0C, 0x03}, 5000)),
              "74 04 00 00 00 00 78 ");

    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(5000), 0);
    EXPECT_EQ(exclusive(pair.line), 0);
    EXPECT_EQ(flock(pair.line, LOCK_EX | LOCK_NB), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(pair.line, &after), 0);
    EXPECT_EQ(settings(after), settings(preset)) << "the line as the other program left it";
}

TEST(ProgramOnADevice, LeavesTheLineSettingsAsItFoundThemHoweverItEnds) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        PtyPair pair;
        ASSERT_GE(pair.line, 0);
        // As a terminal is left: cooked, echoing, at 9600 baud, 7 bits, two stop bits.
        termios t{};
        ASSERT_EQ(tcgetattr(pair.line, &t), 0);
        t.c_iflag |= ICRNL | IXON;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ISIG;
        t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | CS7 | CSTOPB | HUPCL;
        t.c_cc[VMIN] = 4;
        t.c_cc[VTIME] = 2;
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        ASSERT_EQ(tcsetattr(pair.line, TCSANOW, &t), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(pair.line, &before), 0);

        Program p({"--device", pair.path, "--rate", "25"});
        ASSERT_EQ(Program::line(p.out, 5000), pair.path);
        EXPECT_EQ(hex(linetest::transact(pair.controller, {0x00, 0x11}, 5000)), "12 11 21 25 69 ");
        termios during{};
        ASSERT_EQ(tcgetattr(pair.line, &during), 0);
        EXPECT_NE(settings(during), settings(before)) << "served raw";
        ASSERT_EQ(kill(p.pid, sig), 0);
        EXPECT_EQ(p.wait_exit(5000), 0);
        termios after{};
        ASSERT_EQ(tcgetattr(pair.line, &after), 0);
        EXPECT_EQ(settings(after), settings(before));
    }
}

TEST(ProgramOnADevice, ItsPathLineHasControlCharactersEscaped) {
    PtyPair pair;
    ASSERT_GE(pair.line, 0);
    char dir[] = "/tmp/deckemu-name-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/deck\x01\n";
    ASSERT_EQ(symlink(pair.path.c_str(), link.c_str()), 0);
    Program p({"--device", link});
    EXPECT_EQ(Program::line(p.out, 5000), std::string(dir) + "/deck\\x01\\n");
    EXPECT_EQ(hex(linetest::transact(pair.controller, {0x00, 0x11}, 5000)), "12 11 20 25 68 ");
    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(5000), 0);
    unlink(link.c_str());
    rmdir(dir);
}
