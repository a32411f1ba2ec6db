// Whether a serial device can be opened, asked before the plug-in opens it (the
// plug-in does not report a failed open to its host).
#ifndef HOST_DEVICE_CHECK_H
#define HOST_DEVICE_CHECK_H

#include <cstddef>
#include <string>

namespace vdxhost {

// The plug-in keeps at most this many characters of a device path; it ignores a
// longer one and stays on the device it had.
constexpr size_t kLongestDevicePath = 63;

// The device as it is handed on and kept: a path relative to the working folder
// is made absolute, since a later run may start elsewhere. False, with `error`,
// for a path the plug-in cannot take.
bool device_path(const std::string& given, std::string* path, std::string* error);

// True when `path` opens for reading and writing, is a terminal device and is not
// held by another program; otherwise false with the reason in `reason`.
bool check_device(const std::string& path, std::string* reason);

} // namespace vdxhost

#endif
