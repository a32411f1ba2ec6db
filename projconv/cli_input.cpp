#include "cli_input.h"

#include "cli_signals.h"
#include "shown_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void refuse(const char* prog, const std::string& name, const std::string& why) {
    std::fprintf(stderr, "%s: %s: %s\n", prog, name.c_str(), why.c_str());
    std::fflush(stderr);
    std::exit(-1);
}

const char* kind_of(int fd, const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (isatty(fd)) return "a terminal";
    return "a device";
}

std::string changed_line(const char* prog, const std::string& name) {
    return std::string(prog) + ": " + name +
           ": the file changed while it was being converted; nothing was written\n";
}

} // namespace

bool try_open_input(const char* prog, const char* name, InputProject& in, std::string& why) {
    const bool from_stdin = !name || std::strcmp(name, "-") == 0;
    in = InputProject{};
    in.name = from_stdin ? "standard input" : shown_name(name);
    in.fd = 0;
    auto fail = [&](std::string text) {
        why = std::move(text);
        if (in.fd > 0) close(in.fd);
        in.fd = -1;
        return false;
    };
    if (!from_stdin) {
        // A named pipe or a terminal is refused below: opening it must not wait for
        // a writer or a carrier, nor make the terminal ours.
        in.fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (in.fd < 0) return fail(std::strerror(errno));
    }
    if (fstat(in.fd, &in.st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(in.st.st_mode)) return fail("is a directory, not a project file");
    if (!S_ISREG(in.st.st_mode)) {
        std::string text = std::string("is ") + kind_of(in.fd, in.st) + "; " + prog +
                           " needs a project file it can map";
        if (from_stdin) text += std::string(": give the file's name, as in ") + prog + " infile";
        return fail(text);
    }
    if (in.st.st_size == 0) return fail("is empty, not a project file");

    const size_t size = size_t(in.st.st_size);
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in.fd, 0);
    if (p == MAP_FAILED)
        return fail(errno == ENOMEM
                        ? "out of memory: the file cannot be mapped"
                        : std::string("the file cannot be mapped: ") + std::strerror(errno));
    guard_input_mapping(p, size, changed_line(prog, in.name));
    in.bytes = {static_cast<const uint8_t*>(p), size};
    return true;
}

InputProject open_input(const char* prog, const char* name) {
    InputProject in;
    std::string why;
    if (!try_open_input(prog, name, in, why)) refuse(prog, in.name, why);
    return in;
}

void close_input(InputProject& in) {
    guard_input_mapping(nullptr, 0, std::string());
    if (!in.bytes.empty()) munmap(const_cast<uint8_t*>(in.bytes.data()), in.bytes.size());
    in.bytes = {};
    if (in.fd > 0) close(in.fd);
    in.fd = -1;
}

bool input_unchanged(InputProject& in, const char* prog) {
    // The change time too: a writer can put the modification time back (cp -p),
    // never that one.
    auto same_time = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    struct stat now {};
    const bool same = fstat(in.fd, &now) == 0 && now.st_size == in.st.st_size &&
                      same_time(now.st_mtim, in.st.st_mtim) &&
                      same_time(now.st_ctim, in.st.st_ctim);
    if (in.fd != 0) close(in.fd);
    in.fd = -1;
    if (!same) {
        const std::string line = changed_line(prog, in.name);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    return same;
}
