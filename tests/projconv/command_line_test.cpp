// The projconv program: its command line, its messages and exit statuses, and what
// it leaves on disk.

#include "convert_support.h"
#include "run_projconv.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using kit::Bytes;
using kit::Project;

namespace {

class CommandLine : public testing::Test {
  protected:
    void SetUp() override {
        dir = test_directory("cli");
        Project p;
        p.add("LOCK", "L1", Bytes().be16(2).raw({0xAA, 0xBB}));
        p.add("LINK", "K1", Bytes().be32(-1));
        sample = p.build();
        converted = kit::sgi_container(p, {p.entries[0].data, p.entries[1].data});
        write_file(dir / "in.prj", sample);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> files() const { return files_in(dir); }

    fs::path dir;
    std::vector<uint8_t> sample, converted;
};

const std::string kUsage = "usage: projconv [-c] [-o outfile] [infile]\n"
                           "-c convert Mac filenames to SGI filenames\n"
                           "outfile defaults to sgi_project_file\n";

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string parser_says; // getopt's own line before the usage text, if any
    friend void PrintTo(const UsageCase& u, std::ostream* os) { *os << u.name; }
};

class UsageErrors : public CommandLine, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrors, PrintUsageAndCreateNothing) {
    const UsageCase& u = GetParam();
    RunResult r = run(dir, u.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, u.parser_says + kUsage);
    EXPECT_EQ(files(), std::vector<std::string>{"in.prj"});
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrors,
    testing::Values(UsageCase{"two_outputs", {"-o", "a", "-o", "b", "in.prj"}, ""},
                    UsageCase{"two_inputs", {"in.prj", "in.prj"}, ""},
                    UsageCase{
                        "unknown_option", {"-x", "in.prj"}, "projconv: invalid option -- 'x'\n"},
                    UsageCase{"missing_output_name",
                              {"in.prj", "-o"},
                              "projconv: option requires an argument -- 'o'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, ConvertsToDefaultName) {
    RunResult r = run(dir, {"in.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "sgi_project_file"), converted);
}

TEST_F(CommandLine, OptionsBeforeOrAfterTheOperand) {
    ASSERT_EQ(run(dir, {"-c", "-o", "a.prj", "in.prj"}).status, 0);
    ASSERT_EQ(run(dir, {"in.prj", "-c", "-o", "b.prj"}).status, 0);
    ASSERT_EQ(run(dir, {"-o", "c.prj", "in.prj", "-c", "-c"}).status, 0);
    EXPECT_EQ(read_file(dir / "a.prj"), converted);
    EXPECT_EQ(read_file(dir / "b.prj"), converted);
    EXPECT_EQ(read_file(dir / "c.prj"), converted);
}

// -c works on either side of the operand: the second name "A & B" of a media file
// becomes "A_n_B" (same length); without -c it stays as read.
TEST_F(CommandLine, OptionCBeforeOrAfterTheOperandConvertsFileNames) {
    auto file_data = [](std::string_view name2) {
        Bytes b;
        b.be16(1).be16(7).pattern(12, 0x40).code("MooV").name("Disk").name(name2);
        return b;
    };
    Project p;
    p.add("FILE", "FILE", file_data("A & B"));
    write_file(dir / "files.prj", p.build());
    // SGI item: id, a zero pair, info, type, both names, four zero marker bytes.
    auto sgi_item = [](std::string_view name2) {
        Bytes b;
        b.be16(1).be16(7).fill(2).pattern(12, 0x40).code("MooV").name("Disk").name(name2).fill(4);
        return b;
    };
    const std::vector<uint8_t> on = kit::sgi_container(p, {sgi_item("A_n_B")});
    const std::vector<uint8_t> off = kit::sgi_container(p, {sgi_item("A & B")});

    ASSERT_EQ(run(dir, {"-c", "-o", "before.prj", "files.prj"}).status, 0);
    ASSERT_EQ(run(dir, {"files.prj", "-c", "-o", "after.prj"}).status, 0);
    ASSERT_EQ(run(dir, {"-o", "plain.prj", "files.prj"}).status, 0);
    EXPECT_EQ(read_file(dir / "before.prj"), on);
    EXPECT_EQ(read_file(dir / "after.prj"), on);
    EXPECT_EQ(read_file(dir / "plain.prj"), off);
}

TEST_F(CommandLine, StandardInputConverts) {
    RunResult r = run(dir, {}, dir / "in.prj");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "sgi_project_file"), converted);
}

TEST_F(CommandLine, MissingInputNamesTheFile) {
    RunResult r = run(dir, {"-o", "out.prj", "nothere.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: nothere.prj: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "out.prj"));
}

TEST_F(CommandLine, UnwritableOutputNamesTheFile) {
    RunResult r = run(dir, {"-o", "no/such/dir/out.prj", "in.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: no/such/dir/out.prj: No such file or directory\n");
}

TEST_F(CommandLine, LongerExistingOutputEndsExactlyConverted) {
    write_file(dir / "out.prj", std::vector<uint8_t>(100000, 0x5A));
    ASSERT_EQ(run(dir, {"-o", "out.prj", "in.prj"}).status, 0);
    EXPECT_EQ(read_file(dir / "out.prj"), converted);
}

TEST_F(CommandLine, DamagedInputLeavesNoOutput) {
    std::vector<uint8_t> bad = sample;
    bad.resize(bad.size() - 3); // cuts into the second entry
    write_file(dir / "bad.prj", bad);
    RunResult r = run(dir, {"-o", "out.prj", "bad.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("projconv: bad.prj: entry 1 (type 'LINK', id 'K1  '), input offset ", 0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.prj"));
}

TEST_F(CommandLine, DamagedInputKeepsAnExistingOutput) {
    write_file(dir / "bad.prj", {'M', 'A', 'C'});
    write_file(dir / "out.prj", converted);
    EXPECT_EQ(run(dir, {"-o", "out.prj", "bad.prj"}).status, 255);
    EXPECT_EQ(read_file(dir / "out.prj"), converted);
}

// A project larger than the output window is written while it converts; when it
// turns out damaged near its end, what was written goes again.
TEST_F(CommandLine, LargeDamagedInputLeavesNoOutput) {
    Project p;
    for (int i = 0; i < 100; ++i) p.add("LOCK", "BIG!", Bytes().be16(32000).pattern(32000, 1));
    p.add("LINK", "CUT!", Bytes().be32(1000).fill(10));
    write_file(dir / "bad.prj", p.build());
    RunResult r = run(dir, {"-o", "out.prj", "bad.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(
        r.err.rfind("projconv: bad.prj: entry 100 (type 'LINK', id 'CUT!'), input offset ", 0), 0u)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.prj"));
}

// Entry data may start far behind the directory; the gap comes out as zeros even when
// it is wider than the output window.
TEST_F(CommandLine, WideGapBeforeTheFirstEntry) {
    Project p;
    p.gap = 3 << 20;
    p.add("LOCK", "L1", Bytes().be16(2).raw({0xAA, 0xBB}));
    write_file(dir / "gap.prj", p.build());
    ASSERT_EQ(run(dir, {"-o", "out.prj", "gap.prj"}).status, 0);
    EXPECT_EQ(read_file(dir / "out.prj"), kit::sgi_container(p, {p.entries[0].data}));
}

// A link as output stays a link and the file it leads to gets the project, wherever
// the link points (a relative target is taken from the link's own directory, a
// dangling link creates its target); a device is written, never replaced.
TEST_F(CommandLine, OutputThroughALinkOrToADevice) {
    fs::create_symlink("target.prj", dir / "link.prj");
    RunResult r = run(dir, {"-o", "link.prj", "in.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.prj"));
    EXPECT_EQ(read_file(dir / "target.prj"), converted);

    fs::create_directories(dir / "sub" / "deeper");
    fs::create_symlink("deeper/hop.prj", dir / "sub" / "chain.prj");
    fs::create_symlink("../../far.prj", dir / "sub" / "deeper" / "hop.prj");
    r = run(dir, {"-o", "sub/chain.prj", "in.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "sub" / "chain.prj"));
    EXPECT_TRUE(fs::is_symlink(dir / "sub" / "deeper" / "hop.prj"));
    EXPECT_EQ(read_file(dir / "far.prj"), converted);
    EXPECT_EQ(files_in(dir / "sub" / "deeper"), std::vector<std::string>{"hop.prj"});

    r = run(dir, {"-o", "/dev/null", "in.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    write_file(dir / "bad.prj", {'M', 'A', 'C'});
    EXPECT_EQ(run(dir, {"-o", "link.prj", "bad.prj"}).status, 255);
    EXPECT_TRUE(fs::is_symlink(dir / "link.prj"));
    EXPECT_EQ(read_file(dir / "target.prj"), converted);
}

// A full device is a failure, not a message followed by success.
TEST_F(CommandLine, FullDeviceFails) {
    RunResult r = run(dir, {"-o", "/dev/full", "in.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: /dev/full: No space left on device\n");
}

// A replaced file keeps its permissions; a new one gets those the umask allows.
TEST_F(CommandLine, ReplacedFileKeepsItsPermissions) {
    write_file(dir / "old.prj", {1, 2, 3});
    fs::permissions(dir / "old.prj", fs::perms(0640));
    ASSERT_EQ(run(dir, {"-o", "old.prj", "in.prj"}).status, 0);
    EXPECT_EQ(fs::status(dir / "old.prj").permissions(), fs::perms(0640));
    EXPECT_EQ(read_file(dir / "old.prj"), converted);

    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(run(dir, {"-o", "new.prj", "in.prj"}).status, 0);
    EXPECT_EQ(fs::status(dir / "new.prj").permissions(), fs::perms(0666 & ~mask));
}

// A file shared through its group keeps that group when a member of the group
// replaces it, so the others keep their access; it becomes the member's own.
TEST_F(CommandLine, SharedFileKeepsItsGroup) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    constexpr gid_t kEditors = 54321;
    fs::permissions(dir, fs::perms(0777));
    write_file(dir / "shared.prj", {1, 2, 3});
    ASSERT_EQ(chown((dir / "shared.prj").c_str(), 0, kEditors), 0);
    fs::permissions(dir / "shared.prj", fs::perms(0664));
    Invocation r{dir, {"-o", "shared.prj", "in.prj"}};
    r.as_nobody = true;
    r.groups = {kEditors};
    if (std::string why = nobody_cannot_run(r); !why.empty()) GTEST_SKIP() << why;
    RunResult res = run(r);
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(read_file(dir / "shared.prj"), converted);
    struct stat st {};
    ASSERT_EQ(stat((dir / "shared.prj").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kEditors);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST_F(CommandLine, ConvertsAProjectOntoItself) {
    Project p;
    std::vector<Bytes> out;
    for (int i = 0; i < 100; ++i) {
        p.add("LOCK", "BIG!", Bytes().be16(32000).pattern(32000, uint8_t(i)));
        out.push_back(p.entries.back().data);
    }
    write_file(dir / "self.prj", p.build());
    RunResult r = run(dir, {"-o", "self.prj", "self.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "self.prj"), kit::sgi_container(p, out));
}

TEST_F(CommandLine, SeveralMegabytesConvertExactly) {
    // 160 'LOCK' entries of 32000 bytes: about 5 MB, far past the first output window.
    Project p;
    std::vector<Bytes> out;
    for (int i = 0; i < 160; ++i) {
        Bytes b;
        b.be16(32000).pattern(32000, uint8_t(i * 7));
        p.add("LOCK", "BIG!", b);
        out.push_back(b);
    }
    write_file(dir / "big.prj", p.build());
    ASSERT_EQ(run(dir, {"-o", "big-sgi.prj", "big.prj"}).status, 0);
    std::vector<uint8_t> want = kit::sgi_container(p, out);
    EXPECT_EQ(fs::file_size(dir / "big-sgi.prj"), want.size());
    EXPECT_EQ(read_file(dir / "big-sgi.prj"), want);
}

// --help and --version answer on standard output with status 0, wherever they
// stand, and nothing is converted or written.
TEST_F(CommandLine, HelpAndVersion) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                          {"-h"},
                                          {"in.prj", "--help"},
                                          {"-c", "--help", "-o", "x.prj", "in.prj"}}) {
        RunResult r = run(dir, args);
        EXPECT_EQ(r.status, 0) << args.size();
        EXPECT_EQ(r.out.rfind(kUsage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    RunResult r = run(dir, {"--version", "in.prj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "projconv (Vendalo SGI tools) 1.0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files(), std::vector<std::string>{"in.prj"});

    r = run(dir, {"--helpme", "in.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: unrecognized option '--helpme'\n" + kUsage);
    // A long option is typed whole: a prefix is not taken for it.
    for (const char* prefix : {"--vers", "--he", "--check=x"}) {
        r = run(dir, {prefix, "in.prj"});
        EXPECT_EQ(r.status, 255) << prefix;
        EXPECT_TRUE(r.err.ends_with("\n" + kUsage)) << r.err;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"in.prj"});
}

// "--" ends the options: what follows is a file name even when it looks like one.
TEST_F(CommandLine, DoubleDashEndsTheOptions) {
    write_file(dir / "-c", sample);
    write_file(dir / "--help", sample);
    RunResult r = run(dir, {"-o", "a.prj", "--", "-c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a.prj"), converted);
    r = run(dir, {"-o", "b.prj", "--", "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "b.prj"), converted);
    // Behind "--", "-o" is a second input file: a usage error.
    r = run(dir, {"--", "-c", "-o", "c.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, kUsage);
    EXPECT_FALSE(fs::exists(dir / "c.prj"));
}

// "-" is standard input as the input and standard output as the output.
TEST_F(CommandLine, DashIsStandardInputAndOutput) {
    RunResult r = run(dir, {"-o", "from-stdin.prj", "-"}, dir / "in.prj");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "from-stdin.prj"), converted);

    r = run(dir, {"-o", "-", "in.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), converted);
    EXPECT_EQ(files(), (std::vector<std::string>{"from-stdin.prj", "in.prj"}));
}

struct InputErrorCase {
    const char* name;
    std::function<Invocation(const fs::path& dir)> setup;
    std::string err;
    friend void PrintTo(const InputErrorCase& c, std::ostream* os) { *os << c.name; }
};

class InputErrors : public CommandLine, public testing::WithParamInterface<InputErrorCase> {};

// Each refused input gets one line that names it, status 255, and no output file.
TEST_P(InputErrors, NameTheInputAndWriteNothing) {
    const InputErrorCase& c = GetParam();
    Invocation setup = c.setup(dir);
    setup.dir = dir;
    if (std::string why = nobody_cannot_run(setup); !why.empty()) GTEST_SKIP() << why;
    RunResult r = run(setup);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(dir / "out.prj"));
    EXPECT_FALSE(fs::exists(dir / "sgi_project_file"));
}

const std::string kGiveAName =
    "; projconv needs a project file it can map: give the file's name, as in projconv infile\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, InputErrors,
    testing::Values(
        InputErrorCase{"empty_file",
                       [](const fs::path& dir) {
                           write_file(dir / "empty.prj", {});
                           return Invocation{{}, {"-o", "out.prj", "empty.prj"}};
                       },
                       "projconv: empty.prj: is empty, not a project file\n"},
        InputErrorCase{"directory",
                       [](const fs::path& dir) {
                           fs::create_directory(dir / "projects");
                           return Invocation{{}, {"-o", "out.prj", "projects"}};
                       },
                       "projconv: projects: is a directory, not a project file\n"},
        InputErrorCase{"unreadable_file",
                       [](const fs::path& dir) {
                           fs::permissions(dir / "in.prj", fs::perms::none);
                           Invocation r{{}, {"-o", "out.prj", "in.prj"}};
                           r.as_nobody = true;
                           return r;
                       },
                       "projconv: in.prj: Permission denied\n"},
        // Refused at once: opening it does not wait for a program to write to it.
        InputErrorCase{"named_pipe",
                       [](const fs::path& dir) {
                           mkfifo((dir / "fifo").c_str(), 0600);
                           return Invocation{{}, {"-o", "out.prj", "fifo"}};
                       },
                       "projconv: fifo: is a pipe; projconv needs a project file it can map\n"},
        InputErrorCase{"stdin_pipe",
                       [](const fs::path&) {
                           Invocation r{{}, {"-o", "out.prj"}};
                           r.stdin_kind = Stdin::Pipe;
                           return r;
                       },
                       "projconv: standard input: is a pipe" + kGiveAName},
        InputErrorCase{"stdin_terminal",
                       [](const fs::path&) {
                           Invocation r{{}, {"-o", "out.prj", "-"}};
                           r.stdin_kind = Stdin::Terminal;
                           return r;
                       },
                       "projconv: standard input: is a terminal" + kGiveAName},
        InputErrorCase{"stdin_closed",
                       [](const fs::path&) {
                           Invocation r{{}, {"-o", "out.prj"}};
                           r.closed = {0};
                           return r;
                       },
                       "projconv: standard input: is a device" + kGiveAName},
        // Text: its bytes 16 to 19, "ojec" (0x6F6A6563), read as an entry count of 1869243747.
        InputErrorCase{"text_file",
                       [](const fs::path& dir) {
                           const std::string text = "This is not a project, only text.\n";
                           write_file(dir / "notes.txt", {text.begin(), text.end()});
                           return Invocation{{}, {"-o", "out.prj", "notes.txt"}};
                       },
                       "projconv: notes.txt is not a project file (it does not begin with "
                       "\"UxVd\"); header or directory, input offset 20: a directory of "
                       "1869243747 entries runs past the end of the input\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The magic decides nothing: a project that converts today converts whatever its
// first four bytes are.
TEST_F(CommandLine, AnyMagicStillConverts) {
    Project p;
    p.magic = {'M', 'A', 'C', '1'};
    p.add("LOCK", "L1", Bytes().be16(1).u8(0x42));
    write_file(dir / "mac.prj", p.build());
    RunResult r = run(dir, {"-o", "out.prj", "mac.prj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "out.prj"), kit::sgi_container(p, {p.entries[0].data}));
}

} // namespace
