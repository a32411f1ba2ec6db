// The deckemu program: its pseudo-terminal path on the first line, several
// client sessions one after another, -v logging, a clean exit on SIGTERM.
#include "program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using linetest::Bytes;

using programtest::hex;
using programtest::Program;

TEST(Program, ServesSuccessiveClientsOnItsPseudoTerminal) {
    Program p({"--drop", "--start", "00:01:00;02", "-v"});
    ASSERT_GT(p.pid, 0);
    std::string path = Program::line(p.out, 5000);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    int fd = linetest::open_line(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(hex(linetest::transact(fd, {0x00, 0x11})), "12 11 20 25 68 ");
    close(fd);

    fd = linetest::open_line(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(hex(linetest::transact(fd, {0x61, 0x0C, 0x03})), "74 04 42 00 01 00 BB ");
    close(fd);

    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(5000), 0);
    std::string log = Program::rest(p.err, 2000);
    EXPECT_NE(log.find("<- 00 11 11"), std::string::npos) << log;
    EXPECT_NE(log.find("-> 12 11 20 25 68"), std::string::npos) << log;
    EXPECT_NE(log.find("<- 61 0C 03 70"), std::string::npos) << log;
}

TEST(Program, ServesClientsThatSetTheLineFormatAsSerialLibrariesDo) {
    Program p({"--rate", "25"});
    std::string path = Program::line(p.out, 5000);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("client " + std::to_string(round + 1));
        // Each reconnects the moment the last has closed.
        int error = 0;
        int fd = linetest::open_8o1(path, linetest::FormatStyle::PySerial, error);
        ASSERT_GE(fd, 0) << "setting 38400 8O1: " << std::strerror(error);
        EXPECT_EQ(hex(linetest::transact(fd, {0x00, 0x11})), "12 11 21 25 69 ");
        close(fd);
    }
}

TEST(Program, InterruptEndsCleanly) {
    Program p({"--rate", "25", "--no-cassette"});
    std::string path = Program::line(p.out, 5000);
    int fd = linetest::open_line(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(hex(linetest::transact(fd, {0x00, 0x11})), "12 11 21 25 69 ");
    EXPECT_EQ(hex(linetest::transact(fd, {0x61, 0x0C, 0x03})), "70 0D 7D ");
    close(fd);
    ASSERT_EQ(kill(p.pid, SIGINT), 0);
    EXPECT_EQ(p.wait_exit(5000), 0);
}

struct BadArgs {
    std::vector<std::string> args;
    const char* message;
};

TEST(Program, RefusesBadArgumentsWithOneLine) {
    const BadArgs cases[] = {
        {{"--rate", "24"}, "deckemu: --rate must be 25 or 30"},
        {{"--rate", "25", "--drop"}, "deckemu: --drop needs --rate 30"},
        {{"--start", "00:01:00;00", "--drop"}, "deckemu: bad start timecode '00:01:00;00'"},
        {{"--start", "25:00:00:00"}, "deckemu: bad start timecode '25:00:00:00'"},
        {{"--start", "+1:00:00:00"}, "deckemu: bad start timecode '+1:00:00:00'"},
        {{"--bogus"}, "deckemu: unrecognized option '--bogus'"},
        {{"--vers"}, "deckemu: unrecognized option '--vers'"},
        {{"--rate"}, "deckemu: option '--rate' requires an argument"},
        {{"--device"}, "deckemu: option '--device' requires an argument"},
        {{"--drop=yes"}, "deckemu: option '--drop' doesn't allow an argument"},
        {{"-x"}, "deckemu: invalid option -- 'x'"},
        {{"--device="}, "deckemu: --device needs a path"},
        {{"ttyS0"}, "deckemu: unexpected argument 'ttyS0'"},
        {{"--user-bits", "12:34:56"}, "deckemu: --user-bits needs 8 hex digits"},
        {{"--user-bits=12:34:56:7G"}, "deckemu: --user-bits needs 8 hex digits"},
    };
    for (const BadArgs& c : cases) {
        Program p(c.args);
        EXPECT_EQ(p.wait_exit(5000), 2) << c.message;
        std::string err = Program::rest(p.err, 2000);
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_TRUE(err.ends_with("\nTry 'deckemu --help' for more information.\n")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_EQ(Program::rest(p.out, 100), "");
    }
}

TEST(Program, HelpAndVersionOnStandardOutput) {
    for (const char* flag : {"--help", "-h"}) {
        Program p({flag});
        std::string out = Program::rest(p.out, 5000);
        EXPECT_EQ(p.wait_exit(5000), 0) << flag;
        EXPECT_EQ(out.rfind("usage: deckemu", 0), 0u) << out;
        EXPECT_NE(out.find("--device PATH"), std::string::npos) << out;
        EXPECT_EQ(Program::rest(p.err, 100), "");
    }
    Program v({"--version"});
    std::string out = Program::rest(v.out, 5000);
    EXPECT_EQ(v.wait_exit(5000), 0);
    EXPECT_EQ(out, "deckemu (Vendalo SGI tools) 1.0\n");
}

TEST(Program, DoubleDashEndsTheOptions) {
    // Options first, then "--": the deck runs as asked.
    Program p({
        "--rate=25",
        "--",
    });
    std::string path = Program::line(p.out, 5000);
    int fd = linetest::open_line(path);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(hex(linetest::transact(fd, {0x00, 0x11})), "12 11 21 25 69 ");
    close(fd);
    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(5000), 0);

    // After "--" nothing is an option, and deckemu takes no other arguments.
    Program q({"--", "--help"});
    EXPECT_EQ(q.wait_exit(5000), 2);
    EXPECT_NE(Program::rest(q.err, 2000).find("deckemu: unexpected argument '--help'"),
              std::string::npos);
    EXPECT_EQ(Program::rest(q.out, 100), "");
}

namespace {
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

struct NotALine {
    std::string path;
    const char* why;
};

TEST(Program, RefusesWhatIsNotASerialLineAndWritesNothing) {
    char dir[] = "/tmp/deckemu-notaline-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/README";
    const std::string text = "A file a user cares about.\n";
    std::ofstream(file) << text;
    const std::string fifo = std::string(dir) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const NotALine cases[] = {
        {file, "(a regular file)"},
        {dir, "(a directory)"},
        {fifo, "(a pipe)"},
        {"/dev/full", "not a terminal)"},
        {"/dev/null", "not a terminal)"},
        // Terminals that are no line: refused before they are opened.
        {"/dev/ptmx", "(the pseudo-terminal multiplexer)"},
        {"/dev/tty", "(the controlling terminal)"},
        {"/dev/console", "(the system console)"},
        {"/dev/tty1", "(a virtual console)"},
    };
    for (const NotALine& c : cases) {
        struct stat st {};
        if (stat(c.path.c_str(), &st) != 0) continue; // a machine without it
        Program p({"--device", c.path});
        EXPECT_EQ(p.wait_exit(5000), 1) << c.path;
        std::string err = Program::rest(p.err, 2000);
        EXPECT_EQ(err.rfind("deckemu: " + c.path + ": not a serial line ", 0), 0u) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Program::rest(p.out, 100), "");
    }
    EXPECT_EQ(file_text(file), text) << "the file is untouched";

    Program missing({"--device", "/nonexistent/tty"});
    EXPECT_EQ(missing.wait_exit(5000), 1);
    EXPECT_NE(Program::rest(missing.err, 2000).find("deckemu: cannot open /nonexistent/tty"),
              std::string::npos);

    unlink(fifo.c_str());
    unlink(file.c_str());
    rmdir(dir);
}

TEST(Program, UserBitsFromTheCommandLine) {
    // As a controller shows them, 12:34:56:78: the last pair is the first byte sent.
    Program p({"--user-bits", "12:34:56:78"});
    std::string path = Program::line(p.out, 5000);
    int fd = linetest::open_line(path);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(hex(linetest::transact(fd, {0x61, 0x0C, 0x10})),
              hex(linetest::framed({0x74, 0x05, 0x78, 0x56, 0x34, 0x12})));
    close(fd);
    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(5000), 0);
}

TEST(Program, NamesAreShownWithControlCharactersEscaped) {
    struct Case {
        std::vector<std::string> args;
        std::string message; // the one line on standard error
    };
    const Case cases[] = {
        {{"--device", "/nonexistent/a\nb\x1b[31m"},
         "deckemu: cannot open /nonexistent/a\\nb\\x1B[31m: No such file or directory\n"},
        {{"--x\ty\r"}, "deckemu: unrecognized option '--x\\ty\\r'\n"},
        {{"--start", "01:00\x7f"},
         "deckemu: bad start timecode '01:00\\x7F' (HH:MM:SS:FF at 30 "
         "frames a second)\n"},
    };
    for (const Case& c : cases) {
        Program p(c.args);
        p.wait_exit(5000);
        std::string err = Program::rest(p.err, 2000);
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.message);
    }
}
