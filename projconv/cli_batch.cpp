#include "cli_batch.h"

#include "cli_input.h"
#include "cli_output.h"
#include "cli_signals.h"
#include "shown_name.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The last component of a path, without trailing slashes.
std::string base_name(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void say_failed(const char* prog, const char* input, const std::string& why) {
    std::fprintf(stderr, "%s: %s: %s\n", prog, shown_name(input).c_str(), why.c_str());
    std::fflush(stderr);
}

// Runs one conversion in a child process; true when it succeeded. The child says
// why it failed; an end by a signal is said here.
bool convert_one(const char* prog, const Arguments& args, const char* input,
                 const std::string& output) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        say_failed(prog, input,
                   std::string("cannot start its conversion: ") + std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        forward_signals_to(0);
        InputProject in = open_input(prog, input);
        std::exit(convert_project_file(prog, output.c_str(), in, args.max_output, args.check) == 0
                      ? 0
                      : 255);
    }
    forward_signals_to(pid);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    forward_signals_to(0);
    if (WIFSIGNALED(ws)) {
        say_failed(prog, input,
                   std::string("its conversion ended by signal ") + std::to_string(WTERMSIG(ws)) +
                       " (" + strsignal(WTERMSIG(ws)) + ")");
        return false;
    }
    return WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

} // namespace

int convert_many(const char* prog, const Arguments& args) {
    std::string dir;
    if (args.directory) {
        dir = args.directory;
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            say_failed(prog, args.directory,
                       stat(dir.c_str(), &st) != 0 ? std::strerror(errno) : "is not a directory");
            return -1;
        }
        if (dir.back() != '/') dir += '/';
        // As a single run would for its destination, once for all.
        remove_dead_temp_files(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
    }
    int converted = 0, failed = 0;
    std::set<std::string> taken; // names already converted into DIR by this run
    for (const char* input : args.inputs) {
        std::string output;
        if (args.directory) {
            const std::string base = base_name(input);
            if (std::strcmp(input, "-") == 0 || base.empty() || base == "." || base == "..") {
                say_failed(prog, input, "has no file name to convert under; name the file");
                ++failed;
                continue;
            }
            if (!taken.insert(base).second) {
                say_failed(prog, input,
                           "another project of this run already converted to " +
                               shown_name(dir + base) + "; not converted");
                ++failed;
                continue;
            }
            output = dir + base;
        }
        if (!convert_one(prog, args, input, output)) {
            ++failed;
            continue;
        }
        ++converted;
        if (args.check)
            std::printf("%s: converts (checked; nothing written)\n", shown_name(input).c_str());
        else
            std::printf("%s: converted to %s\n", shown_name(input).c_str(),
                        shown_name(output).c_str());
    }
    std::printf("%d %s, %d failed\n", converted, args.check ? "would convert" : "converted",
                failed);
    const bool answered = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return failed == 0 && answered ? 0 : -1;
}
