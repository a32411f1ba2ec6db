// Whether a serial device can be opened, asked before the plug-in opens it (the
// plug-in does not report a failed open to its host).
#ifndef HOST_DEVICE_CHECK_H
#define HOST_DEVICE_CHECK_H

#include <string>

namespace vdxhost {

// True when `path` opens for reading and writing, is a terminal device and is not
// held by another program; otherwise false with the reason in `reason`.
bool check_device(const std::string& path, std::string* reason);

} // namespace vdxhost

#endif
