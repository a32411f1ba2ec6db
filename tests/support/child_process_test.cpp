// A child starts with default signal actions and an empty mask, even when the
// test run itself was started under nohup or with signals blocked.
#include "child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

using namespace testsupport;

namespace {

// Restores the test process's own dispositions and mask when a test ends.
struct SignalState {
    struct sigaction hup {
    }, intr{};
    sigset_t mask{};
    SignalState() {
        sigaction(SIGHUP, nullptr, &hup);
        sigaction(SIGINT, nullptr, &intr);
        sigprocmask(SIG_SETMASK, nullptr, &mask);
    }
    ~SignalState() {
        sigaction(SIGHUP, &hup, nullptr);
        sigaction(SIGINT, &intr, nullptr);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
    }
};

// The child's /proc status line `key` (SigIgn, SigBlk), as the child itself read it.
std::string child_status(const std::string& key) {
    int p[2];
    if (pipe(p) != 0) return "no pipe";
    const pid_t pid = start_child("/bin/cat", {"cat", "/proc/self/status"}, [&] {
        dup2(p[1], 1);
        close(p[0]);
    });
    close(p[1]);
    std::string all = read_rest(p[0], 30000);
    close(p[0]);
    EXPECT_EQ(wait_child(pid, 30000), 0);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
    return "missing " + key;
}

} // namespace

TEST(ChildProcess, StartsWithNoSignalIgnoredOrBlocked) {
    SignalState saved;
    signal(SIGHUP, SIG_IGN); // as nohup leaves it
    signal(SIGINT, SIG_IGN); // as a shell leaves a background job
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    EXPECT_EQ(child_status("SigIgn"), "\t0000000000000000");
    EXPECT_EQ(child_status("SigBlk"), "\t0000000000000000");
}

TEST(ChildProcess, AnIgnoredHangupStillEndsTheChild) {
    SignalState saved;
    signal(SIGHUP, SIG_IGN);
    const pid_t pid = start_child("/bin/sh", {"sh", "-c", "kill -HUP $$; exit 0"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_child(pid, 30000), 128 + SIGHUP);
}

TEST(ChildProcess, StatusesAsAShellShowsThem) {
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& c :
         {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -TERM $$", 128 + SIGTERM}}) {
        SCOPED_TRACE(c.script);
        const pid_t pid = start_child("/bin/sh", {"sh", "-c", c.script});
        EXPECT_EQ(wait_child(pid, 30000), c.status);
    }
}

TEST(ChildProcess, AProgramThatCannotRunEndsWithTheGivenStatus) {
    const pid_t pid = start_child("/nonexistent/program", {"program"}, {}, 123);
    EXPECT_EQ(wait_child(pid, 30000), 123);
}

TEST(ChildProcess, ReadsALineAndTheRestWithinTheirBounds) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t pid = start_child("/bin/sh", {"sh", "-c", "printf 'first\\nsecond\\nthird'"},
                                  [&] { dup2(p[1], 1); });
    close(p[1]);
    EXPECT_EQ(read_line(p[0], 30000), "first");
    EXPECT_EQ(read_rest(p[0], 30000), "second\nthird");
    close(p[0]);
    EXPECT_EQ(wait_child(pid, 30000), 0);
}

TEST(ChildProcess, ReadingGivesUpAtTheBound) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const int64_t start = now_ms();
    EXPECT_EQ(read_line(p[0], 100), ""); // nothing written, the pipe held open
    EXPECT_GE(now_ms() - start, 100);
    close(p[0]);
    close(p[1]);
}
