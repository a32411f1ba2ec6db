// A new pseudo-terminal: its master side and the path of its client side.
#pragma once
#include <string>

namespace serialline {

// Opens a master side (close-on-exec, not the controlling terminal) and unlocks
// its client side, whose path goes in `path`; -1 with `error` set on failure.
int open_pty_master(std::string* path, std::string* error);

} // namespace serialline
