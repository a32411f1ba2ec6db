// The 9-pin line format, 38400 baud, 8 data bits, odd parity, 1 stop bit, raw:
// the termios settings the deck asks for, and what a line that did not take
// them all refused.
#pragma once
#include <string>
#include <sys/types.h>
#include <termios.h>

namespace deckemu {

// Every flag set explicitly from `current`, so nothing another program left on
// the device survives (flow control, translation, mark parity, RTS/CTS). A
// pseudo-terminal has no speed or parity: it gets raw 8-bit mode only.
termios line_settings(const termios& current, bool pty);

// What `got` (read back after setting `wanted`) lacks, as "parity odd (the line
// has none); ..."; empty when the line took everything that matters. On a
// pseudo-terminal only raw mode and flow control matter.
std::string line_refusal(const termios& wanted, const termios& got, bool pty);

// Sets the format on `fd` and reads it back; false with `error` saying what the
// line refused.
bool set_line_format(int fd, std::string& error);

} // namespace deckemu
