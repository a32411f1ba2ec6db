// What signals do during a run. Every signal whose default action ends the process
// (an interrupt, a quit, a timer, a broken pipe, a fault, a stack overflow...)
// removes the temporary output file and then ends the process by that same signal.
// A fault on the input's mapping (the file shrank under the converter) removes it
// too, prints one line and exits with -1. A file-size limit makes writes fail
// instead of killing.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

void prepare_signals();

// The input mapping a SIGBUS may hit, and the line to print when it does.
void guard_input_mapping(const void* base, size_t size, const std::string& line);

// Creates a temporary file from a mkstemp pattern, locks it for as long as this
// process lives and records it for removal; -1 and errno when it cannot.
int create_temp_file(const std::string& pattern);

// Renames the temporary file to `path`, after which it is no longer removed.
bool rename_temp_file(const char* path);

void remove_temp_file();

// A signal that ends this process is passed on to `child` first (0: none), so that
// the child removes its own temporary file.
void forward_signals_to(pid_t child);

// Removes the temporary files of runs that died without removing them (a SIGKILL,
// a power cut) from `dir`: files named like ours that no live process holds locked.
void remove_dead_temp_files(const std::string& dir);

// The prefix of our temporary files' names; six random characters follow.
constexpr const char* kTempPrefix = ".projconv-";
