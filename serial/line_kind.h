// Which terminal devices are serial lines a deck can hang on: a serial port
// (on-board, USB, or any other driver's) or the client side of a pseudo-terminal
// (an emulated deck). The terminals of the machine itself are not.
#pragma once
#include <sys/types.h>

namespace serialline {

// Null for a device that may be a line; otherwise what it is instead ("the
// system console"). Asked before opening: opening /dev/ptmx makes a new
// pseudo-terminal, and the console and /dev/tty are where a user types.
const char* not_a_line(dev_t rdev);

// The devices of pseudo-terminals, on either side, and /dev/ptmx itself: they
// hold no speed or parity.
bool is_pty_device(dev_t rdev);

// The client side of a pseudo-terminal, which has no serial-port settings.
bool is_pty_client(dev_t rdev);

} // namespace serialline
