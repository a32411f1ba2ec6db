// Starting and stopping the deckemu program.
#include "emulator.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "house_clock.h"
#include "plugin_module.h"

namespace vdxhost {

namespace {

constexpr int64_t kStartTimeoutNs = 10'000'000'000; // a loaded machine may be slow to exec
constexpr int64_t kStopTimeoutNs = 3'000'000'000;

std::string emulator_program() {
    std::string dir = program_dir();
    for (const std::string& c : {dir + "/deckemu", dir + "/../deckemu/deckemu"})
        if (access(c.c_str(), X_OK) == 0) return c;
    return "deckemu"; // from PATH
}

// Reads the first line the child prints, waiting at most until `deadline`.
bool read_first_line(int fd, int64_t deadline, std::string* line) {
    line->clear();
    while (true) {
        int64_t left = deadline - timecode::now_ust();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, int(left / 1'000'000) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return !line->empty();
        *line += c;
    }
}

bool reap(pid_t pid, int64_t deadline, int* status = nullptr) {
    while (timecode::now_ust() < deadline) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        usleep(10'000);
    }
    return false;
}

// deckemu's exit status for a command line it does not take.
constexpr int kEmulatorUsage = 2;

} // namespace

bool split_words(const std::string& text, std::vector<std::string>* words) {
    words->clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words->push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words->push_back(word);
    return quote == 0;
}

bool start_emulator(Emulator* emulator, std::string* error, const std::vector<std::string>& args) {
    std::string program = emulator_program();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the emulator: ") + std::strerror(errno);
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start the emulator: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        dup2(out[1], 1);
        std::vector<const char*> argv = {program.c_str()};
        for (const std::string& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execvp(program.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    bool ok = read_first_line(out[0], timecode::now_ust() + kStartTimeoutNs, &line);
    emulator->pid = pid;
    emulator->output = out[0];
    if (!ok || line[0] != '/') {
        // Its own message about the options is on standard error already.
        int status = 0;
        if (!ok && reap(pid, timecode::now_ust() + kStopTimeoutNs, &status) && WIFEXITED(status) &&
            WEXITSTATUS(status) == kEmulatorUsage) {
            emulator->pid = -1;
            emulator->refusedArgs = true;
        }
        stop_emulator(emulator);
        *error = emulator->refusedArgs ? "the deck emulator refused the conditions given"
                                       : "the deck emulator (" + program + ") did not start";
        return false;
    }
    emulator->path = line;
    return true;
}

void stop_emulator(Emulator* emulator) {
    if (emulator->pid <= 0) {
        if (emulator->output >= 0) close(emulator->output);
        emulator->output = -1;
        return;
    }
    kill(emulator->pid, SIGTERM);
    if (!reap(emulator->pid, timecode::now_ust() + kStopTimeoutNs)) {
        kill(emulator->pid, SIGKILL);
        waitpid(emulator->pid, nullptr, 0);
    }
    emulator->pid = -1;
    emulator->path.clear();
    if (emulator->output >= 0) close(emulator->output);
    emulator->output = -1;
}

} // namespace vdxhost
