// projconv [-c] [-o outfile] [infile]: converts a Mac project to the SGI layout.
//
// A damaged project is refused with one line, and whatever goes wrong, the file at
// the output path is either the complete converted project or what it was before.

#include "cli_arguments.h"
#include "cli_input.h"
#include "cli_output.h"
#include "cli_signals.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Descriptors 0, 1 and 2 opened on /dev/null when the caller closed them: otherwise
// the input or the output would be opened as one of them, and messages or a
// "/dev/stdout" would reach that file.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(255);
    }
}

} // namespace

int main(int argc, char** argv) {
    open_standard_descriptors();
    const char* prog = argc > 0 && argv[0] ? argv[0] : "projconv";
    const Arguments args = parse_arguments(argc, argv);
    prepare_signals();
    InputProject in = open_input(prog, args.input);
    return convert_into(prog, args.output ? args.output : kDefaultOutput, in);
}
