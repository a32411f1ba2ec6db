// Many projects in one run: -d DIR converts each into DIR under its own name, and
// --check converts each and writes nothing. One line per project, a summary line,
// and status 255 when any failed; a failure leaves the others to convert.

#include "convert_support.h"
#include "run_projconv.h"
#include "sample_project.h"

#include <gtest/gtest.h>

using kit::Bytes;
using kit::Project;

namespace {

class Batch : public testing::Test {
  protected:
    void SetUp() override {
        dir = test_directory("batch");
        const kit::Sample s = kit::sample_project();
        good = s.project.build();
        good_sgi = kit::sgi_container(s.project, s.converted);
        Project p;
        p.add("LOCK", "L1", Bytes().be16(2).raw({0xAA, 0xBB}));
        small = p.build();
        small_sgi = kit::sgi_container(p, {p.entries[0].data});
        fs::create_directories(dir / "in/more");
        fs::create_directories(dir / "out");
        write_file(dir / "in/a.prj", good);
        write_file(dir / "in/more/b.prj", small);
        cut = good;
        cut.resize(good.size() / 2);
        write_file(dir / "in/cut.prj", cut);
        write_file(dir / "in/notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::vector<uint8_t> good, good_sgi, small, small_sgi, cut;
};

TEST_F(Batch, GoodAndDamagedProjects) {
    RunResult r = run(dir, {"-d", "out", "in/a.prj", "in/cut.prj", "in/notes.txt", "in/missing.prj",
                            "in/more/b.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "in/a.prj: converted to out/a.prj\n"
                     "in/more/b.prj: converted to out/b.prj\n"
                     "2 converted, 3 failed\n");
    // One line for each project that failed, in order, each naming it.
    const std::vector<std::string> starts = {"projconv: in/cut.prj: entry ",
                                             "projconv: in/notes.txt is not a project file",
                                             "projconv: in/missing.prj: No such file or directory"};
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = r.err.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.err.substr(at, nl - at));
    ASSERT_EQ(lines.size(), starts.size()) << r.err;
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
    EXPECT_EQ(files_in(dir / "out"), (std::vector<std::string>{"a.prj", "b.prj"}));
    EXPECT_EQ(read_file(dir / "out/a.prj"), good_sgi);
    EXPECT_EQ(read_file(dir / "out/b.prj"), small_sgi);
    EXPECT_EQ(read_file(dir / "in/cut.prj"), cut);
}

TEST_F(Batch, AllGoodExitsZero) {
    RunResult r = run(dir, {"-c", "-d", "out/", "in/a.prj", "in/more/b.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "in/a.prj: converted to out/a.prj\n"
                     "in/more/b.prj: converted to out/b.prj\n"
                     "2 converted, 0 failed\n");
}

// A temporary file that no live run holds (its run was killed) goes; the projects
// convert.
TEST_F(Batch, DeadRunsTemporaryFileInDirIsRemoved) {
    write_file(dir / "out/.projconv-AbC123", {1, 2, 3});
    write_file(dir / "out/.projconv-notours", {4});
    RunResult r = run(dir, {"-d", "out", "in/a.prj", "in/more/b.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in(dir / "out"),
              (std::vector<std::string>{".projconv-notours", "a.prj", "b.prj"}));
}

// A second project of the same name would overwrite the first one's result.
TEST_F(Batch, SameNameTwiceIsRefused) {
    write_file(dir / "in/more/a.prj", small);
    RunResult r = run(dir, {"-d", "out", "in/a.prj", "in/more/a.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: in/more/a.prj: another project of this run already converted "
                     "to out/a.prj; not converted\n");
    EXPECT_EQ(read_file(dir / "out/a.prj"), good_sgi);
}

// Converting a shelf in place: the directory of the projects themselves.
TEST_F(Batch, IntoTheirOwnDirectory) {
    RunResult r = run(dir, {"-d", "in/more", "in/more/b.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "in/more/b.prj"), small_sgi);
    EXPECT_EQ(files_in(dir / "in/more"), std::vector<std::string>{"b.prj"});
}

TEST_F(Batch, CheckWritesNothing) {
    const std::vector<std::string> before = files_in(dir / "in");
    RunResult r = run(dir, {"--check", "in/a.prj", "in/cut.prj", "in/more/b.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "in/a.prj: converts (checked; nothing written)\n"
                     "in/more/b.prj: converts (checked; nothing written)\n"
                     "2 would convert, 1 failed\n");
    EXPECT_EQ(r.err.rfind("projconv: in/cut.prj: entry ", 0), 0u) << r.err;
    EXPECT_EQ(files_in(dir / "in"), before);
    EXPECT_TRUE(files_in(dir / "out").empty());
    EXPECT_EQ(read_file(dir / "in/a.prj"), good);

    r = run(dir, {"--check", "in/a.prj"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Batch, UsageErrors) {
    for (std::vector<std::string> args : {std::vector<std::string>{"-d", "out"},
                                          {"--check"},
                                          {"-d", "out", "--check", "in/a.prj"},
                                          {"-d", "out", "-o", "x.prj", "in/a.prj"},
                                          {"in/a.prj", "in/more/b.prj"}}) {
        RunResult r = run(dir, args);
        EXPECT_EQ(r.status, 255) << args[0];
        EXPECT_NE(r.err.find("usage: projconv"), std::string::npos) << r.err;
        EXPECT_TRUE(files_in(dir / "out").empty());
    }
    RunResult r = run(dir, {"-d", "nowhere", "in/a.prj"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "projconv: nowhere: No such file or directory\n");
}

// A name with a terminal's escape sequence in it is printed escaped.
TEST_F(Batch, NamesAreShownEscaped) {
    write_file(dir / "in/\x1b]0;owned\x07.prj", small);
    RunResult r = run(dir, {"-d", "out", "in/\x1b]0;owned\x07.prj", "in/\x1b[2Jgone.prj"});
    EXPECT_EQ(r.out, "in/\\x1B]0;owned\\x07.prj: converted to out/\\x1B]0;owned\\x07.prj\n"
                     "1 converted, 1 failed\n");
    EXPECT_EQ(r.err, "projconv: in/\\x1B[2Jgone.prj: No such file or directory\n");
}

} // namespace
