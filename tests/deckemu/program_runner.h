// Runs the deckemu program with its standard output and error on pipes.
#pragma once
#include "line_client.h"

#include <csignal>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace programtest {

using linetest::Bytes;

using linetest::hex;

struct Program {
    pid_t pid = -1;
    int out = -1, err = -1;

    // `env` entries ("NAME=value") are added to the environment, replacing any of
    // the same name.
    explicit Program(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0) return;
        // Built before fork: the child only calls what is safe after it.
        std::vector<char*> argv{const_cast<char*>(DECKEMU_PROGRAM)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** v = environ; *v; ++v) {
            std::string entry = *v;
            bool replaced = false;
            for (const auto& x : env)
                replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
            if (!replaced) envp.push_back(*v);
        }
        for (const auto& x : env) envp.push_back(const_cast<char*>(x.c_str()));
        envp.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(o[1], 1);
            dup2(e[1], 2);
            close(o[0]);
            close(e[0]);
            execve(DECKEMU_PROGRAM, argv.data(), envp.data());
            _exit(127);
        }
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        if (err >= 0) close(err);
    }

    // One line from `fd`, waiting at most `ms`.
    static std::string line(int fd, int ms) {
        std::string s;
        char c;
        int64_t deadline = linetest::ust_now() + int64_t(ms) * 1'000'000;
        for (;;) {
            int left = int((deadline - linetest::ust_now()) / 1'000'000);
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0 || read(fd, &c, 1) != 1 || c == '\n') break;
            s += c;
        }
        return s;
    }

    // Everything on `fd` until it closes, waiting at most `ms`.
    static std::string rest(int fd, int ms) {
        std::string s;
        char buf[512];
        int64_t deadline = linetest::ust_now() + int64_t(ms) * 1'000'000;
        for (;;) {
            int left = int((deadline - linetest::ust_now()) / 1'000'000);
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, size_t(n));
        }
        return s;
    }

    // Exit status once the program has ended, -1 if it has not within `ms`.
    int wait_exit(int ms) {
        for (int waited = 0; waited <= ms; waited += 10) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            usleep(10000);
        }
        return -1;
    }

    // Resident memory in kilobytes, from /proc; -1 when it cannot be read.
    long rss_kb() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        long value = -1;
        while (status >> key) {
            if (key == "VmRSS:") {
                status >> value;
                return value;
            }
            status.ignore(1 << 20, '\n');
        }
        return -1;
    }
};

} // namespace programtest
