// mkproject [outfile]: writes the sample Mac project (by default ./sample-mac.prj),
// which holds entries of every kind projconv converts.

#include "program_voice.h"
#include "sample_project.h"
#include "shown_name.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>

namespace {

// Where the user stands, not inside the source tree.
constexpr const char* kDefaultOutput = "./sample-mac.prj";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void help(const char* prog) {
    std::printf("usage: %s [outfile]\n"
                "Writes the sample Mac project, with entries of every type projconv converts,\n"
                "to outfile (default %s; - for standard output).\n"
                "-h, --help shows this text, --version the version; -- ends the options.\n"
                "Exit status: 0 written; 1 not written; 2 usage error.\n",
                prog, kDefaultOutput);
}

} // namespace

// Options are handled before anything is built, so help and version return without writing a
// project. After that, the project bytes go to the named file or to standard output.
int main(int argc, char** argv) {
    static const option kLong[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    const char* prog = "mkproject";
    std::string why;
    // Resetting optind to 0 makes a GNU getopt scan start again. After the loop it indexes the
    // first operand.
    optind = 0;
    for (int c; (c = cli::next_option(argc, argv, "+h", kLong, &why)) != -1;) {
        if (c == 'h') {
            help(prog);
            // A failed flush means the text may not have reached the reader, so it counts as not
            // written.
            return std::fflush(stdout) == 0 ? 0 : kExitFailed;
        }
        if (c == 'V') {
            cli::print_version(prog);
            return std::fflush(stdout) == 0 ? 0 : kExitFailed;
        }
        // Any other option result is a usage error, reported with why.
        cli::print_usage_error(prog, shown_name(why));
        return kExitUsage;
    }
    // Only one operand is allowed, and the second is named: "mkproject a b" reports 'b'.
    if (argc - optind > 1) {
        cli::print_usage_error(prog, "one output file at most, not also '" +
                                         shown_name(argv[optind + 1]) + "'");
        return kExitUsage;
    }
    const char* name = optind < argc ? argv[optind] : kDefaultOutput;
    const bool to_stdout = std::strcmp(name, "-") == 0;
    const std::vector<uint8_t> bytes = kit::sample_project().project.build();
    // Standard output is not opened, but it goes through the same write and fclose check, so a
    // failed write to it is still reported.
    FILE* f = to_stdout ? stdout : std::fopen(name, "wb");
    const std::string shown = to_stdout ? "standard output" : shown_name(name);
    // The checks run in order: a failed open skips the write, and a short write skips the close.
    // Close is checked as well, since buffered bytes may fail only when flushed. Any failure
    // reports errno's text.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
        std::fprintf(stderr, "%s: %s: %s\n", prog, shown.c_str(), std::strerror(errno));
        return kExitFailed;
    }
    // The project itself may be on standard output: the note goes where it cannot mix.
    std::fprintf(to_stdout ? stderr : stdout, "wrote %s: %zu bytes\n", shown.c_str(), bytes.size());
    return 0;
}
