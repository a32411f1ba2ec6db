#include "line_format.h"

#include "line_kind.h"
#include "raw_format.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace deckemu {

termios line_settings(const termios& current, bool pty) {
    // A pseudo-terminal has no speed or parity: it gets raw 8-bit mode only.
    termios t =
        serialline::raw_settings(current, CS8 | (pty ? 0 : PARENB | PARODD), pty ? 0 : B38400);
    // A byte with a parity or framing error is dropped, so the command it
    // belonged to ends in the time-out NACK rather than running with a wrong byte.
    if (!pty) t.c_iflag |= INPCK | IGNPAR;
    return t;
}

std::string line_refusal(const termios& wanted, const termios& got, bool pty) {
    return serialline::refusal(wanted, got, pty, "line");
}

bool set_line_format(int fd, std::string& error) {
    struct stat st {};
    termios current{};
    if (fstat(fd, &st) != 0 || tcgetattr(fd, &current) != 0) {
        error = std::string("not a terminal: ") + std::strerror(errno);
        return false;
    }
    bool pty = serialline::is_pty_device(st.st_rdev);
    std::string detail;
    switch (serialline::set_format(fd, line_settings(current, pty), pty, "line", &detail)) {
    case serialline::FormatResult::Taken: return true;
    case serialline::FormatResult::Refused:
        error = "line settings refused: " + detail;
        return false;
    case serialline::FormatResult::Unreadable:
        error = "cannot read the line settings back: " + detail;
        return false;
    case serialline::FormatResult::NotTaken: break;
    }
    error = std::string(pty ? "the pseudo-terminal refused raw mode: "
                            : "the line refused 38400 baud, 8 data bits, odd parity, "
                              "1 stop bit: ") +
            detail;
    return false;
}

} // namespace deckemu
