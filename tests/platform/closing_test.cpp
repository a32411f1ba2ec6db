// The end of a line and the closing of a port: nobody waiting on the port may
// wait for ever, and closing never frees what a blocked caller still uses.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <future>
#include <pthread.h>
#include <set>
#include <sstream>
#include <thread>

#include "pty_pair.h"
#include "tserialio_diag.h"

namespace {

// Waits (at most a few seconds) until a call of another thread is inside the port.
bool call_inside(TSport port) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tsDiagCallsInProgress(port) < 1) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The blocked calls below are declared before the pty: should a check fail
// early, closing the pty ends the line and lets them return.

TEST(TserialioLineEnd, ReceiveDescriptorSignalsTheEndAndStaysReadable) {
    std::future<TSstatus> reader;
    PtyPair pty;
    TSport rx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_RECEIVE, &rx), 0);
    // Two bytes below a fill point of five: not readable until the line ends.
    ASSERT_EQ(tsSetFillPointBytes(rx, 5), 0);
    pty.write({0xAA, 0xBB});
    ASSERT_EQ(wait_filled(rx, 2), 2);
    EXPECT_EQ(select_readable(rx, 0), 0);
    reader = std::async(std::launch::async, [&] {
        unsigned char buf[3];
        return tsRead(rx, buf, nullptr, 3);
    });
    ASSERT_TRUE(call_inside(rx));

    pty.closeMaster();
    EXPECT_EQ(select_readable(rx, 1000), 1);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(reader.get(), TS_ERROR_LINE_CLOSED);

    // What came before the end can still be read; then the end is reported, and
    // the descriptor stays readable so a caller waiting in select learns of it.
    unsigned char buf[2] = {};
    ASSERT_EQ(tsRead(rx, buf, nullptr, 2), 0);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[1], 0xBB);
    EXPECT_EQ(tsRead(rx, buf, nullptr, 1), TS_ERROR_LINE_CLOSED);
    EXPECT_EQ(select_readable(rx, 0), 1);
    EXPECT_EQ(tsClosePort(rx), 0);
}

TEST(TserialioLineEnd, IdleTransmitPortLearnsOfTheEnd) {
    PtyPair pty;
    TSport tx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx), 0);
    // One byte an hour ahead and a fill point of one: no room, not readable.
    ASSERT_EQ(tsSetFillPointBytes(tx, 1), 0);
    unsigned char byte = 0x20;
    stamp_t later = now_ust() + 3600LL * 1000000000;
    ASSERT_EQ(tsWrite(tx, &byte, &later, 1), 0);
    EXPECT_EQ(select_readable(tx, 0), 0);

    pty.closeMaster();
    EXPECT_EQ(select_readable(tx, 1000), 1);
    stamp_t now = now_ust();
    EXPECT_EQ(tsWrite(tx, &byte, &now, 1), TS_ERROR_LINE_CLOSED);
    EXPECT_EQ(select_readable(tx, 0), 1);
    EXPECT_EQ(tsClosePort(tx), 0);
}

TEST(TserialioClose, ClosingWakesABlockedReaderAndWaitsForIt) {
    std::future<TSstatus> reader;
    PtyPair pty;
    TSport rx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_RECEIVE, &rx), 0);
    reader = std::async(std::launch::async, [&] {
        unsigned char b;
        stamp_t s;
        return tsRead(rx, &b, &s, 1);
    });
    ASSERT_TRUE(call_inside(rx));
    EXPECT_EQ(tsClosePort(rx), 0);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reader.get(), TS_ERROR_LINE_CLOSED);
}

TEST(TserialioClose, ClosingWakesAWriterWaitingForRoom) {
    std::future<TSstatus> writer;
    PtyPair pty;
    TSport tx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx, 4), 0);
    writer = std::async(std::launch::async, [&] {
        std::vector<unsigned char> bytes(10, 0x55);
        std::vector<stamp_t> stamps(10, now_ust() + 3600LL * 1000000000);
        return tsWrite(tx, bytes.data(), stamps.data(), 10);
    });
    ASSERT_TRUE(call_inside(tx));
    ASSERT_EQ(wait_filled(tx, 4), 4);
    EXPECT_EQ(tsClosePort(tx), 0);
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(writer.get(), TS_ERROR_LINE_CLOSED);
}

std::set<std::string> task_ids() {
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ids.insert(e->d_name);
        closedir(dir);
    }
    return ids;
}

unsigned long long blocked_signals(const std::string& task) {
    std::ifstream status("/proc/self/task/" + task + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

TEST(TserialioOpen, PortThreadsBlockTheHostsSignals) {
    PtyPair pty;
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    std::set<std::string> tasks = task_ids();
    TSport rx = nullptr, tx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_RECEIVE, &rx), 0);
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx), 0);

    int portThreads = 0;
    for (const std::string& task : task_ids()) {
        if (tasks.count(task)) continue;
        ++portThreads;
        unsigned long long mask = blocked_signals(task);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGCHLD, SIGPIPE, SIGWINCH})
            EXPECT_TRUE(mask & (1ULL << (sig - 1))) << "task " << task << " signal " << sig;
    }
    EXPECT_GE(portThreads, 2);
    // The caller's own mask is as it was.
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGCHLD})
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
    EXPECT_EQ(tsClosePort(tx), 0);
    EXPECT_EQ(tsClosePort(rx), 0);
}

} // namespace

TEST(TserialioClose, AByteDueWithinAFieldOrTwoStillLeavesWhenItsPortCloses) {
    PtyPair pty;
    TSport tx = nullptr;
    ASSERT_EQ(open_port(pty.slavePath, TS_DIRECTION_TRANSMIT, &tx), 0);
    // A stop stamped for the next field boundary, queued just before the host lets the
    // line go, and a byte an hour ahead that nothing should wait for.
    const unsigned char soon[2] = {0x20, 0x00};
    stamp_t at = now_ust() + 30'000'000;
    const stamp_t soonStamps[2] = {at, at};
    unsigned char late = 0x21;
    stamp_t lateStamp = now_ust() + 3600LL * 1000000000;
    ASSERT_EQ(tsWrite(tx, soon, soonStamps, 2), 0);
    ASSERT_EQ(tsWrite(tx, &late, &lateStamp, 1), 0);
    EXPECT_EQ(tsClosePort(tx), 0);
    std::vector<Arrival> got = read_arrivals(pty.master, 3, 500);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].byte, 0x20);
    EXPECT_EQ(got[1].byte, 0x00);
    EXPECT_GE(got[0].ust, at); // not sent early because the port closed
}
