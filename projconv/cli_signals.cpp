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
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <set>

namespace {

// Signals that end the process by default and may arrive at any moment. They are
// held back while the temporary file comes and goes. SIGXFSZ is not among them: it
// is ignored, so that a write past a file-size limit fails like one on a full disk.
constexpr int kAsyncEnders[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1,
                                SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
// Signals of our own faults; held back they would kill at once, so they never are.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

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

std::atomic<pid_t> g_child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void unlink_temp_file() {
    if (g_temp_live.load(std::memory_order_acquire)) unlink(g_temp_path);
}

// Removes the temporary file, then dies of the same signal, so that whoever waits
// for us sees what happened. A fault returns to the faulting instruction, which
// then meets the default action.
extern "C" void on_ending_signal(int sig) {
    const int saved = errno;
    unlink_temp_file();
    if (const pid_t child = g_child.load()) {
        kill(child, sig);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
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
    raise(sig);
}

void add_async_enders(sigset_t& s) {
    for (int sig : kAsyncEnders) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
}

// Keeps the signals out while the temporary file comes and goes, so that it is
// never left behind and never removed once it has become the destination.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld() {
        sigset_t s;
        sigemptyset(&s);
        add_async_enders(s);
        sigprocmask(SIG_BLOCK, &s, &old);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

void catch_signal(int sig, const struct sigaction& sa, bool keep_ignored) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (keep_ignored && old.sa_handler == SIG_IGN) return; // nohup stays nohup
    sigaction(sig, &sa, nullptr);
}

// A stack of its own for the handlers, so that a stack overflow still removes the
// temporary file.
// Static storage, never freed: a signal may still come while the process exits.
alignas(64) char g_signal_stack[64 << 10];

void prepare_signal_stack() {
    stack_t ss{};
    ss.ss_sp = g_signal_stack;
    ss.ss_size = sizeof g_signal_stack;
    sigaltstack(&ss, nullptr);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void prepare_signals() {
    prepare_signal_stack();
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sa.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    add_async_enders(sa.sa_mask);
    for (int sig : kAsyncEnders) catch_signal(sig, sa, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_signal(sig, sa, true);
    for (int sig : kFaults)
        if (sig != SIGBUS) catch_signal(sig, sa, false);
    struct sigaction bus = sa;
    bus.sa_handler = nullptr;
    bus.sa_sigaction = on_bus_error;
    bus.sa_flags = SA_SIGINFO | SA_ONSTACK;
    catch_signal(SIGBUS, bus, false);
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
    // The lock tells later runs that this file's run is alive. A run that cleans up
    // may take a new file before its lock is on, and remove it: then take another.
    for (int tries = 0; tries < 100; ++tries) {
        int fd;
        {
            SignalsHeld held;
            std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
            fd = mkostemp(g_temp_path, O_CLOEXEC);
            if (fd < 0) return -1;
            g_temp_live.store(true, std::memory_order_release);
        }
        struct stat mine {
        }, named{};
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (fstat(fd, &mine) == 0 && lstat(g_temp_path, &named) == 0 && same_file(mine, named))
            return fd;
        close(fd);
        SignalsHeld held;
        g_temp_live.store(false);
    }
    errno = EEXIST;
    return -1;
}

bool rename_temp_file(const char* path) {
    SignalsHeld held;
    if (rename(g_temp_path, path) != 0) return false;
    g_temp_live.store(false);
    return true;
}

void remove_temp_file() {
    SignalsHeld held;
    unlink_temp_file();
    g_temp_live.store(false);
}

void forward_signals_to(pid_t child) {
    g_child.store(child);
}

void remove_dead_temp_files(const std::string& dir) {
    // Once per directory: -d sweeps its directory before the first project, and
    // each project's process inherits the list.
    static std::set<std::string> swept;
    if (!swept.insert(dir).second) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const size_t prefix_len = std::strlen(kTempPrefix);
    while (const dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, kTempPrefix, prefix_len) != 0 || std::strlen(name) != prefix_len + 6)
            continue;
        const int fd = openat(dirfd(d), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Unlocked: its run is dead. Still ours under that name once locked: remove.
        struct stat held {
        }, named{};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            fstatat(dirfd(d), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
            unlinkat(dirfd(d), name, 0);
        close(fd);
    }
    closedir(d);
}
