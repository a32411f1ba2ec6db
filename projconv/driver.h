// The conversion driver: header, directory, and the walk over the entries.
#pragma once

#include "container.h"

#include <span>
#include <string>

void realign_header(DriverState& state);

// A four-character code as a message shows it: every byte that is not printable
// ASCII, and a backslash, as \xNN.
std::string printable_code(uint32_t code);
void realign_dir_entries(DirectoryState& dir, DriverState& state);

// Converts the whole project from in_base into the output window and leaves out_pos
// at the end of the converted project. 0 on success; -1 when the input is damaged,
// after one line on state.diag that says which entry and where.
int convert_project(DriverState& state);

// Converts one project held in memory into an output window; on success returns 0
// and out_len is the converted project's length. When `input_name` is given and the
// conversion fails on input that does not begin with "UxVd", the line says that
// the named file is not a project file.
// With `info`, what the walk reads is noted there (project_info.h).
int convert_to(std::span<const uint8_t> in, OutputWindow& out, size_t& out_len, FILE* diag = stderr,
               const char* prog = "projconv", const char* input_name = nullptr,
               struct ProjectInfo* info = nullptr);

// The default bound on a converted project: 64 times the input plus 64 MiB, as no
// sound project grows more (a damaged one can point many entries at one run of
// data and grow without end).
size_t output_bound(size_t in_size);

// The same into memory: the converted bytes are out.window.base[0 .. out_len).
int convert_buffer(std::span<const uint8_t> in, struct MemoryOutput& out, size_t& out_len,
                   FILE* diag = stderr, const char* prog = "projconv",
                   const char* input_name = nullptr);
