// The five programs side by side: help, version, a usage error and a file that is
// not there get the same answers from each (projconv keeps its own usage text and
// its status 255 for every failure).

#include "run_projconv.h"

#include <gtest/gtest.h>

namespace {

struct Voice {
    const char* name;
    const char* path;
    int usage_status;
    int failed_status;
    std::vector<std::string> missing_file; // arguments naming a file that is not there
    std::string missing_line;              // the one line that says so
    friend void PrintTo(const Voice& v, std::ostream* os) { *os << v.name; }
};

const std::string kProjconvUsage = "usage: projconv [-c] [-o outfile] [infile]\n"
                                   "-c convert Mac filenames to SGI filenames\n"
                                   "outfile defaults to sgi_project_file\n";

const Voice kVoices[] = {
    {"projconv",
     PROJCONV_PATH,
     255,
     255,
     {"nothere.prj"},
     "projconv: nothere.prj: No such file or directory\n"},
    {"projinfo",
     PROJINFO_PATH,
     2,
     1,
     {"nothere.prj"},
     "projinfo: nothere.prj: No such file or directory\n"},
    {"mkproject",
     MKPROJECT_PATH,
     2,
     1,
     {"no/such/x.prj"},
     "mkproject: no/such/x.prj: No such file or directory\n"},
    {"vdxhost",
     VDXHOST_PATH,
     2,
     1,
     {"--plugin", "nothere.so", "status"},
     "vdxhost: cannot load the plug-in nothere.so: cannot open shared object file: No such "
     "file or directory\n"},
    {"deckemu",
     DECKEMU_PATH,
     2,
     1,
     {"--device", "nothere"},
     "deckemu: cannot open nothere: No such file or directory\n"},
};

class ProgramVoice : public testing::TestWithParam<Voice> {
  protected:
    void SetUp() override { dir = test_directory("voice"); }
    void TearDown() override { fs::remove_all(dir); }
    RunResult run_it(std::vector<std::string> args) {
        Invocation r{dir, std::move(args)};
        r.program = GetParam().path;
        r.env = {{"XDG_CONFIG_HOME", dir.string()}};
        return run(r);
    }
    // What a usage error prints after the program's own line.
    std::string after_usage_line() const {
        const std::string name = GetParam().name;
        if (name == "projconv") return kProjconvUsage;
        return "Try '" + name + " --help' for more information.\n";
    }
    fs::path dir;
};

// An unknown option, and a long option cut short, are refused alike: one line that
// names it, then the pointer to the help; nothing on standard output, no file.
TEST_P(ProgramVoice, UsageErrorIsOneLineAndAPointerToHelp) {
    const std::string name = GetParam().name;
    for (const char* option : {"--frobnicate", "--vers", "--he"}) {
        RunResult r = run_it({option});
        EXPECT_EQ(r.status, GetParam().usage_status) << option;
        EXPECT_EQ(r.err, name + ": unrecognized option '" + option + "'\n" + after_usage_line());
        EXPECT_EQ(r.out, "") << option;
    }
    RunResult r = run_it({"-%"});
    EXPECT_EQ(r.status, GetParam().usage_status);
    EXPECT_EQ(r.err, name + ": invalid option -- '%'\n" + after_usage_line());
    EXPECT_TRUE(files_in(dir).empty());
}

TEST_P(ProgramVoice, HelpIsDashHOrDashDashHelp) {
    RunResult shortHelp = run_it({"-h"});
    RunResult longHelp = run_it({"--help"});
    for (const RunResult& r : {shortHelp, longHelp}) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: " + std::string(GetParam().name) + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(shortHelp.out, longHelp.out);
    EXPECT_TRUE(files_in(dir).empty());
}

TEST_P(ProgramVoice, VersionNamesTheSuite) {
    RunResult r = run_it({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(GetParam().name) + " (Vendalo SGI tools) 1.0\n");
    EXPECT_EQ(r.err, "");
}

TEST_P(ProgramVoice, AMissingFileIsOneLineThatNamesIt) {
    RunResult r = run_it(GetParam().missing_file);
    EXPECT_EQ(r.status, GetParam().failed_status);
    EXPECT_EQ(r.err, GetParam().missing_line);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramVoice, testing::ValuesIn(kVoices),
                         [](const testing::TestParamInfo<Voice>& i) { return i.param.name; });

} // namespace
