// Runs the deckemu program with its standard output and error on pipes.
#pragma once
#include "child_process.h"
#include "line_client.h"

#include <csignal>
#include <fstream>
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
        std::vector<std::string> argv{DECKEMU_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        pid = testsupport::start_child(DECKEMU_PROGRAM, argv, [&] {
            dup2(o[1], 1);
            dup2(e[1], 2);
            close(o[0]);
            close(e[0]);
            for (const auto& x : env) putenv(const_cast<char*>(x.c_str()));
        });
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
    static std::string line(int fd, int ms) { return testsupport::read_line(fd, ms); }

    // Everything on `fd` until it closes, waiting at most `ms`.
    static std::string rest(int fd, int ms) { return testsupport::read_rest(fd, ms); }

    // Exit status once the program has ended, -1 if it has not within `ms`.
    int wait_exit(int ms) {
        const int status = testsupport::wait_child(pid, ms);
        if (status >= 0) pid = -1;
        return status;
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
