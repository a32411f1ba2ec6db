// The sample project converts entry by entry as the layout tables say, and the copy
// in examples/ is the one the kit describes.

#include "convert_support.h"
#include "driver.h"
#include "output.h"
#include "sample_project.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(WholeProject, SampleConvertsAsTheTablesSay) {
    const kit::Sample s = kit::sample_project();
    Conversion c = convert(s.project);
    ASSERT_EQ(c.status, 0) << c.diag;
    EXPECT_EQ(c.diag, "");
    for (size_t i = 0; i < s.converted.size(); ++i)
        EXPECT_EQ(entry_data(c.out, i), s.converted[i].v) << "entry " << i;
    EXPECT_EQ(c.out, kit::sgi_container(s.project, s.converted));
}

TEST(WholeProject, ExampleFileIsTheSample) {
    std::ifstream f(SOURCE_DIR "/examples/sample-mac.prj", std::ios::binary);
    ASSERT_TRUE(f) << "examples/sample-mac.prj is missing; tools/mkproject writes it";
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ(bytes, kit::sample_project().project.build())
        << "examples/sample-mac.prj is stale: run mkproject examples/sample-mac.prj";
}

// Real projects begin with "UxVd", and so do the kit's: a damaged one is then reported
// as damaged, not as something that was never a project.
TEST(WholeProject, SampleBeginsAsRealProjectsDo) {
    std::vector<uint8_t> bytes = kit::sample_project().project.build();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "UxVd");

    bytes.resize(bytes.size() / 2);
    std::FILE* diag = std::tmpfile();
    ASSERT_NE(diag, nullptr);
    MemoryOutput out;
    size_t len = 0;
    EXPECT_EQ(convert_buffer(bytes, out, len, diag, "projconv", "cut.prj"), -1);
    std::rewind(diag);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, diag), nullptr);
    std::fclose(diag);
    EXPECT_EQ(std::string(line).rfind("projconv: cut.prj: entry ", 0), 0u) << line;
}

} // namespace
