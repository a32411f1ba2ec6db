// The settings file: one device's private data between runs, in a small text
// file under $XDG_CONFIG_HOME/vdxhost/ (default ~/.config/vdxhost/).
//
//   # vdxhost settings
//   1 integer 1
//   2 text /dev/ttyUSB0
//   3 text -3
//
// Texts are kept byte for byte: a backslash, a line end and any byte outside
// printable ASCII are written as \\, \n and \xHH. A file is written whole to a
// temporary file beside it and renamed over it, so a reader finds either the old
// or the new file, never a part of one.
#ifndef HOST_SETTINGS_FILE_H
#define HOST_SETTINGS_FILE_H

#include <string>

#include "vdx_host.h"

namespace vdxhost {

// $XDG_CONFIG_HOME/vdxhost, or $HOME/.config/vdxhost; empty when neither is set.
std::string settings_dir();

// The settings file of a plug-in module: <settings_dir>/<module name>.settings.
std::string settings_path(const std::string& pluginPath);

std::string format_settings(const Settings& settings);

// The largest settings file read: a few lines are all it ever holds.
constexpr long kMaxSettingsBytes = 64 * 1024;

// False, with the line at fault in `error`, when the text is not a settings file.
// A setting of the wrong kind for its key (the plug-in stores the port id as an
// integer, the device and the calibration as texts) is left out, and `ignored`,
// when given, gets a note that says which.
bool parse_settings(const std::string& text, Settings* settings, std::string* error,
                    std::string* ignored = nullptr);

enum class LoadResult {
    Loaded,
    Absent,
    Damaged, // a file whose text is not a settings file
    Refused, // not a regular file, larger than kMaxSettingsBytes, or unreadable
};

// Absent when there is no file; Damaged or Refused with `error`. Anything but a
// regular file is refused without being opened, so a FIFO or a device cannot
// hold the run, and at most kMaxSettingsBytes + 1 bytes are ever read.
LoadResult load_settings(const std::string& path, Settings* settings, std::string* error,
                         std::string* ignored = nullptr);

// The kind the plug-in stores under `key`.
int32_t setting_kind(int32_t key);

// Creates the folder when needed and replaces the file atomically; false with
// `error` (naming the path and the reason) when it cannot.
bool save_settings(const std::string& path, const Settings& settings, std::string* error);

} // namespace vdxhost

#endif
