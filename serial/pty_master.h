// A new pseudo-terminal: its master side, the path of its client side, and the
// client side opened when it is wanted.
#pragma once
#include <string>

namespace serialline {

// Opens a master side (close-on-exec, not the controlling terminal) and unlocks
// its client side, whose path goes in `path`; -1 with `error` set on failure.
int open_pty_master(std::string* path, std::string* error);

// Both sides at once, the client side opened the same way; false with `error` set
// (and nothing left open) on failure.
bool open_pty_pair(int* master, int* client, std::string* path, std::string* error);

// Raw mode on one side of a pseudo-terminal, bytes passed as they are; false
// when the side refuses it.
bool make_raw(int fd);

} // namespace serialline
