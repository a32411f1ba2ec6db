#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

void reset_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // SIGKILL and SIGSTOP refuse; every other number takes the default.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t start_child(const std::string& program, const std::vector<std::string>& argv,
                  const ChildSetup& setup, int execFailed) {
    // Built before fork: the child only reads it.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    reset_signals();
    if (setup) setup();
    execv(program.c_str(), args.data());
    _exit(execFailed);
}

int status_of(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

int wait_child(pid_t pid, int ms) {
    const int64_t deadline = now_ms() + ms;
    for (;;) {
        int ws = 0;
        const pid_t r = waitpid(pid, &ws, WNOHANG);
        if (r == pid) return status_of(ws);
        if (r < 0 && errno != EINTR) return -1;
        if (now_ms() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Waits for `fd` to be readable until `deadline`; false when the time is up.
bool readable(int fd, int64_t deadline) {
    for (;;) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, int(left));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

} // namespace

std::string read_line(int fd, int ms) {
    std::string s;
    const int64_t deadline = now_ms() + ms;
    char c;
    while (readable(fd, deadline) && read(fd, &c, 1) == 1 && c != '\n') s += c;
    return s;
}

std::string read_rest(int fd, int ms) {
    std::string s;
    const int64_t deadline = now_ms() + ms;
    char buf[512];
    while (readable(fd, deadline)) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, size_t(n));
    }
    return s;
}

} // namespace testsupport
