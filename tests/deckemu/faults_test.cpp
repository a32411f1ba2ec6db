// Each fault a test can inject, as the controller sees it on the line, and the
// deck's own line discipline: inter-byte time-out, reply latency.
#include "deck_fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

using linetest::Bytes;
using linetest::framed;

namespace {
void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
const char* kAck = "10 01 11 ";
} // namespace

TEST(Faults, GarbageBeforeTheNextReplyOnly) {
    OpenDeck d;
    deckemu::deck_inject_garbage(d.deck(), {0x3F, 0x3F, 0x3F});
    linetest::send_bytes(d.fd, framed({0x20, 0x00}));
    EXPECT_EQ(hex(linetest::read_all(d.fd, 500)), "3F 3F 3F 10 01 11 ");
    EXPECT_EQ(hex(d.transact({0x20, 0x00})), kAck);
}

TEST(Faults, BadChecksumOnTheNextReplyOnly) {
    OpenDeck d(config_at(30, false, 0));
    deckemu::deck_inject_bad_checksum(d.deck());
    linetest::send_bytes(d.fd, framed({0x61, 0x0C, 0x03}));
    Bytes r = linetest::read_all(d.fd, 500);
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(hex(Bytes(r.begin(), r.end() - 1)), "74 04 00 00 00 00 ");
    EXPECT_NE(r.back(), 0x78);
    EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x03})), "74 04 00 00 00 00 78 ");
}

TEST(Faults, LostReplyStillActsOnTheCommand) {
    OpenDeck d(config_at(30, false, 0));
    deckemu::deck_inject_lost_reply(d.deck());
    linetest::send_bytes(d.fd, framed({0x20, 0x01}));
    EXPECT_EQ(hex(linetest::read_all(d.fd, 200)), "");
    EXPECT_EQ(hex(d.transact({0x61, 0x20, 0x03})), hex(framed({0x73, 0x20, 0x00, 0x81, 0x80})));
    auto log = deckemu::deck_log(d.deck());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].reply.empty());
}

TEST(Faults, LateReply) {
    OpenDeck d;
    deckemu::deck_inject_late_reply(d.deck(), 60);
    int64_t sent = linetest::ust_now();
    linetest::send_bytes(d.fd, framed({0x20, 0x00}));
    EXPECT_EQ(hex(linetest::read_frame(d.fd, 2000)), kAck);
    EXPECT_GE(linetest::ust_now() - sent, 60'000'000) << "nothing early";
    auto log = deckemu::deck_log(d.deck());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_GE(log[0].replyUst - log[0].frame.lastUst, 60'000'000);
    // Only that one: the fault is used up, and the next reply comes.
    {
        std::lock_guard lock(d.deck().mu);
        EXPECT_EQ(d.deck().faults.lateNextNs, 0);
    }
    EXPECT_EQ(hex(d.transact({0x20, 0x00})), kAck);
}

TEST(Faults, SilenceUntilLifted) {
    OpenDeck d;
    deckemu::deck_set_mute(d.deck(), true);
    linetest::send_bytes(d.fd, framed({0x00, 0x11}));
    linetest::send_bytes(d.fd, framed({0x20, 0x00}));
    EXPECT_EQ(hex(linetest::read_all(d.fd, 200)), "");
    deckemu::deck_set_mute(d.deck(), false);
    EXPECT_EQ(hex(d.transact({0x00, 0x11})), "12 11 20 25 68 ");
}

TEST(Faults, LineClosed) {
    OpenDeck d;
    EXPECT_EQ(hex(d.transact({0x00, 0x11})), "12 11 20 25 68 ");
    deckemu::deck_close_line(d.deck());
    pollfd p{d.fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1) << "the client sees the line go";
    uint8_t b;
    errno = 0;
    ssize_t n = read(d.fd, &b, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;
}

TEST(Faults, ReplyLatency) {
    OpenDeck d;
    deckemu::deck_set_reply_latency(d.deck(), 5'000'000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(hex(d.transact({0x20, 0x00})), kAck);
    for (const auto& e : deckemu::deck_log(d.deck()))
        EXPECT_GE(e.replyUst - e.frame.lastUst, 5'000'000);
}

TEST(LineDiscipline, GapInsideACommandIsATimeOut) {
    OpenDeck d(config_at(30, false, 0));
    linetest::send_bytes(d.fd, {0x61, 0x0C});
    EXPECT_EQ(hex(linetest::read_frame(d.fd, 1000)), "11 12 80 A3 ");
    // The deck has dropped the fragment; the next command is read whole.
    EXPECT_EQ(hex(d.transact({0x61, 0x0C, 0x03})), "74 04 00 00 00 00 78 ");
    auto log = deckemu::deck_log(d.deck());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(hex(log[0].frame.raw), "61 0C ");
}

TEST(LineDiscipline, BytesAFewMillisecondsApartMakeOneCommand) {
    OpenDeck d(config_at(30, false, 0));
    // A loaded machine may stretch a gap past the limit, on the sending side or by
    // holding the deck's reader back; such a try proves nothing and is made again.
    int conclusive = 0;
    for (int attempt = 0; attempt < 10 && conclusive < 3; ++attempt) {
        deckemu::deck_clear_log(d.deck());
        int64_t last = 0, widest = 0;
        for (uint8_t b : framed({0x61, 0x0C, 0x03})) {
            if (last) sleep_ms(2);
            int64_t now = linetest::ust_now();
            if (last) widest = std::max(widest, now - last);
            linetest::send_bytes(d.fd, {b});
            last = linetest::ust_now();
        }
        Bytes reply = linetest::read_all(d.fd, 500);
        if (widest > 7'000'000) continue;
        auto log = deckemu::deck_log(d.deck());
        ASSERT_FALSE(log.empty());
        if (log.size() > 1) {
            // Cut in two: only for a gap the deck itself saw longer than the limit.
            EXPECT_GT(log[1].frame.firstUst - log[0].frame.lastUst, deckemu::kInterByteTimeoutNs);
            linetest::read_all(d.fd, 500, 100); // the rest of its answers
            continue;
        }
        ++conclusive;
        EXPECT_EQ(hex(reply), "74 04 00 00 00 00 78 ");
    }
    EXPECT_GT(conclusive, 0);
}

TEST(LineDiscipline, AnswersPromptly) {
    // A real deck must answer within 9 ms. The median is held to that: any single
    // reply may be held back by a pause of a loaded machine.
    OpenDeck d;
    for (int i = 0; i < 21; ++i) {
        linetest::send_bytes(d.fd, framed({0x61, 0x0C, 0x03}));
        ASSERT_EQ(linetest::read_frame(d.fd, 500).size(), 7u);
    }
    std::vector<int64_t> delays;
    for (const auto& e : deckemu::deck_log(d.deck()))
        delays.push_back(e.replyUst - e.frame.lastUst);
    ASSERT_EQ(delays.size(), 21u);
    std::sort(delays.begin(), delays.end());
    EXPECT_LE(delays[10], 9'000'000);
}

TEST(LineDiscipline, ANewClientDoesNotGetRepliesLeftByTheLastOne) {
    OpenDeck d;
    close(d.fd);
    d.fd = -1;
    int first = linetest::open_line(d.served.path());
    ASSERT_GE(first, 0);
    deckemu::deck_inject_late_reply(d.deck(), 30);
    linetest::send_bytes(first, framed({0x00, 0x11}));
    close(first); // gone before the reply is written
    sleep_ms(100);
    int second = linetest::open_line(d.served.path());
    ASSERT_GE(second, 0);
    EXPECT_EQ(hex(linetest::read_all(second, 100)), "");
    EXPECT_EQ(hex(linetest::transact(second, {0x20, 0x00})), kAck);
    close(second);
}
