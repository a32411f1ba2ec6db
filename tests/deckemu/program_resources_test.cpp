// The deckemu program over long runs: its memory stays put however long it is
// polled, and it stops promptly on a signal whatever its client is doing.
#include "program_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

using linetest::Bytes;
using linetest::framed;
using programtest::hex;
using programtest::Program;

namespace {

// Reads exactly `n` bytes, waiting at most `ms` for each piece.
bool read_exactly(int fd, size_t n, int ms) {
    uint8_t buf[4096];
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        ssize_t got = read(fd, buf, n < sizeof buf ? n : sizeof buf);
        if (got <= 0) return false;
        n -= size_t(got);
    }
    return true;
}

// A controller polling the time as fast as the line goes, with garbage among the
// polls: each run of eighteen 3F bytes is one frame with a bad checksum.
bool poll_burst(int fd, int batches) {
    const Bytes poll = framed({0x61, 0x0C, 0x03});
    const Bytes garbage(18, 0x3F);
    constexpr int kPolls = 100, kGarbage = 20;
    Bytes batch;
    for (int i = 0; i < kPolls; ++i) batch.insert(batch.end(), poll.begin(), poll.end());
    for (int i = 0; i < kGarbage; ++i) batch.insert(batch.end(), garbage.begin(), garbage.end());
    for (int b = 0; b < batches; ++b) {
        linetest::send_bytes(fd, batch);
        // 74 04 and four time bytes for each poll, 11 12 04 for each garbage frame.
        if (!read_exactly(fd, kPolls * 7 + kGarbage * 4, 5000)) return false;
    }
    return true;
}

} // namespace

TEST(ProgramResources, MemoryStaysPutUnderLongPolling) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer's own memory grows with every access the deck makes";
#endif
    // Under AddressSanitizer freed memory would be held back for a while and look
    // like growth; other builds ignore the setting.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    Program p({}, {"ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=0"});
    std::string path = Program::line(p.out, 5000);
    int fd = linetest::open_line(path);
    ASSERT_GE(fd, 0) << path;
    // Enough to fill whatever the deck keeps, then five times as much again.
    ASSERT_TRUE(poll_burst(fd, 100));
    long before = p.rss_kb();
    ASSERT_TRUE(poll_burst(fd, 500));
    long after = p.rss_kb();
    ASSERT_GT(before, 0);
    // 60,000 more frames: a log of every one would hold several megabytes more.
    EXPECT_LT(after - before, 2048) << before << " kB, then " << after << " kB";
    EXPECT_EQ(hex(linetest::transact(fd, {0x00, 0x11})), "12 11 20 25 68 ");
    close(fd);
}

TEST(ProgramResources, StopsOnSignalWhileItsClientDoesNotRead) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Program p({});
        std::string path = Program::line(p.out, 5000);
        int fd = linetest::open_line(path);
        ASSERT_GE(fd, 0) << path;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Commands in big writes, no reply read, until the line takes no more:
        // the deck's replies back up and a backlog of commands waits for it.
        Bytes commands;
        for (int i = 0; i < 1024; ++i) {
            const Bytes c = framed({0x61, 0x0C, 0x03});
            commands.insert(commands.end(), c.begin(), c.end());
        }
        int64_t until = linetest::ust_now() + 2'000'000'000;
        while (linetest::ust_now() < until) {
            if (write(fd, commands.data(), commands.size()) < 0) {
                pollfd w{fd, POLLOUT, 0};
                if (poll(&w, 1, 200) == 0) break;
            }
        }
        // The deck is now working through the backlog, every reply held up.
        usleep(500'000);
        ASSERT_EQ(kill(p.pid, sig), 0);
        // A liveness bound, generous for a loaded machine.
        EXPECT_EQ(p.wait_exit(2000), 0) << "signal " << sig;
        close(fd);
    }
}
