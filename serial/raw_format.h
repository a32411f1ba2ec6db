// A line's format in raw mode: the termios settings asked for, set and read
// back, and what a line that did not take them all refused.
#pragma once
#include <string>
#include <termios.h>

namespace serialline {

// The speed constant for `baud` bits a second; false for a speed the system has none for.
bool speed_constant(unsigned baud, speed_t* constant);

// The parts of a format: "odd", "none", "mark" ...; 5 to 8; 1 or 2.
const char* parity_name(tcflag_t cflag);
int data_bits(tcflag_t cflag);
int stop_bits(tcflag_t cflag);

// Raw mode from `current` with every flag set, so nothing another program left on
// the device survives (flow control, translation, mark parity): the size, stop
// bits, parity and RTS/CTS of `format`, receiver on, modem lines ignored, reads
// that end at one byte. A break is no byte. `speed` 0 keeps the line's speed.
termios raw_settings(const termios& current, tcflag_t format, speed_t speed);

// What `got` (read back after setting `wanted`) lacks, as "parity odd (the
// `noun` has none); ..."; empty when the line took everything that matters. On a
// pseudo-terminal only raw mode, flow control and stop bits matter.
std::string refusal(const termios& wanted, const termios& got, bool pty, const char* noun);

enum class FormatResult {
    Taken,
    Refused,    // the system refused the request: `detail` says why
    Unreadable, // the settings could not be read back: `detail` says why
    NotTaken,   // read back, the line lacks something: `detail` lists it
};

// Sets `wanted` on `fd` and reads it back. A pseudo-terminal may answer EINVAL
// to a change it cannot make (parity) while making the rest; what it then holds
// is what counts.
FormatResult set_format(int fd, const termios& wanted, bool pty, const char* noun,
                        std::string* detail);

} // namespace serialline
