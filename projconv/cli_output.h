// Where the converted project goes.
//
// A plain file (new, existing, or the target of a symbolic link, which stays a
// link) is replaced whole: the project streams into a temporary file beside it,
// which is synced and renamed over it only when the conversion has succeeded. A
// failure, a full disk or an interrupt leaves the old file exactly as it was.
// Devices, pipes and standard output ("-") are written directly, in one piece once
// the conversion has succeeded.
#pragma once

#include "cli_input.h"

// Converts `in` into `name` and returns the exit status: 0, or -1 after one line
// on standard error.
int convert_into(const char* prog, const char* name, InputProject& in);
