// What projconv leaves on disk when things go wrong: a full disk, a file-size limit,
// an interrupt, closed standard descriptors, an input that changes under it. The
// file at the output path is always either what it was before or the complete
// converted project, and no temporary file stays behind.

#include "convert_support.h"
#include "run_projconv.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kit::Bytes;
using kit::Project;

namespace {

using Large = LargeProject;

class SafeOutput : public testing::Test {
  protected:
    void SetUp() override { dir = test_directory("safe"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// --- A full disk and a file-size limit ------------------------------------------

// A 1 MB file system of its own, where the machine allows mounting one.
class FullDisk : public SafeOutput {
  protected:
    void SetUp() override {
        SafeOutput::SetUp();
        disk = dir / "disk";
        fs::create_directory(disk);
        if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); FileSizeLimit covers the same ground";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(disk.c_str(), MNT_DETACH);
        SafeOutput::TearDown();
    }
    fs::path disk;
    bool mounted = false;
};

TEST_F(FullDisk, ExistingFileUnchanged) {
    const Large big(60); // about 1.9 MB: more than the disk holds
    write_file(dir / "in.prj", big.mac);
    const std::vector<uint8_t> old(200000, 0x5A);
    write_file(disk / "out.prj", old);
    RunResult r = run(dir, {"-o", "disk/out.prj", "in.prj"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: disk/out.prj: No space left on device\n");
    EXPECT_EQ(read_file(disk / "out.prj"), old);
    EXPECT_EQ(files_in(disk), std::vector<std::string>{"out.prj"});
}

TEST_F(FullDisk, ProjectOntoItselfUnchanged) {
    const Large big(19); // about 600 KB: the disk cannot hold it twice
    write_file(disk / "self.prj", big.mac);
    RunResult r = run(dir, {"-o", "disk/self.prj", "disk/self.prj"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: disk/self.prj: No space left on device\n");
    EXPECT_EQ(read_file(disk / "self.prj"), big.mac);
    EXPECT_EQ(files_in(disk), std::vector<std::string>{"self.prj"});
}

struct LimitCase {
    const char* name;
    bool onto_itself;
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class FileSizeLimit : public SafeOutput, public testing::WithParamInterface<LimitCase> {};

// Past the limit a write fails (the signal the kernel sends there would otherwise
// kill the converter half way).
TEST_P(FileSizeLimit, DestinationUnchanged) {
    const Large big(60);
    write_file(dir / "in.prj", big.mac);
    const std::vector<uint8_t> old(1000, 0x77);
    const std::string out = GetParam().onto_itself ? "in.prj" : "out.prj";
    if (!GetParam().onto_itself) write_file(dir / out, old);
    const std::vector<uint8_t> before = read_file(dir / out);

    Invocation run_it{dir, {"-o", out, "in.prj"}};
    run_it.limits = {{RLIMIT_FSIZE, 512 * 1024}};
    RunResult r = run(run_it);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: " + out + ": File too large\n");
    EXPECT_EQ(read_file(dir / out), before);
    EXPECT_EQ(files_in(dir).size(), GetParam().onto_itself ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(SafeOutput, FileSizeLimit,
                         testing::Values(LimitCase{"existing_file", false},
                                         LimitCase{"onto_itself", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fails a write or the sync is a failure: status 255, one line, and the
// old file as it was.
TEST_F(SafeOutput, FailedWriteOrSyncLeavesTheOldFile) {
    const Large big(40);
    write_file(dir / "in.prj", big.mac);
    const std::vector<uint8_t> old(3000, 0x66);
    for (const char* when : {"write", "fsync"}) {
        write_file(dir / "out.prj", old);
        Invocation r{dir, {"-o", "out.prj", "in.prj"}};
        r.shim = true;
        r.env = {{"PROJCONV_SHIM_WHEN", when}, {"PROJCONV_SHIM_DO", "fail"}};
        RunResult res = run(r);
        EXPECT_EQ(res.status, 255) << when;
        EXPECT_EQ(res.err, "projconv: out.prj: Input/output error\n") << when;
        EXPECT_EQ(read_file(dir / "out.prj"), old) << when;
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.prj", "out.prj"})) << when;
    }
}

// --- Interrupts -----------------------------------------------------------------

enum class Target { Itself, Existing, New };

struct InterruptCase {
    const char* name;
    int sig;
    Target target;
    const char* when; // "write": output begun; "fsync": output complete, not in place
    friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

class Interrupt : public SafeOutput, public testing::WithParamInterface<InterruptCase> {};

// The shim stops projconv at a known point of a large conversion; the interrupt
// then arrives there. projconv dies of it, the destination is byte for byte what it
// was, and the temporary file is gone.
TEST_P(Interrupt, DestinationUnchanged) {
    const InterruptCase& c = GetParam();
    const Large big(100); // about 3.2 MB, more than the 1 MB output window
    write_file(dir / "in.prj", big.mac);
    const std::vector<uint8_t> old(150000, 0x33);
    const std::string out = c.target == Target::Itself ? "in.prj" : "out.prj";
    if (c.target == Target::Existing) write_file(dir / out, old);
    const std::vector<std::string> names = files_in(dir);

    const fs::path mark = dir.parent_path() / (dir.filename().string() + ".stalled");
    Invocation r{dir, {"-o", out, "in.prj"}};
    r.shim = true;
    r.env = {{"PROJCONV_SHIM_WHEN", c.when}, {"PROJCONV_SHIM_DO", "stall:" + mark.string()}};
    const pid_t pid = start(r);
    const bool stalled = wait_for_mark(mark, pid);
    if (stalled)
        kill(pid, c.sig);
    else
        kill(pid, SIGKILL);
    RunResult res = finish(r, pid);
    fs::remove(mark);
    ASSERT_TRUE(stalled) << "projconv never reached its first " << c.when << ": " << res.err;

    EXPECT_EQ(res.signal, c.sig);
    EXPECT_EQ(files_in(dir), names);
    if (c.target == Target::Itself) {
        EXPECT_EQ(read_file(dir / out), big.mac);
    } else if (c.target == Target::Existing) {
        EXPECT_EQ(read_file(dir / out), old);
    } else {
        EXPECT_FALSE(fs::exists(dir / out));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SafeOutput, Interrupt,
    testing::Values(
        InterruptCase{"sigint_onto_itself_while_writing", SIGINT, Target::Itself, "write"},
        InterruptCase{"sigint_onto_itself_when_written", SIGINT, Target::Itself, "fsync"},
        InterruptCase{"sigterm_onto_itself_while_writing", SIGTERM, Target::Itself, "write"},
        InterruptCase{"sigint_onto_existing_while_writing", SIGINT, Target::Existing, "write"},
        InterruptCase{"sigterm_onto_existing_when_written", SIGTERM, Target::Existing, "fsync"},
        InterruptCase{"sighup_new_file_while_writing", SIGHUP, Target::New, "write"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the shim, an interrupt lands wherever it lands in a conversion onto
// itself: the project is then either untouched or completely converted.
TEST_F(SafeOutput, InterruptAtAnyMomentLeavesOldOrNew) {
    const Large big(100); // about 3.2 MB
    for (int delay_ms : {0, 10, 40}) {
        write_file(dir / "self.prj", big.mac);
        Invocation r{dir, {"-o", "self.prj", "self.prj"}};
        const pid_t pid = start(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(pid, SIGTERM);
        RunResult res = finish(r, pid);
        EXPECT_TRUE(res.signal == SIGTERM || res.status == 0) << delay_ms << " ms: " << res.err;
        const std::vector<uint8_t> now = read_file(dir / "self.prj");
        EXPECT_TRUE(now == big.mac || now == big.sgi) << delay_ms << " ms: " << now.size();
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"self.prj"}) << delay_ms << " ms";
    }
}

// Memory that runs out part way (here an address-space limit far below what a
// directory of a million entries needs) ends the run with one line; the old file
// stays and no temporary file is left behind.
TEST_F(SafeOutput, OutOfMemoryLeavesTheOldFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    constexpr uint32_t kEntries = 1000000;
    const uint32_t data_at = 0x14 + 32 * kEntries; // behind the 32-byte entries
    Bytes b;
    b.code("UxVd").fill(8).be32(0).be32(kEntries);
    for (uint32_t i = 0; i < kEntries; ++i)
        b.code("LOCK").code("ID__").be32(data_at + 2 * i).be32(2).fill(16);
    b.fill(2 * kEntries); // every entry: a count of 0
    write_file(dir / "many.prj", b.v);
    const std::vector<uint8_t> old(4000, 0x21);
    write_file(dir / "out.prj", old);

    Invocation r{dir, {"-o", "out.prj", "many.prj"}};
    r.limits = {{RLIMIT_AS, b.v.size() + (12 << 20)}};
    RunResult res = run(r);
    EXPECT_EQ(res.signal, 0);
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err, "projconv: many.prj: out of memory\n");
    EXPECT_EQ(read_file(dir / "out.prj"), old);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"many.prj", "out.prj"}));
}

// --- Closed standard descriptors ------------------------------------------------

// With standard output closed, the project asked for there, however standard output
// is named, is a failure with one line, not a success that wrote nothing anywhere;
// and no name of it leads to the input.
TEST_F(SafeOutput, ClosedStandardOutputAsOutputFails) {
    Project p;
    p.add("LOCK", "L1", Bytes().be16(2).raw({0x11, 0x22}));
    const std::vector<uint8_t> mac = p.build();
    write_file(dir / "x.prj", mac);
    for (std::string name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        Invocation r{dir, {"-o", name, "x.prj"}};
        r.closed = {1};
        RunResult res = run(r);
        EXPECT_EQ(res.status, 255) << name;
        const std::string shown = name == "-" ? "standard output" : name;
        EXPECT_EQ(res.err, "projconv: " + shown + ": Bad file descriptor\n");
        EXPECT_EQ(read_file(dir / "x.prj"), mac) << name;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"x.prj"}) << name;
    }
}

// With standard error closed, the message about an unknown entry must not land in
// the output.
TEST_F(SafeOutput, ClosedStandardErrorNeverReachesTheOutput) {
    Project p;
    p.add("ABCD", "X1", Bytes().be16(0));
    p.add("LOCK", "L1", Bytes().be16(2).raw({0x11, 0x22}));
    write_file(dir / "in.prj", p.build());
    Invocation r{dir, {"-o", "out.prj", "in.prj"}};
    r.closed = {0, 2};
    RunResult res = run(r);
    EXPECT_EQ(res.status, 0);
    // The unknown entry keeps its place with no data.
    EXPECT_EQ(read_file(dir / "out.prj"), kit::sgi_container(p, {Bytes(), p.entries[1].data}));
}

// --- An input that changes under the converter ----------------------------------

struct ChangeCase {
    const char* name;
    std::string (*action)(const fs::path& in); // what the shim does at the first write
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class InputChanges : public SafeOutput, public testing::WithParamInterface<ChangeCase> {};

// Once the output has begun, the input is cut short or written to: the run ends
// with one line and status 255, by no signal, and the output path is untouched.
TEST_P(InputChanges, OneLineAndNoOutput) {
    const Large big(100);
    write_file(dir / "in.prj", big.mac);
    // An old date, so that any write to the file shows.
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "in.prj").c_str(), old_times, 0), 0);
    const std::vector<uint8_t> old(5000, 0x44);
    write_file(dir / "out.prj", old);

    Invocation r{dir, {"-o", "out.prj", "in.prj"}};
    r.shim = true;
    r.env = {{"PROJCONV_SHIM_WHEN", "write"},
             {"PROJCONV_SHIM_DO", GetParam().action(dir / "in.prj")}};
    RunResult res = run(r);
    EXPECT_EQ(res.signal, 0);
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err,
              "projconv: in.prj: the file changed while it was being converted; nothing was "
              "written\n");
    EXPECT_EQ(read_file(dir / "out.prj"), old);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.prj", "out.prj"}));
}

INSTANTIATE_TEST_SUITE_P(
    SafeOutput, InputChanges,
    testing::Values(ChangeCase{"cut_to_a_third",
                               [](const fs::path& in) {
                                   return "truncate:" + std::to_string(fs::file_size(in) / 3) +
                                          ":" + in.string();
                               }},
                    ChangeCase{"written_in_place",
                               [](const fs::path& in) { return "scribble:" + in.string(); }},
                    ChangeCase{"written_with_its_date_put_back",
                               [](const fs::path& in) { return "restamp:" + in.string(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program cuts the input at some moment of the run: whatever the moment,
// projconv is never killed, and the output is either absent or the whole project.
TEST_F(SafeOutput, InputCutByAnotherProgramAtAnyMoment) {
    const Large big(200); // about 6.4 MB
    for (int delay_ms : {0, 2, 10, 40}) {
        write_file(dir / "in.prj", big.mac);
        fs::remove(dir / "out.prj");
        Invocation r{dir, {"-o", "out.prj", "in.prj"}};
        const pid_t pid = start(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        fs::resize_file(dir / "in.prj", big.mac.size() / 2);
        RunResult res = finish(r, pid);
        EXPECT_EQ(res.signal, 0) << delay_ms << " ms";
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), res.status == 0 ? 0 : 1)
            << delay_ms << " ms: " << res.err;
        if (res.status == 0) {
            EXPECT_EQ(read_file(dir / "out.prj"), big.sgi) << delay_ms << " ms";
            EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.prj", "out.prj"}));
        } else {
            EXPECT_EQ(files_in(dir), std::vector<std::string>{"in.prj"}) << delay_ms << " ms";
        }
    }
}

} // namespace
