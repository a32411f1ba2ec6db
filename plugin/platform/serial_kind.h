// Which terminal devices are serial lines a deck can hang on: a serial port
// (on-board, USB, or any other driver's) or the slave end of a pseudo-terminal
// (an emulated deck). The terminals of the machine itself are not: the
// controlling terminal (/dev/tty), the console, the virtual consoles, and the
// pseudo-terminal masters (/dev/ptmx, whose every open makes a new pair).
#ifndef TW_PLATFORM_SERIAL_KIND_H
#define TW_PLATFORM_SERIAL_KIND_H

#include <sys/sysmacros.h>
#include <sys/types.h>

// Null for a device that may be a deck's line; otherwise what it is instead.
inline const char* ts_not_a_serial_line(dev_t rdev) {
    unsigned m = major(rdev), n = minor(rdev);
    if (m == 5 && n == 0) return "the controlling terminal, not a serial line";
    if (m == 5 && n == 1) return "the system console, not a serial line";
    if (m == 5 && n == 2) return "the pseudo-terminal multiplexer, not a serial line";
    if (m == 4 && n < 64) return "a virtual console, not a serial line";
    if (m == 2 || (m >= 128 && m <= 135)) return "a pseudo-terminal master, not a serial line";
    return nullptr;
}

#endif
