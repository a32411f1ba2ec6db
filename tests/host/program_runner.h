// Runs vdxhost as a user would: a child process with its own settings folder,
// its output collected, its exit status and the time it took.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hosttest {

struct Finished {
    int status = -1;       // exit status, or 128 + signal
    bool timedOut = false; // killed after the bound
    std::string out, err;
};

struct Process {
    pid_t pid = -1;
    int out = -1, err = -1;
};

// Variables to set for the child; an empty value removes the variable.
using Env = std::map<std::string, std::string>;

// The child starts in `dir` when one is given.
Process start_program(const std::string& program, const std::vector<std::string>& args,
                      const Env& env, const std::string& dir = "");

// The same with standard output on a terminal (a pseudo-terminal the test reads).
Process start_program_on_terminal(const std::string& program, const std::vector<std::string>& args,
                                  const Env& env);

// Collects its output until it ends; kills it after `timeoutMs`.
Finished finish(Process& p, int timeoutMs = 60000);

Finished run_program(const std::string& program, const std::vector<std::string>& args,
                     const Env& env, int timeoutMs = 60000, const std::string& dir = "");

// A fresh folder under the build's temporary space, removed with its contents.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
};

// What a sanitizer build of the program reported on its standard error (a leak
// found at exit, say); empty when it reported nothing.
std::string sanitizer_report(const std::string& err);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// Waits (at most `timeoutMs`) until the file contains `text`.
bool wait_for_text(const std::string& path, const std::string& text, int timeoutMs = 30000);

std::vector<std::string> lines_of(const std::string& text);

// One row of the log `vdxhost watch --log` writes: ust,field,timecode,frames,mode.
struct WatchRow {
    long long ust = 0, field = 0;
    std::string timecode;
    int frames = 0;
    std::string mode;
};

// False when the line is not such a row.
bool parse_watch_row(const std::string& line, WatchRow* row);

// A pseudo-terminal whose other end is held open: a serial line nobody answers on.
struct Pty {
    Pty();
    ~Pty();
    int master = -1, slave = -1;
    std::string path;
};

} // namespace hosttest
