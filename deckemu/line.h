// The deck's end of the line: a new pseudo-terminal, or a serial device.
#pragma once
#include <string>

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

// Readies the client's side of a pseudo-terminal for the next client once the
// last one has let it go: drops what it left unread and clears the odd-parity
// flag its 8O1 request left. A pseudo-terminal holds no parity, and the kernel
// refuses (EINVAL) a request whose only change is the parity it cannot make, so
// without this every client after the first is refused the format it asks for.
void rest_pty_line(int slave);

// Opens a serial device raw at 38400 baud, 8 data bits, odd parity, 1 stop bit,
// locked and exclusive, asking for low latency; -1 with `error` naming the device
// and the fault when it is not a serial line, is in use or refuses the format.
int open_serial(const std::string& path, std::string& error);
void close_serial(int fd);

} // namespace deckemu
