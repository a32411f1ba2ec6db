// Many projects in one run: projconv -d DIR FILE... converts each into DIR under
// its own name, projconv --check FILE... converts each and writes nothing. Each
// project converts in a process of its own, safely as a single run does, so that
// one that fails (even by a crash) leaves the rest to convert.
#pragma once

#include "cli_arguments.h"

// One line per project on standard output when it converted, or on standard error
// why not; then a summary line. Returns 0, or -1 when any project failed.
int convert_many(const char* prog, const Arguments& args);
