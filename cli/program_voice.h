// One voice for every program's command line: a usage error is one line and a
// pointer to --help, --version names the suite, and a long option is typed whole.
#pragma once

#include <getopt.h>
#include <string>

namespace cli {

// "PROGRAM (Vendalo SGI tools) 1.0" on standard output.
void print_version(const char* program);

// "PROGRAM: WHAT" and "Try 'PROGRAM --help' for more information." on standard error.
void print_usage_error(const char* program, const std::string& what);

// getopt_long, quiet, and refusing an abbreviated long option (each program would
// otherwise take a different set of prefixes). Returns what getopt_long returns,
// except '?' with `error` set for an unknown option, an abbreviation, a missing
// argument or an argument given to an option that takes none. `shortopts` is as
// getopt_long takes it ('+' first for POSIX order). Start a new parse with optind 0.
int next_option(int argc, char** argv, const char* shortopts, const option* longopts,
                std::string* error);

} // namespace cli
