// A damaged project can point many directory entries at one run of data and so
// grow without end: a converted project larger than 64 times its input plus 64 MiB
// (unless --max-output allows more), or larger than 32-bit offsets address (4 GiB),
// is refused with one line that names the sizes, and nothing reaches the
// destination. Standard output needs no more memory than a file does.

#include "convert_support.h"
#include "run_projconv.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using kit::Bytes;
using kit::Project;

namespace {

// `entries` 'LINK' entries whose data all lie at one place: `data` bytes behind a
// 32-bit count. Each converts to the same 4 + data bytes.
struct Amplified {
    std::vector<uint8_t> mac;
    uint64_t in_size, out_size;
    Amplified(uint32_t entries, uint32_t data) {
        Project p;
        const uint32_t at = 0x14 + 32 * entries;
        for (uint32_t i = 0; i < entries; ++i) {
            kit::Entry& e =
                p.add("LINK", "AMP!", i == 0 ? Bytes().be32(data).fill(data, 0x4C) : Bytes());
            e.offset = at;
            e.length = 4 + data;
        }
        mac = p.build();
        in_size = mac.size();
        out_size = at + uint64_t(entries) * (4 + data);
    }
};

class OutputBound : public testing::Test {
  protected:
    void SetUp() override { dir = test_directory("bound"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The case as found: a 1.2 MB project whose 4095 entries all point at one 1 MB
// entry would convert to 4.3 GB. On standard output it is refused without ever
// holding more than a file destination does, and nothing is written.
TEST_F(OutputBound, AmplificationIsRefusedWithItsSizes) {
    const Amplified amp(4095, 1 << 20);
    ASSERT_EQ(amp.in_size, 0x14 + 32 * 4095 + 4 + (1 << 20));
    write_file(dir / "amp.prj", amp.mac);
    const uint64_t bound = 64 * amp.in_size + (64 << 20);
    for (const char* out : {"-", "out.prj"}) {
        Invocation r{dir, {"-o", out, "amp.prj"}};
        // Refused before much is written: far below the bound, no file may grow past
        // 32 MiB (past it a write fails, and the line would say so).
        r.limits = {{RLIMIT_FSIZE, 32 << 20}};
        RunResult res = run(r);
        EXPECT_EQ(res.status, 255) << out;
        EXPECT_EQ(res.err, "projconv: amp.prj: the converted project would be larger than " +
                               std::to_string(bound) + " bytes (64 times the " +
                               std::to_string(amp.in_size) +
                               "-byte input plus 64 MiB); --max-output SIZE allows more\n")
            << out;
        EXPECT_EQ(res.out, "") << out;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"amp.prj"}) << out;
    }
}

// --max-output lets a project grow as far as it says, and no further than 32-bit
// offsets address.
TEST_F(OutputBound, MaxOutputAllowsMore) {
    const Amplified amp(2000, 64 << 10); // about 130 KB that become 131 MB
    ASSERT_GT(amp.out_size, 64 * amp.in_size + (64 << 20));
    write_file(dir / "amp.prj", amp.mac);

    RunResult res = run(dir, {"--check", "--max-output", "200M", "amp.prj"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "amp.prj: converts (checked; nothing written)\n1 would convert, 0 failed\n");

    res = run(dir, {"--check", "--max-output", "100M", "amp.prj"});
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err, "projconv: amp.prj: the converted project would be larger than the " +
                           std::to_string(100 << 20) + " bytes --max-output allows\n");

    const Amplified huge(4095, 1100000); // 4.5 GB
    ASSERT_GT(huge.out_size, uint64_t(1) << 32);
    write_file(dir / "huge.prj", huge.mac);
    res = run(dir, {"--check", "--max-output", "8G", "huge.prj"});
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err, "projconv: huge.prj: the converted project would be larger than "
                       "4294967296 bytes (4 GiB), more than a project's 32-bit offsets can "
                       "address\n");
}

// A project that grows far past its input, but within its bound, is measured first
// and then converted whole; what it says, it says once.
TEST_F(OutputBound, LargeGrowthWithinTheBoundConverts) {
    Project p;
    const uint32_t entries = 200, data = 64 << 10; // about 72 KB that become 13 MB
    const uint32_t at = 0x14 + 32 * (entries + 1);
    std::vector<Bytes> converted;
    for (uint32_t i = 0; i < entries; ++i) {
        kit::Entry& e =
            p.add("LINK", "AMP!", i == 0 ? Bytes().be32(data).pattern(data, 9) : Bytes());
        e.offset = at;
        converted.push_back(Bytes().be32(data).pattern(data, 9));
    }
    p.add("ABCD", "X1", Bytes().be16(0));
    converted.push_back(Bytes());
    write_file(dir / "amp.prj", p.build());
    const std::vector<uint8_t> want = kit::sgi_container(p, converted);
    ASSERT_GT(want.size(), 8 * p.build().size() + (1 << 20));
    for (const char* out : {"out.prj", "-"}) {
        Invocation r{dir, {"-o", out, "amp.prj"}};
        RunResult res = run(r);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.err, "Unknown directory entry type: ABCD\n") << out;
        const std::vector<uint8_t> got = *out == '-'
                                             ? std::vector<uint8_t>(res.out.begin(), res.out.end())
                                             : read_file(dir / "out.prj");
        EXPECT_TRUE(got == want) << out << ": " << got.size() << " bytes, want " << want.size();
    }
}

TEST_F(OutputBound, MaxOutputMustBeASize) {
    Project p;
    p.add("LOCK", "L1", Bytes().be16(1).u8(7));
    write_file(dir / "in.prj", p.build());
    for (const char* bad : {"", "0", "-5", "12X", "1.5M", "99999999999999999999"}) {
        RunResult res = run(dir, {"--max-output", bad, "in.prj"});
        EXPECT_EQ(res.status, 255) << bad;
        EXPECT_EQ(res.err.rfind(
                      std::string("projconv: --max-output ") + bad + ": not a size in bytes", 0),
                  0u)
            << res.err;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"in.prj"}) << bad;
    }
    // A bound below the project's own size refuses even a sound project.
    RunResult res = run(dir, {"--max-output", "1K", "-o", "out.prj", "in.prj"});
    EXPECT_EQ(res.status, 0) << res.err;
    res = run(dir, {"--max-output", "20", "-o", "out.prj", "in.prj"});
    EXPECT_EQ(res.status, 255);
    EXPECT_EQ(res.err, "projconv: in.prj: the converted project would be larger than the 20 "
                       "bytes --max-output allows\n");
}

// Standard output takes the project through a file, not through memory: a project
// far larger than the address space allowed converts to standard output.
TEST_F(OutputBound, StandardOutputNeedsNoMoreMemoryThanAFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    Project p;
    std::vector<Bytes> out;
    for (int i = 0; i < 1000; ++i) {
        p.add("LOCK", "BIG!", Bytes().be16(32000).pattern(32000, uint8_t(i)));
        out.push_back(p.entries.back().data);
    }
    const std::vector<uint8_t> mac = p.build(); // 32 MB
    write_file(dir / "in.prj", mac);
    Invocation r{dir, {"-o", "-", "in.prj"}};
    r.fds = {{1, "out.prj", O_WRONLY | O_CREAT | O_TRUNC}};
    // The input's mapping, the program and its file window fit; a second copy of
    // the project in memory does not.
    r.limits = {{RLIMIT_AS, mac.size() + (24 << 20)}};
    RunResult res = run(r);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(read_file(dir / "out.prj"), kit::sgi_container(p, out));
}

} // namespace
