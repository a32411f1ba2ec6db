#include "program_runner.h"

#include "child_process.h"
#include "pty_master.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace hosttest {

namespace {

using testsupport::now_ms;

// Forks the program with standard output on `outFd` (closed in the parent) and
// standard error on a pipe.
Process spawn(const std::string& program, const std::vector<std::string>& args, const Env& env,
              const std::string& dir, int outFd) {
    Process p;
    int e[2];
    if (pipe2(e, O_CLOEXEC) != 0) {
        close(outFd);
        return p;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    p.pid = testsupport::start_child(program, argv, [&] {
        dup2(outFd, 1);
        dup2(e[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
    });
    close(outFd);
    close(e[1]);
    p.err = e[0];
    return p;
}

} // namespace

Process start_program(const std::string& program, const std::vector<std::string>& args,
                      const Env& env, const std::string& dir) {
    int o[2];
    if (pipe2(o, O_CLOEXEC) != 0) return Process{};
    Process p = spawn(program, args, env, dir, o[1]);
    p.out = o[0];
    return p;
}

Process start_program_on_terminal(const std::string& program, const std::vector<std::string>& args,
                                  const Env& env) {
    int master = -1, slave = -1;
    std::string path, error;
    if (!serialline::open_pty_pair(&master, &slave, &path, &error)) return Process{};
    Process p = spawn(program, args, env, "", slave);
    p.out = master; // reads end in an error once the program has let the terminal go
    return p;
}

Finished finish(Process& p, int timeoutMs) {
    Finished f;
    int64_t deadline = now_ms() + timeoutMs;
    std::string* sinks[2] = {&f.out, &f.err};
    int fds[2] = {p.out, p.err};
    while (fds[0] >= 0 || fds[1] >= 0) {
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            f.timedOut = true;
            kill(p.pid, SIGKILL);
            break;
        }
        pollfd pf[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        int r = poll(pf, 2, int(left));
        if (r < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(pf[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i], buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    int ws = 0;
    waitpid(p.pid, &ws, 0);
    f.status = testsupport::status_of(ws);
    p = Process{};
    return f;
}

Finished run_program(const std::string& program, const std::vector<std::string>& args,
                     const Env& env, int timeoutMs, const std::string& dir) {
    Process p = start_program(program, args, env, dir);
    return finish(p, timeoutMs);
}

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path() / "vdxhost-test-XXXXXX";
    if (mkdtemp(base.data())) path = base;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string sanitizer_report(const std::string& err) {
    size_t at = err.find("Sanitizer");
    if (at == std::string::npos) at = err.find("runtime error:");
    if (at == std::string::npos) return std::string();
    size_t line = err.rfind('\n', at);
    return err.substr(line == std::string::npos ? 0 : line + 1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

bool wait_for_text(const std::string& path, const std::string& text, int timeoutMs) {
    int64_t deadline = now_ms() + timeoutMs;
    while (now_ms() < deadline) {
        if (read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) lines.push_back(line);
    return lines;
}

bool parse_watch_row(const std::string& line, WatchRow* row) {
    char tc[16] = {0};
    int modeAt = 0;
    if (std::sscanf(line.c_str(), "%lld,%lld,%15[^,],%d,%n", &row->ust, &row->field, tc,
                    &row->frames, &modeAt) != 4 ||
        modeAt == 0 || size_t(modeAt) >= line.size())
        return false;
    row->timecode = tc;
    row->mode = line.substr(size_t(modeAt));
    return true;
}

Pty::Pty() {
    std::string error;
    if (!serialline::open_pty_pair(&master, &slave, &path, &error)) path.clear();
}

Pty::~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

} // namespace hosttest
