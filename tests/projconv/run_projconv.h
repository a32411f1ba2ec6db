// Runs the projconv program (argument 0 "projconv"), or another of the converter's
// programs, in a directory of its own and collects its status and what it wrote on
// its standard output and error. A run that has not ended after a minute is ended
// by SIGALRM, so that a program that hangs fails its test instead of stalling it.
#pragma once

#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

struct RunResult {
    int status = -1; // exit status; -1 when a signal ended it
    int signal = 0;  // the signal that ended it, if one did
    std::string out, err;
};

enum class Stdin { File, Pipe, Terminal };

struct Invocation {
    Invocation(fs::path d, std::vector<std::string> a) : dir(std::move(d)), args(std::move(a)) {}
    fs::path dir;
    std::vector<std::string> args;
    fs::path program = PROJCONV_PATH; // argument 0 is its file name
    fs::path stdin_from = "/dev/null";
    Stdin stdin_kind = Stdin::File; // a pipe or a terminal with nothing to read
    std::vector<int> closed;        // of descriptors 0, 1, 2: closed rather than redirected
    bool as_nobody = false;         // drop root's rights, so that file modes count
    std::vector<gid_t> groups;      // nobody's supplementary groups
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::pair<int, rlim_t>> limits; // RLIMIT_FSIZE, RLIMIT_AS, ...
    bool shim = false; // preload the test shim (io_shim.cpp), steered by env
    struct OpenFd {
        int fd;
        fs::path path; // relative to dir
        int flags;     // O_RDONLY, O_RDWR, ...
    };
    std::vector<OpenFd> fds; // opened last, over any redirection of the same number
    fs::path capture;        // where standard output and error are collected (default: dir)
};

pid_t start(const Invocation& r);
RunResult finish(const Invocation& r, pid_t pid);
inline RunResult run(const Invocation& r) {
    return finish(r, start(r));
}
inline RunResult run(const fs::path& dir, std::vector<std::string> args, const fs::path& in = {}) {
    Invocation r{dir, std::move(args)};
    if (!in.empty()) r.stdin_from = in;
    return run(r);
}

// Why a run with `as_nobody` cannot be made here, or "" when it can: the user
// nobody must be able to reach the program, which a build under a private
// folder does not allow.
std::string nobody_cannot_run(const Invocation& r);

// Waits, with a generous bound, until a run stopped by the shim has made `mark`;
// false when the run ended first (then already reaped) or never got there.
bool wait_for_mark(const fs::path& mark, pid_t pid);

std::vector<uint8_t> read_file(const fs::path& p);
void write_file(const fs::path& p, const std::vector<uint8_t>& bytes);

// The names in `dir`, sorted.
std::vector<std::string> files_in(const fs::path& dir);

// A fresh directory for the running test, under the temporary directory.
fs::path test_directory(const std::string& what);
