#include <gtest/gtest.h> // before the X headers, whose macros it would trip on

#include "deck_session.h"

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <thread>
#include <unistd.h>

#include "testhost.h"
#include "video_clock.h"

namespace plugintest {

DeckSession::DeckSession(const deckemu::DeckConfig& config) : served(config) {
    testhost::reset();
}

DeckSession::~DeckSession() {
    plugin.unload();
    testhost::reset();
}

void DeckSession::use_deck_line() {
    const std::string& path = served.path();
    ASSERT_LT(path.size(), 64u);
    std::memcpy(devname(), path.c_str(), path.size() + 1);
}

int DeckSession::open_port() {
    use_deck_line();
    return plugin.fn<int()>("TWOpenUnixPort")();
}

void DeckSession::open_quietly() {
    ASSERT_EQ(open_port(), 0);
    ASSERT_EQ(rpOK(), 1);
    deckemu::deck_clear_log(deck());
}

void DeckSession::sense_status() {
    // Read replies until the status reply has been filed, however late a loaded
    // machine delivers it. The emulator's status byte 3 is always 0: a marker
    // there shows when the reply has landed.
    ctx().status[3] = 0xEE;
    plugin.fn<int(TSport, int, int, int)>("send1")(wp(), 0x61, 0x20, 0x09);
    ASSERT_TRUE(eventually(3000, [&] {
        if (queued() > 0) read_reply();
        return ctx().status[3] != 0xEE;
    }));
    ctx().busy = 0;
}

std::vector<std::string> DeckSession::frames_received() {
    std::vector<std::string> frames;
    for (const auto& e : deckemu::deck_log(deck())) frames.push_back(hex(e.frame.raw));
    return frames;
}

int DeckSession::queued() {
    return tsGetFilledBytes(rp());
}

bool DeckSession::deck_sends(const Bytes& bytes) {
    int before = queued();
    if (write(served.pty.master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return false;
    return eventually(3000, [&] { return queued() >= before + int(bytes.size()); });
}

std::vector<deckemu::LogEntry> DeckSession::wait_for_log(std::size_t n, int ms) {
    eventually(ms, [&] { return deckemu::deck_log(deck()).size() >= n; });
    return deckemu::deck_log(deck());
}

int DeckSession::read_reply() {
    return plugin.fn<int(TSport, int, int64_t)>("readresp")(rp(), 0,
                                                            plugin.var<int64_t>("timeout"));
}

Bytes framed(Bytes bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    bytes.push_back(uint8_t(sum));
    return bytes;
}

std::string hex(const uint8_t* bytes, std::size_t n) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
        s += buf;
    }
    return s;
}

std::string hex(const Bytes& bytes) {
    return hex(bytes.data(), bytes.size());
}

int64_t ust_now() {
    return timecode::now_ust();
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
int count_entries(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}
} // namespace

int thread_count() {
    return count_entries("/proc/self/task");
}

int open_fd_count() {
    return count_entries("/proc/self/fd");
}

bool eventually(int ms, const std::function<bool()>& holds) {
    int64_t deadline = ust_now() + int64_t(ms) * 1'000'000;
    for (;;) {
        if (holds()) return true;
        if (ust_now() > deadline) return holds();
        sleep_ms(2);
    }
}

} // namespace plugintest
