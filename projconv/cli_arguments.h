// The command line: projconv [-c] [-o outfile] [infile], and for many projects at
// once projconv [-c] -d DIR FILE... or projconv [-c] --check FILE...
#pragma once

#include <cstddef>
#include <vector>

struct Arguments {
    const char* input = nullptr;     // null or "-": standard input
    const char* output = nullptr;    // null: the default name; "-": standard output
    const char* directory = nullptr; // -d: every input converts into it
    bool check = false;              // --check: convert, write nothing
    std::vector<const char*> inputs; // with -d or --check
    size_t max_output = 0;           // --max-output; 0: the default bound
};

constexpr const char* kDefaultOutput = "sgi_project_file";

// Parses the command line and sets convert_mac_filenames for -c. --help and
// --version answer on standard output and exit 0; a usage error prints the usage
// text on standard error and exits with -1.
Arguments parse_arguments(int argc, char** argv);
