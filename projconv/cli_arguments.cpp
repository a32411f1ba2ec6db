#include "cli_arguments.h"

#include "container.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#ifndef PROJCONV_VERSION
#define PROJCONV_VERSION "unknown"
#endif

namespace {

void print_usage(FILE* to, const char* prog) {
    std::fprintf(to, "usage: %s %s %s\n", prog,
                 "[-c] [-o outfile] [infile]\n-c convert Mac filenames to SGI filenames\noutfile "
                 "defaults to",
                 kDefaultOutput);
    std::fflush(to);
}

[[noreturn]] void usage_error(const char* prog) {
    print_usage(stderr, prog);
    std::exit(-1);
}

// Ends an answer on standard output: status 0 only when all of it was written.
[[noreturn]] void exit_answered() {
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : -1);
}

[[noreturn]] void help(const char* prog) {
    print_usage(stdout, prog);
    std::fputs("infile - or no infile reads standard input, which must then be the project file\n"
               "outfile - writes the converted project to standard output\n"
               "--help shows this text, --version the version; -- ends the options\n"
               "exit status 0 after a completed conversion, 255 after any failure\n",
               stdout);
    exit_answered();
}

[[noreturn]] void version() {
    std::printf("projconv %s\n", PROJCONV_VERSION);
    exit_answered();
}

} // namespace

Arguments parse_arguments(int argc, char** argv) {
    static const option kLong[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    const char* prog = argv[0] ? argv[0] : "projconv";
    Arguments args;
    int errors = 0;
    bool operands_only = false; // after "--"
    for (;;) {
        int c = -1;
        if (!operands_only && optind < argc && std::strcmp(argv[optind], "--") == 0) {
            operands_only = true;
            ++optind;
        }
        // '+' asks for POSIX order: stop at the operand, which is taken here, so that
        // parsing can resume behind it (a permuting parser would hand it back again).
        if (!operands_only) c = getopt_long(argc, argv, "+o:c", kLong, nullptr);
        if (c == 'c') {
            convert_mac_filenames = 1;
        } else if (c == 'o') {
            if (args.output)
                ++errors;
            else
                args.output = optarg;
        } else if (c == 'h') {
            help(prog);
        } else if (c == 'V') {
            version();
        } else if (c == -1) {
            if (optind >= argc) break;
            if (args.input)
                ++errors;
            else
                args.input = argv[optind];
            ++optind; // go on parsing the options that follow the operand
        } else {
            ++errors; // getopt has already said what was wrong
        }
        if (errors > 0) usage_error(prog);
    }
    return args;
}
