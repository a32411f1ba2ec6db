// Keeps one device record's private data in its settings file: restored when
// the host starts, written again whenever the plug-in changes a setting.
#ifndef HOST_SETTINGS_STORE_H
#define HOST_SETTINGS_STORE_H

#include <string>

#include "settings_file.h"

namespace vdxhost {

// Gives `rec` the private data stored at `path` (none when the file is absent
// or damaged, or holds no port id and device; `error` then says why) and installs the hook
// that writes every later change back. A damaged file is renamed to <path>.bad
// first (`error` then says so); a refused one (not a regular file, too large,
// unreadable) is never written. A setting of the wrong kind is left out, with a
// line on standard error. A failed write is reported once on standard error;
// the run goes on with the settings in memory.
LoadResult attach_settings(const DeviceRecord* rec, const std::string& path, std::string* error);

// A device path that is used for this run only (an emulated deck): while the
// record's device setting holds it, the file keeps the device it had before.
void set_transient_device(const std::string& devicePath);

// Stops writing; the record's private data stays in memory.
void detach_settings();

} // namespace vdxhost

#endif
