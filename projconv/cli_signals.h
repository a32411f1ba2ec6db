// What signals do during a run. An interrupt (SIGINT, SIGTERM, SIGHUP) removes the
// temporary output file and ends the process by the same signal. A fault on the
// input's mapping (the file shrank under the converter) removes it too, prints one
// line and exits with -1. A file-size limit makes writes fail instead of killing.
#pragma once

#include <cstddef>
#include <string>

void prepare_signals();

// The input mapping a SIGBUS may hit, and the line to print when it does.
void guard_input_mapping(const void* base, size_t size, const std::string& line);

// Creates a temporary file from a mkstemp pattern and records it for removal; -1
// and errno when it cannot.
int create_temp_file(const std::string& pattern);

// Renames the temporary file to `path`, after which it is no longer removed.
bool rename_temp_file(const char* path);

void remove_temp_file();
