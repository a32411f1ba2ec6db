// The output named as another name of the input, or of any regular file: a
// descriptor's link (/proc/self/fd/N, /dev/fd/N, /dev/stdout), standard output
// itself, a hard link, a symbolic link, a bind mount. No name of the input is ever
// cut short or written in place: after a run that fails part way (a file-size limit,
// a full disk) the input is byte for byte what it was; after one that succeeds, the
// destination holds the whole conversion.

#include "convert_support.h"
#include "run_projconv.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using kit::Bytes;
using kit::Project;

namespace {

using Large = LargeProject;

// One way of naming the input as the output. Paths are relative to the directory
// that holds in.prj.
struct Alias {
    const char* name;
    const char* output; // the -o operand
    std::vector<Invocation::OpenFd> fds;
    const char* link = nullptr;    // a hard link of in.prj made first
    const char* symlink = nullptr; // a symbolic link to in.prj made first
    const char* converted;         // the name that holds the conversion after success
    friend void PrintTo(const Alias& a, std::ostream* os) { *os << a.name; }
};

const Alias kAliases[] = {
    {"proc_fd_read_only", "/proc/self/fd/3", {{3, "in.prj", O_RDONLY}}, nullptr, nullptr, "in.prj"},
    {"dev_fd_read_write", "/dev/fd/4", {{4, "in.prj", O_RDWR}}, nullptr, nullptr, "in.prj"},
    {"dev_stdout_on_the_input", "/dev/stdout", {{1, "in.prj", O_RDWR}}, nullptr, nullptr, "in.prj"},
    {"dash_on_the_input", "-", {{1, "in.prj", O_RDWR}}, nullptr, nullptr, "in.prj"},
    {"the_input_by_name", "in.prj", {}, nullptr, nullptr, "in.prj"},
    {"symbolic_link", "sym.prj", {}, nullptr, "in.prj", "in.prj"},
    {"hard_link", "hard.prj", {}, "hard.prj", nullptr, "hard.prj"},
};

class InputAlias : public testing::TestWithParam<Alias> {
  protected:
    void SetUp() override { dir = test_directory("alias"); }
    void TearDown() override {
        if (mounted) umount2(disk.c_str(), MNT_DETACH);
        fs::remove_all(dir);
    }

    // in.prj (and its links) in `where`; the run starts there.
    Invocation prepare(const fs::path& where, const std::vector<uint8_t>& mac) {
        const Alias& a = GetParam();
        write_file(where / "in.prj", mac);
        if (a.link) fs::create_hard_link(where / "in.prj", where / a.link);
        if (a.symlink) fs::create_symlink(a.symlink, where / "sym.prj");
        Invocation r{where, {"-o", a.output, "in.prj"}};
        r.fds = a.fds;
        return r;
    }

    // Names in `where` other than those the alias made.
    static std::vector<std::string> left_in(const fs::path& where) {
        std::vector<std::string> names;
        for (const std::string& n : files_in(where))
            if (n != "hard.prj" && n != "sym.prj") names.push_back(n);
        return names;
    }

    fs::path dir, disk;
    bool mounted = false;
};

TEST_P(InputAlias, SucceedsWithTheWholeConversion) {
    const Large big(8);
    RunResult r = run(prepare(dir, big.mac));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / GetParam().converted), big.sgi);
    // A hard link is another file's name: the input keeps its own bytes.
    if (GetParam().link) {
        EXPECT_EQ(read_file(dir / "in.prj"), big.mac);
    }
    EXPECT_EQ(left_in(dir), std::vector<std::string>{"in.prj"});
}

TEST_P(InputAlias, FileSizeLimitLeavesTheInputWhole) {
    const Large big(60); // about 1.9 MB
    Invocation r = prepare(dir, big.mac);
    r.limits = {{RLIMIT_FSIZE, 512 * 1024}};
    RunResult res = run(r);
    EXPECT_EQ(res.signal, 0);
    EXPECT_EQ(res.status, 255);
    const std::string shown =
        std::strcmp(GetParam().output, "-") == 0 ? "standard output" : GetParam().output;
    EXPECT_EQ(res.err, "projconv: " + shown + ": File too large\n");
    EXPECT_EQ(read_file(dir / "in.prj"), big.mac);
    EXPECT_EQ(read_file(dir / GetParam().converted), big.mac);
    EXPECT_EQ(left_in(dir), std::vector<std::string>{"in.prj"});
}

TEST_P(InputAlias, FullDiskLeavesTheInputWhole) {
    disk = dir / "disk";
    fs::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); FileSizeLimitLeavesTheInputWhole covers the same ground";
    mounted = true;
    const Large big(19); // about 600 KB: the disk cannot hold it twice
    Invocation r = prepare(disk, big.mac);
    r.capture = dir; // not on the full disk
    RunResult res = run(r);
    EXPECT_EQ(res.signal, 0);
    EXPECT_EQ(res.status, 255);
    EXPECT_NE(res.err.find(": No space left on device\n"), std::string::npos) << res.err;
    EXPECT_EQ(read_file(disk / "in.prj"), big.mac);
    EXPECT_EQ(read_file(disk / GetParam().converted), big.mac);
    EXPECT_EQ(left_in(disk), std::vector<std::string>{"in.prj"});
}

INSTANTIATE_TEST_SUITE_P(Projconv, InputAlias, testing::ValuesIn(kAliases),
                         [](const auto& info) { return std::string(info.param.name); });

class Aliases : public testing::Test {
  protected:
    void SetUp() override { dir = test_directory("aliases"); }
    void TearDown() override {
        for (const fs::path& m : mounts) umount2(m.c_str(), MNT_DETACH);
        fs::remove_all(dir);
    }
    bool bind(const fs::path& from, const fs::path& to) {
        if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(to);
        return true;
    }
    fs::path dir;
    std::vector<fs::path> mounts;
};

// The input's directory seen through a bind mount is the same directory: the
// project is replaced there, whole.
TEST_F(Aliases, BindMountedDirectory) {
    const Large big(8);
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "view");
    write_file(dir / "real/in.prj", big.mac);
    if (!bind(dir / "real", dir / "view"))
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    Invocation r{dir, {"-o", "view/in.prj", "real/in.prj"}};
    r.limits = {{RLIMIT_FSIZE, 64 * 1024}};
    RunResult res = run(r);
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(read_file(dir / "real/in.prj"), big.mac);
    EXPECT_EQ(files_in(dir / "real"), std::vector<std::string>{"in.prj"});

    res = run(dir, {"-o", "view/in.prj", "real/in.prj"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(read_file(dir / "real/in.prj"), big.sgi);
    EXPECT_EQ(files_in(dir / "real"), std::vector<std::string>{"in.prj"});
}

// A file mounted over another name cannot be renamed over: refused with one line
// before anything is touched.
TEST_F(Aliases, BindMountedFileIsRefused) {
    const Large big(4);
    write_file(dir / "in.prj", big.mac);
    write_file(dir / "seen.prj", {});
    if (!bind(dir / "in.prj", dir / "seen.prj"))
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    RunResult res = run(dir, {"-o", "seen.prj", "in.prj"});
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err, "projconv: seen.prj: is a mount point of its own, so it cannot be "
                       "replaced safely\n");
    EXPECT_EQ(read_file(dir / "in.prj"), big.mac);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.prj", "seen.prj"}));
}

// A descriptor whose file has lost its name has no directory to be replaced in:
// refused before anything is touched.
TEST_F(Aliases, DescriptorOfARemovedFileIsRefused) {
    const Large big(4);
    write_file(dir / "in.prj", big.mac);
    // The shell opens the file on descriptor 5 and removes its name.
    const std::string cmd = "cd '" + dir.string() + "' && exec 5<>gone2.prj && rm gone2.prj && '" +
                            std::string(PROJCONV_PATH) + "' -o /dev/fd/5 in.prj 2>err.txt";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    const std::vector<uint8_t> err = read_file(dir / "err.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "projconv: /dev/fd/5: is a regular file whose directory cannot be found, so it "
              "cannot be replaced safely; name the file itself\n");
    EXPECT_EQ(read_file(dir / "in.prj"), big.mac);
}

// Standard output on another regular file is written as it stands, at its
// position: what the shell put there before stays.
TEST_F(Aliases, DashOnAnotherFileAppends) {
    Project p;
    p.add("LOCK", "L1", Bytes().be16(2).raw({0x11, 0x22}));
    write_file(dir / "in.prj", p.build());
    write_file(dir / "log", {'h', 'i', '\n'});
    Invocation r{dir, {"-o", "-", "in.prj"}};
    r.fds = {{1, "log", O_WRONLY | O_APPEND}};
    RunResult res = run(r);
    EXPECT_EQ(res.status, 0) << res.err;
    std::vector<uint8_t> want{'h', 'i', '\n'};
    const std::vector<uint8_t> sgi = kit::sgi_container(p, {p.entries[0].data});
    want.insert(want.end(), sgi.begin(), sgi.end());
    EXPECT_EQ(read_file(dir / "log"), want);
}

// Devices and pipes are written once the project is complete, and a descriptor
// that is not open is a failure with one line.
TEST_F(Aliases, DevicesPipesAndMissingDescriptors) {
    const Large big(40); // more than the output window
    write_file(dir / "in.prj", big.mac);
    const std::string cmd = "cd '" + dir.string() + "' && '" + std::string(PROJCONV_PATH) +
                            "' -o /dev/stdout in.prj | cat > piped.prj";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(dir / "piped.prj"), big.sgi);

    RunResult res = run(dir, {"-o", "/dev/fd/9", "in.prj"});
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err, "projconv: /dev/fd/9: Bad file descriptor\n");

    Invocation to_dir{dir, {"-o", "/dev/fd/5", "in.prj"}};
    to_dir.fds = {{5, ".", O_RDONLY | O_DIRECTORY}};
    res = run(to_dir);
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err, "projconv: /dev/fd/5: Is a directory\n");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.prj", "piped.prj"}));
}

} // namespace
