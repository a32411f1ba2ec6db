// The command line: projconv [-c] [-o outfile] [infile].
#pragma once

struct Arguments {
    const char* input = nullptr;  // null or "-": standard input
    const char* output = nullptr; // null: the default name; "-": standard output
};

constexpr const char* kDefaultOutput = "sgi_project_file";

// Parses the command line and sets convert_mac_filenames for -c. --help and
// --version answer on standard output and exit 0; a usage error prints the usage
// text on standard error and exits with -1.
Arguments parse_arguments(int argc, char** argv);
