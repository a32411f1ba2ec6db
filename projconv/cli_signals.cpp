#include "cli_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// What the handlers read is published through lock-free atomics: the buffers are
// filled first, then the atomic that makes them valid is stored (release), and a
// handler loads it (acquire) before it reads them.
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<uintptr_t>::is_always_lock_free);

// The temporary file; g_temp_live says whether it exists.
char g_temp_path[PATH_MAX + 32];
std::atomic<bool> g_temp_live{false};

// The input mapping and the line that tells a user it changed; g_in_end is 0 until
// the line is in place.
std::atomic<uintptr_t> g_in_begin{0}, g_in_end{0};
char g_in_line[PATH_MAX + 256];
size_t g_in_line_len = 0;

void unlink_temp_file() {
    if (g_temp_live.load(std::memory_order_acquire)) unlink(g_temp_path);
}

extern "C" void on_interrupt(int sig) {
    unlink_temp_file();
    // Die of the same signal, so that whoever waits for us sees what happened.
    signal(sig, SIG_DFL);
    raise(sig);
}

extern "C" void on_bus_error(int sig, siginfo_t* info, void*) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    unlink_temp_file();
    const uintptr_t end = g_in_end.load(std::memory_order_acquire);
    if (at >= g_in_begin.load(std::memory_order_relaxed) && at < end) {
        ssize_t ignored = write(2, g_in_line, g_in_line_len);
        (void)ignored;
        _exit(255);
    }
    signal(sig, SIG_DFL); // a fault of our own: let it be seen as one
}

// Keeps the interrupts out while the temporary file comes and goes, so that it is
// never left behind and never removed once it has become the destination.
struct InterruptsHeld {
    sigset_t old;
    InterruptsHeld() {
        sigset_t s;
        sigemptyset(&s);
        for (int sig : kInterrupts) sigaddset(&s, sig);
        sigprocmask(SIG_BLOCK, &s, &old);
    }
    ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

} // namespace

void prepare_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : kInterrupts) sigaddset(&sa.sa_mask, sig);
    for (int sig : kInterrupts) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr); // nohup stays nohup
    }
    struct sigaction bus {};
    bus.sa_sigaction = on_bus_error;
    bus.sa_flags = SA_SIGINFO;
    sigemptyset(&bus.sa_mask);
    for (int sig : kInterrupts) sigaddset(&bus.sa_mask, sig);
    sigaction(SIGBUS, &bus, nullptr);
    // Past a file-size limit a write fails like one on a full disk.
    signal(SIGXFSZ, SIG_IGN);
}

void guard_input_mapping(const void* base, size_t size, const std::string& line) {
    g_in_line_len = std::min(line.size(), sizeof g_in_line);
    std::memcpy(g_in_line, line.data(), g_in_line_len);
    g_in_begin.store(reinterpret_cast<uintptr_t>(base), std::memory_order_relaxed);
    g_in_end.store(reinterpret_cast<uintptr_t>(base) + size, std::memory_order_release);
}

int create_temp_file(const std::string& pattern) {
    if (pattern.size() >= sizeof g_temp_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    InterruptsHeld held;
    std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
    const int fd = mkostemp(g_temp_path, O_CLOEXEC);
    if (fd >= 0) g_temp_live.store(true, std::memory_order_release);
    return fd;
}

bool rename_temp_file(const char* path) {
    InterruptsHeld held;
    if (rename(g_temp_path, path) != 0) return false;
    g_temp_live.store(false);
    return true;
}

void remove_temp_file() {
    InterruptsHeld held;
    unlink_temp_file();
    g_temp_live.store(false);
}
