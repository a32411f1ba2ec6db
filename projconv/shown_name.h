// Names as the programs print them: a file name may hold any byte but '/' and NUL,
// and an escape sequence in one must not reach a terminal raw.
#pragma once

#include <string>
#include <string_view>

// `name` with every control character (C0, DEL and the C1 range) and every byte
// that is not part of valid UTF-8 written as \xNN, and a backslash as \\, so that
// what is printed is one line that reads back to the name.
std::string shown_name(std::string_view name);

// Length of the valid UTF-8 sequence at s[i] that is no control character, or 0.
size_t printable_sequence(std::string_view s, size_t i);
