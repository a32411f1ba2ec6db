// The deck's end of the line: a new pseudo-terminal, or a serial device.
#pragma once
#include <string>
#include <termios.h>

namespace deckemu {

struct Pty {
    int master = -1;
    int slave = -1; // held open so that clients may open and close the line at will
    int watch = -1; // inotify on the client side: tells when clients open and close it
    std::string path;
};

// Opens a pseudo-terminal in raw mode on both sides; false with `error` set on failure.
bool open_pty(Pty& pty, std::string& error);
void close_pty(Pty& pty);

// Clears the odd-parity flag a client's 8O1 request leaves on the client's side
// of a pseudo-terminal. A pseudo-terminal holds no parity, and the C library
// reports EINVAL for a request that changes nothing but the parity it cannot
// make, so without this every client after the first that asks for the same
// format is refused it. Nothing else is touched.
void clear_pty_parity(int slave);

// Opens a serial device raw at 38400 baud, 8 data bits, odd parity, 1 stop bit,
// locked and exclusive, asking for low latency, with the settings it had kept in
// `saved`; -1 with `error` naming the device and the fault when it is not a
// serial line or a pseudo-terminal's client side (the console, /dev/tty,
// /dev/ptmx, a virtual console are none), is in use or refuses the format.
int open_serial(const std::string& path, std::string& error, termios& saved);
// Lets the line go as it was found: the settings put back, exclusive use ended.
void close_serial(int fd, const termios& saved);

} // namespace deckemu
