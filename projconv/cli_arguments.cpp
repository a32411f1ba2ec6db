#include "cli_arguments.h"

#include "container.h"
#include "program_voice.h"
#include "shown_name.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>

namespace {

void print_usage(FILE* to, const char* prog) {
    std::fprintf(to, "usage: %s %s %s\n", prog,
                 "[-c] [-o outfile] [infile]\n-c convert Mac filenames to SGI filenames\noutfile "
                 "defaults to",
                 kDefaultOutput);
    std::fflush(to);
}

// --max-output SIZE: bytes, or with K, M or G (KiB, MiB, GiB). 0 when it is no size.
size_t parse_size(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *text == '-' || *text == '+' || n == 0) return 0;
    unsigned shift = 0;
    if (*end == 'K' || *end == 'k') shift = 10;
    if (*end == 'M' || *end == 'm') shift = 20;
    if (*end == 'G' || *end == 'g') shift = 30;
    if (shift) ++end;
    if (shift && std::strcmp(end, "iB") == 0) end += 2;
    if (*end != '\0' || n > (SIZE_MAX >> shift)) return 0;
    return size_t(n) << shift;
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
               "-d DIR FILE... converts each project into DIR under its own name\n"
               "--check FILE... converts each project and writes nothing\n"
               "--max-output SIZE allows a converted project larger than 64 times its input\n"
               "  plus 64 MiB (SIZE in bytes, or with K, M or G); 4 GiB is the most\n"
               "-h, --help shows this text, --version the version; -- ends the options\n"
               "exit status 0 after a completed conversion, 255 after any failure\n",
               stdout);
    exit_answered();
}

[[noreturn]] void version() {
    cli::print_version("projconv");
    exit_answered();
}

} // namespace

Arguments parse_arguments(int argc, char** argv) {
    static const option kLong[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"check", no_argument, nullptr, 'C'},
        {"max-output", required_argument, nullptr, 'M'},
        {nullptr, 0, nullptr, 0},
    };
    static const std::string shown = shown_name(argv[0] ? argv[0] : "projconv");
    const char* prog = shown.c_str();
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
        std::string why;
        if (!operands_only) c = cli::next_option(argc, argv, "+o:cd:h", kLong, &why);
        if (c == 'c') {
            convert_mac_filenames = 1;
        } else if (c == 'o') {
            if (args.output)
                ++errors;
            else
                args.output = optarg;
        } else if (c == 'd') {
            if (args.directory) ++errors;
            args.directory = optarg;
        } else if (c == 'C') {
            args.check = true;
        } else if (c == 'M') {
            args.max_output = parse_size(optarg);
            if (args.max_output == 0) {
                std::fprintf(stderr,
                             "%s: --max-output %s: not a size in bytes (K, M or G may follow)\n",
                             prog, optarg);
                ++errors;
            }
        } else if (c == 'h') {
            help(prog);
        } else if (c == 'V') {
            version();
        } else if (c == -1) {
            if (optind >= argc) break;
            args.inputs.push_back(argv[optind]);
            ++optind; // go on parsing the options that follow the operand
        } else {
            std::fprintf(stderr, "%s: %s\n", prog, shown_name(why).c_str());
            ++errors;
        }
        if (errors > 0) usage_error(prog);
    }
    // Many projects at once need -d or --check (not both, and no -o); otherwise one.
    const bool many = args.directory || args.check;
    if (many && (args.output || (args.directory && args.check) || args.inputs.empty()))
        usage_error(prog);
    if (!many && args.inputs.size() > 1) usage_error(prog);
    if (!many && !args.inputs.empty()) args.input = args.inputs[0];
    return args;
}
