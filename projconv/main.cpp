// projconv [-c] [-o outfile] [infile]: converts a Mac project to the SGI layout.
//
// A damaged project is refused with one line, and whatever goes wrong, the file at
// the output path is either the complete converted project or what it was before.

#include "cli_arguments.h"
#include "cli_input.h"
#include "cli_output.h"
#include "cli_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

// Descriptors 0, 1 and 2 opened on /dev/null when the caller closed them: otherwise
// the input or the output would be opened as one of them, and messages or a
// "/dev/stdout" would reach that file. Returns whether standard output was closed.
bool open_standard_descriptors() {
    bool stdout_closed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(255);
        stdout_closed |= fd == 1;
    }
    return stdout_closed;
}

} // namespace

int main(int argc, char** argv) {
    const bool stdout_closed = open_standard_descriptors();
    const char* prog = argc > 0 && argv[0] ? argv[0] : "projconv";
    const Arguments args = parse_arguments(argc, argv);
    const char* output = args.output ? args.output : kDefaultOutput;
    prepare_signals();
    InputProject in = open_input(prog, args.input);
    // The project asked for on a closed standard output would vanish into /dev/null.
    if (stdout_closed && std::strcmp(output, "-") == 0) {
        errno = EBADF;
        std::perror("standard output");
        return -1;
    }
    try {
        return convert_into(prog, output, in);
    } catch (const std::exception& e) {
        remove_temp_file();
        const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
        std::fprintf(stderr, "%s: %s: %s\n", prog, in.name.c_str(),
                     memory ? std::strerror(ENOMEM) : e.what());
        return -1;
    }
}
