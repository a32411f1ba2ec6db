// Where the converted project goes.
//
// No name of the input, and no regular file, is ever written in place: a regular
// file, however it is named (a path, a symbolic link, which stays a link, a hard
// link, or a descriptor's link such as /dev/stdout or /proc/self/fd/N), is replaced
// whole. The project streams into a temporary file beside the real file, which is
// synced and renamed over it only when the conversion has succeeded; a failure, a
// full disk or a signal leaves the old file exactly as it was. Where the real file's
// directory cannot be found, the run is refused before anything is touched.
// Devices, pipes and standard output ("-") get the project once all of it is known
// to be good, from a spool file, so that memory stays small whatever the size.
#pragma once

#include "cli_input.h"

#include <cstddef>

// The standard descriptors (bit 0 for 0, ...) the caller had closed, which now
// stand open on /dev/null: a name that leads to one of them cannot be written.
void note_closed_standard_descriptors(unsigned mask);

// Converts `in` into `name` and returns the exit status: 0, or -1 after one line
// on standard error. `max_output` bounds the converted size (0: the default bound).
// With `discard` the project is converted and its bytes dropped.
int convert_into(const char* prog, const char* name, InputProject& in, size_t max_output,
                 bool discard = false);

// convert_into with memory that runs out part way ended by one line (main.cpp).
int convert_project_file(const char* prog, const char* output, InputProject& in, size_t max_output,
                         bool discard);
