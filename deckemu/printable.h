// Names as deckemu prints them: a path or argument may hold any byte but the
// NUL, and one with a line feed or an escape sequence in it must neither break
// the one-line messages (and the path line clients read) nor drive a terminal.
#pragma once
#include <string>

namespace deckemu {

// `text` with each control character (below 0x20, and 0x7F) written as \n, \t,
// \r or \xHH; everything else as it stands.
std::string printable(const std::string& text);

} // namespace deckemu
