// mkproject [outfile]: writes the sample Mac project (by default
// examples/sample-mac.prj), which holds entries of every kind projconv converts.

#include "sample_project.h"
#include "shown_name.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>

#ifndef MKPROJECT_VERSION
#define MKPROJECT_VERSION "unknown"
#endif

namespace {

constexpr const char* kDefaultOutput = "examples/sample-mac.prj";

void usage(FILE* to, const char* prog) {
    std::fprintf(to, "usage: %s [outfile]\n", prog);
}

void help(const char* prog) {
    usage(stdout, prog);
    std::printf("Writes the sample Mac project, with entries of every type projconv converts,\n"
                "to outfile (default %s; - for standard output).\n"
                "--help shows this text, --version the version; -- ends the options.\n",
                kDefaultOutput);
}

} // namespace

int main(int argc, char** argv) {
    static const option kLong[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    const char* prog = argc > 0 && argv[0] ? argv[0] : "mkproject";
    for (int c; (c = getopt_long(argc, argv, "+", kLong, nullptr)) != -1;) {
        if (c == 'h') {
            help(prog);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (c == 'V') {
            std::printf("mkproject %s\n", MKPROJECT_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        usage(stderr, prog); // getopt has said what was wrong
        return 2;
    }
    if (argc - optind > 1) {
        usage(stderr, prog);
        return 2;
    }
    const char* name = optind < argc ? argv[optind] : kDefaultOutput;
    const bool to_stdout = std::strcmp(name, "-") == 0;
    const std::vector<uint8_t> bytes = kit::sample_project().project.build();
    FILE* f = to_stdout ? stdout : std::fopen(name, "wb");
    const std::string shown = to_stdout ? "standard output" : shown_name(name);
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
        std::fprintf(stderr, "%s: %s: %s\n", prog, shown.c_str(), std::strerror(errno));
        return 1;
    }
    // The project itself may be on standard output: the note goes where it cannot mix.
    std::fprintf(to_stdout ? stderr : stdout, "wrote %s: %zu bytes\n", shown.c_str(), bytes.size());
    return 0;
}
