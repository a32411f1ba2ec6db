/*
 * Thin wrappers over flock and terminal ioctls; ask_low_latency reads the serial settings first
 * and writes them back only when the low-latency flag is not already set.
 */
#include "line_use.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>

namespace serialline {

int lock_line(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

bool take_exclusive(int fd) {
    return ioctl(fd, TIOCEXCL) == 0;
}

LowLatency ask_low_latency(int fd, int* err) {
    int ignored;
    // With no err pointer the errno goes to a local and is dropped.
    int& e = err ? *err : ignored;
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        e = errno;
        return LowLatency::NoSetting;
    }
    if (serial.flags & ASYNC_LOW_LATENCY) return LowLatency::On;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &serial) == 0) return LowLatency::On;
    e = errno;
    return LowLatency::Refused;
}

void give_back(int fd, const termios& saved) {
    ioctl(fd, TIOCNXCL);
    tcsetattr(fd, TCSANOW, &saved);
}

} // namespace serialline
