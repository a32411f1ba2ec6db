// Holding a line: the lock every program of this system takes on a line it
// uses, exclusive use against programs that take none, low latency, and the
// line given back with the settings it had.
#pragma once
#include <termios.h>

namespace serialline {

// Takes the lock without waiting: 0, EWOULDBLOCK when another program holds
// it, or another errno. The lock goes with the last descriptor of the open.
int lock_line(int fd);

// Exclusive use: further opens but root's are refused with EBUSY. False when the
// line refuses it (errno set).
bool take_exclusive(int fd);

// USB adapters hold received bytes back (16 ms on common ones) unless asked not
// to. A line without the setting (a pseudo-terminal) keeps its own timing.
enum class LowLatency { On, NoSetting, Refused };
// `err`, when given, gets the errno of a line with no setting or a refusal.
LowLatency ask_low_latency(int fd, int* err = nullptr);

// Ends exclusive use, which outlives this descriptor while the device stays open
// elsewhere, and puts back the settings the line had; the caller then closes it.
void give_back(int fd, const termios& saved);

} // namespace serialline
