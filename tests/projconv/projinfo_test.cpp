// projinfo shows what a project holds as the converter reads it. Its JSON for
// kit-made projects is compared with what the kit put in; a damaged project gives
// what could be read and projconv's own line for it.

#include "effect_names.h"
#include "run_projconv.h"
#include "sample_project.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kit::Bytes;
using kit::Project;
using nlohmann::json;

namespace {

// Each test gets a fresh directory named after it, removed afterwards, and projinfo() runs the
// program with that directory as its working directory, so bare file names in the arguments
// resolve there.
class Projinfo : public testing::Test {
  protected:
    void SetUp() override { dir = test_directory("projinfo"); }
    void TearDown() override { fs::remove_all(dir); }
    RunResult projinfo(std::vector<std::string> args) {
        Invocation r{dir, std::move(args)};
        r.program = PROJINFO_PATH;
        return run(r);
    }
    fs::path dir;
};

// Gives the bytes Bytes::code writes for a four-character code, as a string, so the JSON's type
// and id fields are compared with exactly what the kit put into the project.
std::string code_of(std::string_view four) {
    Bytes b;
    b.code(four);
    return std::string(b.v.begin(), b.v.end());
}

// The effect row a second name matches, or 0.
int effect_row(const std::string& name2) {
    // Only rows kFirstEffectRow through kLastEffectRow are searched, and a miss returns 0, which
    // callers test as false.
    for (int row = kFirstEffectRow; row <= kLastEffectRow; ++row)
        if (name2 == mac_effect_names[row]) return row;
    return 0;
}

// What -c makes of a second name: its SGI effect name, or blanks to '_' and '&' to 'n'.
std::string sgi_name(const std::string& name2) {
    // A known effect name wins over the character rewrite; "Notes & Things" matches no row and
    // becomes "Notes_n_Things".
    if (int row = effect_row(name2)) return sgi_effect_names[row];
    std::string s = name2;
    for (char& c : s) c = c == ' ' ? '_' : c == '&' ? 'n' : c;
    return s;
}

// For these three types projinfo reports no record count (null); for every other type it reports
// the first two data bytes as one.
bool counted(std::string_view type) {
    return type != "LINK" && type != "PREF" && type != "WIND";
}

TEST_F(Projinfo, JsonOfTheSampleIsWhatTheKitPutIn) {
    const kit::Sample s = kit::sample_project();
    const std::vector<uint8_t> mac = s.project.build();
    write_file(dir / "sample.prj", mac);
    RunResult r = projinfo({"--json", "sample.prj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each document is a single line, so one file gives exactly one newline; TruncatedProject
    // splits several documents on this.
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one document, one line";
    const json doc = json::parse(r.out);

    EXPECT_EQ(doc["file"], "sample.prj");
    EXPECT_EQ(doc["complete"], true);
    EXPECT_TRUE(doc["error"].is_null());
    EXPECT_EQ(doc["size"], mac.size());
    EXPECT_EQ(doc["header"]["magic"], "UxVd");
    // The header bytes are expected as upper-case hex, two digits per byte: bytes 0x0A 0xFF become
    // "0AFF".
    std::string hex;
    for (uint8_t b : s.project.header) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", b);
        hex += buf;
    }
    EXPECT_EQ(doc["header"]["bytes"], hex);
    EXPECT_EQ(doc["header"]["dir_word"], s.project.dir_word);
    EXPECT_EQ(doc["header"]["entry_count"], s.project.entries.size());

    const json& d = doc["directory"];
    ASSERT_EQ(d.size(), s.project.entries.size());
    // Data begins after the 0x14-byte header and 32 bytes per directory entry: with 3 entries the
    // first offset is 0x14 + 96 = 0x74, and each later one adds the previous entry's length.
    size_t at = 0x14 + 32 * s.project.entries.size(); // the kit lays data out in order
    for (size_t i = 0; i < d.size(); ++i) {
        const kit::Entry& e = s.project.entries[i];
        EXPECT_EQ(d[i]["index"], i);
        EXPECT_EQ(d[i]["type"], code_of(e.type)) << i;
        EXPECT_EQ(d[i]["id"], code_of(e.id)) << i;
        EXPECT_EQ(d[i]["offset"], at) << i;
        EXPECT_EQ(d[i]["length"], e.data.size()) << i;
        // The count is the first two data bytes, big-endian; the int16_t cast makes the expected
        // value signed, so 0xFF 0xFE compares as -2.
        if (counted(e.type))
            EXPECT_EQ(d[i]["records"], int16_t(e.data.v[0] << 8 | e.data.v[1])) << i;
        else
            EXPECT_TRUE(d[i]["records"].is_null()) << i;
        at += e.data.size();
    }

    const json& files = doc["files"];
    ASSERT_EQ(files.size(), s.files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const kit::SampleFile& f = s.files[i];
        EXPECT_EQ(files[i]["id"], f.id);
        EXPECT_EQ(files[i]["type"], code_of(f.type));
        EXPECT_EQ(files[i]["name1"], f.name1);
        EXPECT_EQ(files[i]["name2"], f.name2);
        EXPECT_EQ(files[i]["sgi_name"], sgi_name(f.name2)) << f.name2;
        if (int row = effect_row(f.name2))
            EXPECT_EQ(files[i]["effect"], row) << f.name2;
        else
            EXPECT_TRUE(files[i]["effect"].is_null()) << f.name2;
    }
    EXPECT_TRUE(doc["missing_file_ids"].empty());
}

// A track whose effect lists use files 7 (twice), 9 and 99, which the file table
// lacks; a list's entries with an offset below 2 carry no settings.
Project project_with_effect_uses() {
    Project p;
    Bytes files;
    // A count of two records, each an id, 12 filler bytes, a type code and two names; file 7's
    // second name is effect row 9's Mac name, so projinfo maps it to effect 9.
    files.be16(2);
    files.be16(7).fill(12).code("VFlt").name("fx").name(mac_effect_names[9]);
    files.be16(9).fill(12).code("MooV").name("Media").name("Notes & Things");
    p.add("FILE", "FILE", files);
    // Each list entry is a 16-bit file id and a 32-bit offset; across both lists 7 appears twice
    // and 9 and 99 once each, giving the uses counts checked below, while the id 0 entry appears
    // in neither effects_used nor missing_file_ids.
    Bytes list1 = Bytes().be16(7).be32(0).be16(9).be32(0).be16(99).be32(1);
    Bytes list2 = Bytes().be16(7).be32(0).be16(0).be32(0);
    Bytes track;
    track.be16(1).fill(114).be32(-1);
    track.be32(int64_t(list1.size())).add(list1);
    track.be32(int64_t(list2.size())).add(list2);
    track.be32(0).be32(0); // two empty lists; the tail-list flag is 0
    p.add("TRAK", "T001", track);
    return p;
}

TEST_F(Projinfo, EffectUsesAndMissingFileIds) {
    write_file(dir / "fx.prj", project_with_effect_uses().build());
    RunResult r = projinfo({"--json", "fx.prj"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    const json used = doc["effects_used"];
    // Only ids the file table holds go into effects_used, here in ascending order; 99 is reported
    // apart in missing_file_ids.
    ASSERT_EQ(used.size(), 2u) << used;
    EXPECT_EQ(used[0]["file_id"], 7);
    EXPECT_EQ(used[0]["uses"], 2);
    EXPECT_EQ(used[0]["effect"], 9);
    EXPECT_EQ(used[0]["name"], mac_effect_names[9]);
    EXPECT_EQ(used[0]["sgi_name"], sgi_effect_names[9]);
    EXPECT_EQ(used[1]["file_id"], 9);
    EXPECT_EQ(used[1]["uses"], 1);
    EXPECT_TRUE(used[1]["effect"].is_null());
    EXPECT_EQ(used[1]["sgi_name"], "Notes_n_Things");
    EXPECT_EQ(doc["missing_file_ids"], json::parse(R"([{"file_id":99,"uses":1}])"));

    r = projinfo({"fx.prj"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The text form gives the same findings, with "use" or "uses" following the count.
    EXPECT_NE(r.out.find("file ids the tracks use that the file table lacks: 99 (1 use)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  file 7 \"" + std::string(mac_effect_names[9]) + "\": 2 uses, effect 9"),
              std::string::npos)
        << r.out;
}

// A project cut short: what could be read, projconv's own line (with projinfo's
// name), status 1; the next file is still shown.
TEST_F(Projinfo, TruncatedProject) {
    std::vector<uint8_t> mac = kit::sample_project().project.build();
    // Two thirds of the bytes keep the header and whole directory but cut into the data, so every
    // directory entry is still listed while the document is marked incomplete.
    mac.resize(mac.size() * 2 / 3);
    write_file(dir / "cut.prj", mac);
    write_file(dir / "fx.prj", project_with_effect_uses().build());
    // projconv runs first on the same cut file so its exact error line can be reused; substr(8)
    // below drops the eight characters of "projconv", leaving only the program name to differ.
    Invocation conv{dir, {"-o", "out.prj", "cut.prj"}};
    const RunResult c = run(conv);
    ASSERT_EQ(c.status, 255);
    ASSERT_EQ(c.err.rfind("projconv: cut.prj: ", 0), 0u) << c.err;

    RunResult r = projinfo({"--json", "cut.prj", "fx.prj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "projinfo" + c.err.substr(8));
    std::vector<json> docs;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        docs.push_back(json::parse(r.out.substr(at, nl - at)));
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]["complete"], false);
    // The error field is the standard error line without its trailing newline.
    EXPECT_EQ(docs[0]["error"], r.err.substr(0, r.err.size() - 1));
    EXPECT_EQ(docs[0]["header"]["magic"], "UxVd");
    EXPECT_EQ(docs[0]["directory"].size(), kit::sample_project().project.entries.size());
    EXPECT_EQ(docs[1]["complete"], true);

    r = projinfo({"cut.prj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("cut.prj: " + std::to_string(mac.size()) +
                              " bytes; damaged, what could be read:\nheader: magic UxVd, ",
                          0),
              0u)
        << r.out;
}

TEST_F(Projinfo, MissingFilesAndUsage) {
    // A file that cannot be opened still yields a JSON document, marked incomplete, with the same
    // line as its error.
    RunResult r = projinfo({"--json", "nothere.prj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "projinfo: nothere.prj: No such file or directory\n");
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["complete"], false);
    EXPECT_EQ(doc["error"], "projinfo: nothere.prj: No such file or directory");

    // No file at all is a usage error with status 2, apart from the status 1 of a file that fails.
    r = projinfo({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "projinfo: no project file given\n"
                     "Try 'projinfo --help' for more information.\n");
    r = projinfo({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: projinfo", 0), 0u);
}

} // namespace
