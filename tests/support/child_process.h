// The one way the tests start a program as a child process. The child begins
// with every signal at its default action and none blocked, whatever the test
// run inherited (nohup, a shell that ignores SIGINT, a blocked mask), so the
// programs meet signals as they would from a user's terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// What the child does between fork and exec: its descriptors, directory,
// environment and limits. It may end the child with _exit to say what failed.
using ChildSetup = std::function<void()>;

// Starts `program` with `argv` (argument 0 included); -1 when fork fails. A child
// that cannot run the program ends with `execFailed`.
pid_t start_child(const std::string& program, const std::vector<std::string>& argv,
                  const ChildSetup& setup = {}, int execFailed = 127);

// In a child: every signal at its default action, none blocked.
void reset_signals();

// A wait status as a shell shows it: the exit status, or 128 + the signal.
int status_of(int waitStatus);

// Exit status (as status_of) once the child has ended, -1 if it has not within `ms`.
int wait_child(pid_t pid, int ms);

int64_t now_ms();

// One line from `fd` without its newline, waiting at most `ms` in all.
std::string read_line(int fd, int ms);

// Everything on `fd` until it closes, waiting at most `ms` in all.
std::string read_rest(int fd, int ms);

} // namespace testsupport
