/*
 * Serves a scripted deck over a pseudo-terminal on a thread of its own. The constructor opens the
 * pair, makes the slave side raw and creates a stop pipe, then starts serve. serve reads bytes
 * from the master side and cuts them into frames. It logs each command under mu_ and writes back
 * the script's reply with its checksum, or closes both ends on a hang-up. The test thread reads
 * the log through received and wait_for, and the destructor wakes serve through the stop pipe
 * before joining it and closing the descriptors.
 */
#include "scripted_deck.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include "pty_master.h"
#include <termios.h>
#include <unistd.h>

namespace hosttest {

// The checksum is the byte sum truncated to 8 bits: {0x61, 0x20, 0x03} gives 0x84.
Frame with_checksum(Frame body) {
    unsigned sum = 0;
    for (uint8_t b : body) sum += b;
    body.push_back(uint8_t(sum));
    return body;
}

Frame plain_answer(const Frame& c) {
    if (c.size() >= 2 && c[0] == 0x00 && c[1] == 0x11) return {0x12, 0x11, 0x00, 0x20};
    if (c.size() >= 3 && c[0] == 0x61 && c[1] == 0x20) {
        // The data byte holds the first index in its high nibble and the count in its low one.
        // 0x03 asks for three bytes from index 0 and is answered {0x73, 0x20, 0x00, 0xA0, 0x00}.
        int count = c[2] & 0x0F;
        int first = c[2] >> 4;
        Frame f = {uint8_t(0x70 | count), 0x20};
        for (int k = first; k < first + count; ++k)
            f.push_back(k == 1 ? 0xA0 : 0x00); // byte 1: standby and stop
        return f;
    }
    if (c.size() >= 2 && c[0] == 0x61 && c[1] == 0x0C) return {0x74, 0x04, 0x00, 0x00, 0x00, 0x01};
    return {0x10, 0x01};
}

ScriptedDeck::ScriptedDeck(Script script) : script_(std::move(script)) {
    std::string error;
    // Close-on-exec: a program the test starts must not hold the deck's end, or a
    // hang-up would not be one.
    if (!serialline::open_pty_pair(&master_, &slave_, &path_, &error)) return;
    serialline::make_raw(slave_);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { serve(); });
}

ScriptedDeck::~ScriptedDeck() {
    if (stopPipe_[1] >= 0) {
        char c = 0;
        // One byte on the stop pipe wakes serve's poll, and serve returns before reading the
        // master.
        ssize_t ignored = write(stopPipe_[1], &c, 1);
        (void)ignored;
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) close(fd);
}

bool ScriptedDeck::received(uint8_t cmd1, uint8_t cmd2) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const Frame& f : log_)
        if (f.size() >= 2 && f[0] == cmd1 && f[1] == cmd2) return true;
    return false;
}

bool ScriptedDeck::wait_for(uint8_t cmd1, uint8_t cmd2, int timeoutMs) {
    // Waits in 10 ms sleeps, so the limit counts sleeps rather than clock time; a 25 ms limit
    // allows three checks.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (received(cmd1, cmd2)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void ScriptedDeck::serve() {
    Frame pending;
    uint8_t buf[256];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) {
            // Nobody has the line open: wait for the next opener.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pending.insert(pending.end(), buf, buf + n);
        // Whole frames: CMD1 (count in its low nibble), CMD2, data, checksum.
        while (pending.size() >= 3 && pending.size() >= size_t((pending[0] & 0x0F) + 3)) {
            size_t length = size_t((pending[0] & 0x0F) + 3);
            // The logged command drops the checksum without checking it.
            Frame command(pending.begin(), pending.begin() + long(length) - 1);
            pending.erase(pending.begin(), pending.begin() + long(length));
            {
                std::lock_guard<std::mutex> lock(mu_);
                log_.push_back(command);
            }
            Reply r = script_(command);
            if (r.act == Act::HangUp) {
                // The far end goes: the line reads as hung up from now on.
                hungUp_ = true;
                close(master_);
                // The descriptors are set to -1 so the destructor skips them.
                master_ = -1;
                close(slave_);
                slave_ = -1;
                return;
            }
            // Silent replies and answers with an empty frame write nothing.
            if (r.act == Act::Answer && !r.frame.empty()) {
                Frame out = with_checksum(r.frame);
                ssize_t w = write(master_, out.data(), out.size());
                (void)w;
            }
        }
    }
}

} // namespace hosttest
