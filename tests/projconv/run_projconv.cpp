/*
 * Runs a test program as a child configured from an Invocation, then reaps it and collects its
 * status and output. start hands start_child a setup lambda that runs in the child before exec;
 * each setup step that fails ends the child with its own status (120, 121, 122, 124, 125 or 126),
 * telling a broken setup apart from the program's answer. Standard output and error go to .stdout
 * and .stderr, so finish must get the same Invocation to read and delete those files.
 */
#include "run_projconv.h"

#include "child_process.h"
#include "pty_master.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The capture files live in capture when set, else in dir; finish removes both, so files_in(dir)
// after a run shows only what the program left.
fs::path out_file(const Invocation& r) {
    return (r.capture.empty() ? r.dir : r.capture) / ".stdout";
}
fs::path err_file(const Invocation& r) {
    return (r.capture.empty() ? r.dir : r.capture) / ".stderr";
}

bool closed(const Invocation& r, int fd) {
    return std::find(r.closed.begin(), r.closed.end(), fd) != r.closed.end();
}

// In the child: puts `path` on descriptor `fd`.
void redirect(int fd, const fs::path& path, int flags) {
    // When open already returned fd because that number was free, dup2 does nothing and n must
    // stay open; 0644 matters only with O_CREAT.
    const int n = open(path.c_str(), flags, 0644);
    if (n < 0 || dup2(n, fd) < 0) _exit(121);
    if (n != fd) close(n);
}

// In the child: standard input as the run wants it.
void set_stdin(const Invocation& r) {
    if (closed(r, 0)) {
        close(0);
    } else if (r.stdin_kind == Stdin::Pipe) {
        // Both pipe ends are closed once the read end is on 0, so no writer remains and a read
        // sees end of file instead of blocking.
        int p[2];
        if (pipe(p) != 0 || dup2(p[0], 0) < 0) _exit(124);
        close(p[0]);
        close(p[1]);
    } else if (r.stdin_kind == Stdin::Terminal) {
        // The master goes with the program, so the terminal stays up while it runs.
        std::string path, error;
        // F_SETFD 0 clears close-on-exec on the master; O_NOCTTY keeps the slave from becoming the
        // child's controlling terminal.
        const int master = serialline::open_pty_master(&path, &error);
        if (master < 0 || fcntl(master, F_SETFD, 0) != 0) _exit(125);
        redirect(0, path, O_RDONLY | O_NOCTTY);
    } else {
        redirect(0, r.stdin_from, O_RDONLY);
    }
}

} // namespace

pid_t start(const Invocation& r) {
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // The shim comes before the sanitizer runtime in the list of libraries.
    if (r.shim) asan += ":verify_asan_link_order=0";
    std::vector<std::string> argv{r.program.filename()};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    return testsupport::start_child(
        r.program, argv,
        [&] {
            // chdir comes first so relative paths resolve in the run's directory, and the fds list
            // is opened after 1 and 2 so an entry for either replaces its capture file.
            if (chdir(r.dir.c_str()) != 0) _exit(120);
            const int out_flags = O_WRONLY | O_CREAT | O_TRUNC;
            set_stdin(r);
            closed(r, 1) ? void(close(1)) : redirect(1, out_file(r), out_flags);
            closed(r, 2) ? void(close(2)) : redirect(2, err_file(r), out_flags);
            for (const auto& o : r.fds) redirect(o.fd, o.path, o.flags);
            for (const auto& [name, value] : r.env) setenv(name.c_str(), value.c_str(), 1);
            if (r.shim) {
                setenv("LD_PRELOAD", IO_SHIM_PATH, 1);
                setenv("ASAN_OPTIONS", asan.c_str(), 1);
            }
            // Soft and hard limits are equal, so once root's rights are dropped the program cannot
            // raise them.
            for (const auto& [resource, value] : r.limits) {
                const rlimit lim{value, value};
                if (setrlimit(resource, &lim) != 0) _exit(122);
            }
            // Groups, then gid, then uid: after setuid the child could no longer change the other
            // two. Every file was opened before this with the caller's rights, and outside root
            // the flag does nothing.
            if (r.as_nobody && getuid() == 0 &&
                (setgroups(r.groups.size(), r.groups.data()) != 0 || setgid(65534) != 0 ||
                 setuid(65534) != 0))
                _exit(126);
            alarm(60);
        },
        123);
}

std::string nobody_cannot_run(const Invocation& r) {
    // A throwaway child drops rights the same way start does and checks only execute access; a
    // failed fork skips the wait and yields the message.
    if (!r.as_nobody || getuid() != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        bool dropped = setgroups(r.groups.size(), r.groups.data()) == 0 && setgid(65534) == 0 &&
                       setuid(65534) == 0;
        _exit(dropped && access(r.program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int ws = 0;
    while (pid > 0 && waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (pid > 0 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) return {};
    return "user nobody cannot reach " + r.program.string() + " (a build under a private folder)";
}

RunResult finish(const Invocation& r, pid_t pid) {
    RunResult res;
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    // A child reaped here either exited or was signalled, so status stays -1 after a signal and
    // signal stays 0 after an exit.
    if (WIFEXITED(ws)) res.status = WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) res.signal = WTERMSIG(ws);
    auto take = [](const fs::path& p) {
        // A missing capture file, as with a closed descriptor, reads as empty and its removal does
        // not throw.
        const std::vector<uint8_t> b = read_file(p);
        fs::remove(p);
        return std::string(b.begin(), b.end());
    };
    res.out = take(out_file(r));
    res.err = take(err_file(r));
    return res;
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path test_directory(const std::string& what) {
    // The test name, with '/' from parameterized names made '_', plus the pid keeps directories
    // apart across tests and concurrent runs; any leftover is removed first.
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    const fs::path dir = fs::temp_directory_path() /
                         ("projconv-" + what + "-" + std::to_string(getpid()) + "-" + test);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

bool wait_for_mark(const fs::path& mark, pid_t pid) {
    // Polls every 2 ms for up to 30000 rounds, at least a minute; WNOHANG notices, and reaps, a
    // child that ended without making the mark.
    for (int i = 0; i < 30000; ++i) {
        if (fs::exists(mark)) return true;
        int ws = 0;
        if (waitpid(pid, &ws, WNOHANG) == pid) return false; // ended without stopping
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
