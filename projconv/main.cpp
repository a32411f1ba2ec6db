// projconv [-c] [-o outfile] [infile]: converts a Mac project to the SGI layout.
//
// A damaged project is refused with one line, and whatever goes wrong, the file at
// the output path is either the complete converted project or what it was before.

#include "cli_arguments.h"
#include "cli_batch.h"
#include "cli_input.h"
#include "cli_output.h"
#include "cli_signals.h"
#include "shown_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {} // namespace

int convert_project_file(const char* prog, const char* output, InputProject& in, size_t max_output,
                         bool discard) {
    try {
        return convert_into(prog, output, in, max_output, discard);
    } catch (const std::exception& e) {
        remove_temp_file();
        const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
        std::fprintf(stderr, "%s: %s: %s\n", prog, in.name.c_str(),
                     memory ? "out of memory" : e.what());
        return -1;
    }
}

namespace {

// Descriptors 0, 1 and 2 opened on /dev/null when the caller closed them: otherwise
// the input or the output would be opened as one of them, and messages or a
// "/dev/stdout" would reach that file. Returns which were closed (bit 0 for 0, ...).
unsigned open_standard_descriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(255);
        closed |= 1u << fd;
    }
    return closed;
}

} // namespace

int main(int argc, char** argv) {
    note_closed_standard_descriptors(open_standard_descriptors());
    // Messages begin with the program's own name, however it was started.
    const char* name = argc > 0 && argv[0] && *argv[0] ? argv[0] : "projconv";
    if (const char* slash = std::strrchr(name, '/'); slash && slash[1]) name = slash + 1;
    static const std::string shown = shown_name(name);
    const char* prog = shown.c_str();
    const Arguments args = parse_arguments(argc, argv);
    prepare_signals();
    if (!args.directory && !args.check) {
        const char* output = args.output ? args.output : kDefaultOutput;
        InputProject in = open_input(prog, args.input);
        return convert_project_file(prog, output, in, args.max_output, false);
    }
    return convert_many(prog, args);
}
