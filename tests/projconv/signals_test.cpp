// Every signal whose default action ends the process, arriving at any moment of a
// large conversion, leaves no temporary file; and the temporary file of a run that
// died where nothing could clean up (SIGKILL) is removed by the next run into the
// same directory, while a live run's is left alone.

#include "convert_support.h"
#include "run_projconv.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kit::Bytes;
using kit::Project;

namespace {

using Large = LargeProject;

class Signals : public testing::Test {
  protected:
    void SetUp() override { dir = test_directory("signals"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

std::vector<std::string> temp_files_in(const fs::path& dir) {
    std::vector<std::string> temps;
    for (const std::string& n : files_in(dir))
        if (n.rfind(".projconv-", 0) == 0) temps.push_back(n);
    return temps;
}

// Whether `pid` ends within `bound`; it is left to be collected.
bool ends_within(pid_t pid, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        siginfo_t ended{};
        if (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid)
            return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Every signal whose default action is to end the process (SIGKILL aside, which
// nothing can catch; SIGXFSZ is ignored on purpose, see the file-size tests).
std::vector<int> ending_signals() {
    std::vector<int> sigs = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                             SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int s = SIGRTMIN; s <= SIGRTMAX; s += 7) sigs.push_back(s);
    sigs.push_back(SIGRTMAX);
    return sigs;
}

// Each signal lands at a random moment of a conversion onto an existing file: the
// run dies of it (or has finished), the destination is the old file or the whole
// conversion, and no temporary file is left.
TEST_F(Signals, EveryEndingSignalAtRandomMomentsLeavesNoTemporaryFile) {
    const Large big(120); // about 3.8 MB
    write_file(dir / "in.prj", big.mac);
    const std::vector<uint8_t> old(2000, 0x5C);
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 40000);
    for (int sig : ending_signals()) {
        write_file(dir / "out.prj", old);
        Invocation r{dir, {"-o", "out.prj", "in.prj"}};
        r.limits = {{RLIMIT_CORE, 0}};
        const int us = delay_us(rng);
        const pid_t pid = start(r);
        // From the moment the temporary file exists (the run's signal handling is in
        // place by then; before it, a signal meets the default action or a
        // sanitizer's handler, and there is no file to leave) the signal lands at a
        // random moment: while converting, syncing, renaming, or after the end.
        for (int i = 0; i < 20000 && temp_files_in(dir).empty(); ++i) {
            if (ends_within(pid, std::chrono::seconds(0))) break; // finish() collects it
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        kill(pid, sig);
        // A run that a signal leaves hanging is a failure, not a stalled test.
        const bool ended = ends_within(pid, std::chrono::seconds(30));
        if (!ended) kill(pid, SIGKILL);
        RunResult res = finish(r, pid);
        EXPECT_TRUE(ended) << strsignal(sig) << " left projconv hanging";
        const std::string where = std::string(strsignal(sig)) + " after " + std::to_string(us) +
                                  " us (seed " + std::to_string(seed) + ")";
        EXPECT_TRUE(res.signal == sig || res.status == 0) << where << ": " << res.err;
        const std::vector<uint8_t> now = read_file(dir / "out.prj");
        EXPECT_TRUE(now == old || now == big.sgi) << where;
        EXPECT_EQ(temp_files_in(dir), std::vector<std::string>{}) << where;
        EXPECT_EQ(read_file(dir / "in.prj"), big.mac) << where;
    }
}

// A run stopped part way through its output, with its temporary file in place.
struct Stalled {
    Invocation r;
    pid_t pid;
    fs::path mark;
    bool stalled;
    Stalled(const fs::path& dir, const std::string& out)
        : r{dir, {"-o", out, "in.prj"}},
          mark(dir.parent_path() / (dir.filename().string() + ".stalled")) {
        r.shim = true;
        r.env = {{"PROJCONV_SHIM_WHEN", "write"}, {"PROJCONV_SHIM_DO", "stall:" + mark.string()}};
        pid = start(r);
        stalled = wait_for_mark(mark, pid);
    }
    RunResult end(int sig) {
        kill(pid, sig);
        RunResult res = finish(r, pid);
        fs::remove(mark);
        return res;
    }
};

TEST_F(Signals, DeadRunsTemporaryFileIsRemovedByTheNextRun) {
    const Large big(100);
    write_file(dir / "in.prj", big.mac);
    Stalled first(dir, "out.prj");
    ASSERT_TRUE(first.stalled);
    first.end(SIGKILL);
    ASSERT_EQ(temp_files_in(dir).size(), 1u) << "a killed run leaves its temporary file";

    RunResult res = run(dir, {"-o", "other.prj", "in.prj"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.prj", "other.prj"}));
    EXPECT_EQ(read_file(dir / "other.prj"), big.sgi);
}

TEST_F(Signals, LiveRunsTemporaryFileIsKept) {
    const Large big(100);
    write_file(dir / "in.prj", big.mac);
    Stalled live(dir, "out.prj");
    ASSERT_TRUE(live.stalled);
    const std::vector<std::string> temps = temp_files_in(dir);
    ASSERT_EQ(temps.size(), 1u);

    RunResult res = run(dir, {"-o", "other.prj", "in.prj"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(temp_files_in(dir), temps) << "the live run's file was taken away";

    res = live.end(SIGTERM);
    EXPECT_EQ(res.signal, SIGTERM);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.prj", "other.prj"}));
}

} // namespace
