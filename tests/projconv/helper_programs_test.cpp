// The converter's helper programs: mkproject, the throughput benchmark and the
// fuzzing script answer --help and --version, and refuse bad arguments with their
// usage and status 2 before doing any work.

#include "run_projconv.h"
#include "sample_project.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class Mkproject : public testing::Test {
  protected:
    void SetUp() override { dir = test_directory("mkproject"); }
    void TearDown() override { fs::remove_all(dir); }
    RunResult mkproject(std::vector<std::string> args) {
        Invocation r{dir, std::move(args)};
        r.program = MKPROJECT_PATH;
        return run(r);
    }
    fs::path dir;
};

const std::string kUsage = "usage: mkproject [outfile]\n";

// --help and --version answer on standard output and write no file, not even one
// named after them.
TEST_F(Mkproject, HelpAndVersionWriteNoFile) {
    RunResult r = mkproject({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(kUsage, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    r = mkproject({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "mkproject (Vendalo SGI tools) 1.0\n");
    EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(Mkproject, UsageErrorsExitTwo) {
    for (std::vector<std::string> args : {std::vector<std::string>{"-x"},
                                          {"--frobnicate"},
                                          {"a.prj", "b.prj"},
                                          {"--", "a.prj", "b.prj"}}) {
        RunResult r = mkproject(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err.rfind("mkproject: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'mkproject --help' for more information.\n")) << r.err;
        EXPECT_TRUE(files_in(dir).empty()) << args[0];
    }
}

// Without a name the sample lands where the user stands.
TEST_F(Mkproject, WritesIntoTheWorkingDirectoryByDefault) {
    RunResult r = mkproject({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote ./sample-mac.prj: 4712 bytes\n");
    EXPECT_EQ(read_file(dir / "sample-mac.prj"), kit::sample_project().project.build());
}

// "-" is standard output; behind "--" a name that looks like an option is a file.
TEST_F(Mkproject, DashAndDoubleDash) {
    const std::vector<uint8_t> sample = kit::sample_project().project.build();
    RunResult r = mkproject({"-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), sample);
    EXPECT_TRUE(files_in(dir).empty());

    r = mkproject({"--", "-s.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "-s.prj"), sample);
}

// A name with a terminal's escape sequence in it reaches the terminal escaped, in
// mkproject's lines as in projconv's (-o) and projinfo's.
TEST_F(Mkproject, NamesAreShownEscaped) {
    RunResult r = mkproject({"no/such\x1b[2J/x.prj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mkproject: no/such\\x1B[2J/x.prj: No such file or directory\n");
    r = mkproject({"in\x9b"
                   "31m.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote in\\x9B31m.prj: 4712 bytes\n");

    r = run(dir, {"-o", "no/such\x07\\/x.prj",
                  "in\x9b"
                  "31m.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: no/such\\x07\\\\/x.prj: No such file or directory\n");

    Invocation info{dir, {"in\x1b]2;x\x07.prj"}};
    info.program = PROJINFO_PATH;
    r = run(info);
    EXPECT_EQ(r.err, "projinfo: in\\x1B]2;x\\x07.prj: No such file or directory\n");
    // Valid UTF-8 is shown as it is.
    r = mkproject({"caf\xc3\xa9.prj"});
    EXPECT_EQ(r.out, "wrote caf\xc3\xa9.prj: 4712 bytes\n");
}

// An executable shell script at `path`.
void write_script(const fs::path& path, const std::string& text) {
    write_file(path, {text.begin(), text.end()});
    fs::permissions(path, fs::perms(0755));
}

struct ScriptCase {
    const char* name;
    const char* script; // from the source tree
    std::string usage;  // its usage line, after the script's path
    std::vector<std::vector<std::string>> bad;
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class Scripts : public testing::TestWithParam<ScriptCase> {
  protected:
    void SetUp() override {
        dir = test_directory("scripts");
        // A script that took bad arguments for good ones would start building: a cmake
        // that fails at once keeps that quick and out of the source tree.
        fs::create_directory(dir / "bin");
        write_script(dir / "bin" / "cmake", "#!/bin/sh\nexit 97\n");
    }
    void TearDown() override { fs::remove_all(dir); }
    RunResult script(std::vector<std::string> args) {
        const std::string path = std::string(SOURCE_DIR) + "/" + GetParam().script;
        args.insert(args.begin(), path);
        Invocation r{dir, std::move(args)};
        r.program = "/bin/bash";
        r.env = {{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")},
                 {"BUILD_DIR", (dir / "build").string()}};
        return run(r);
    }
    std::string usage() const {
        return "usage: " + std::string(SOURCE_DIR) + "/" + GetParam().script + " " +
               GetParam().usage + "\n";
    }
    fs::path dir;
};

TEST_P(Scripts, AnswerHelpAndVersion) {
    RunResult r = script({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(usage(), 0), 0u) << r.out;
    r = script({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_P(Scripts, RefuseBadArguments) {
    for (const std::vector<std::string>& args : GetParam().bad) {
        RunResult r = script(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_TRUE(r.err.ends_with(usage())) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_EQ(r.out, "") << args[0];
    }
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"bin"});
}

INSTANTIATE_TEST_SUITE_P(HelperPrograms, Scripts,
                         testing::Values(ScriptCase{"convert_benchmark",
                                                    "bench/convert/run.sh",
                                                    "[RUNS] [MEGABYTES]",
                                                    {{"0"},
                                                     {"seven"},
                                                     {"7", "-3"},
                                                     {"7", "64", "1"},
                                                     {"--runs=7"},
                                                     {"--", "7", "64", "1"}}},
                                         ScriptCase{"fuzzing",
                                                    "fuzz/run.sh",
                                                    "[SECONDS]",
                                                    {{"0"}, {"1m"}, {"60", "60"}, {"-t"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a fresh checkout, with no build folder yet, the fuzzing script gets as far as
// configuring its tree (a stand-in cmake says it was run, then fails).
TEST(FuzzScript, ConfiguresOnAFreshCheckout) {
    const fs::path dir = test_directory("fresh");
    for (const char* sub : {"fuzz", "scripts", "bin"}) fs::create_directory(dir / sub);
    for (const char* file : {"fuzz/run.sh", "scripts/options.sh"})
        fs::copy_file(fs::path(SOURCE_DIR) / file, dir / file);
    write_script(dir / "bin" / "clang++", "#!/bin/sh\nexit 0\n");
    write_script(dir / "bin" / "cmake", "#!/bin/sh\necho configured\nexit 97\n");
    Invocation r{dir, {"fuzz/run.sh", "1"}};
    r.program = "/bin/bash";
    r.env = {{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")}};
    RunResult res = run(r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "configured\nfuzz: configuring build/fuzz failed\n") << res.err;
    fs::remove_all(dir);
}

} // namespace
