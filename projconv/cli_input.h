// The project to convert: a regular file, mapped read-only. A file that shrinks
// under the converter or changes while it converts gives a project that never
// existed as a whole: the run then ends with one line, status -1 and no output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>

struct InputProject {
    std::span<const uint8_t> bytes;
    std::string name; // the file's name as messages show it
    int fd = -1;      // kept only to see whether the file changed
    struct stat st {};
};

// Opens and maps `name` (standard input when null or "-"). On any problem prints
// one line that names the file and exits with status -1. The mapping lives until
// the process ends.
InputProject open_input(const char* prog, const char* name);

// The same, but false with the reason (the rest of the line after the name).
bool try_open_input(const char* prog, const char* name, InputProject& in, std::string& why);

// Releases the mapping and the descriptor of a project no longer needed.
void close_input(InputProject& in);

// True when the file is still as it was mapped; closes the descriptor either way.
// When it changed, the line that says so has been printed.
bool input_unchanged(InputProject& in, const char* prog);
