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

// False, with the line at fault in `error`, when the text is not a settings file.
bool parse_settings(const std::string& text, Settings* settings, std::string* error);

enum class LoadResult { Loaded, Absent, Damaged };

// Absent when there is no file; Damaged (with `error`) when it cannot be read or parsed.
LoadResult load_settings(const std::string& path, Settings* settings, std::string* error);

// Creates the folder when needed and replaces the file atomically; false with
// `error` (naming the path and the reason) when it cannot.
bool save_settings(const std::string& path, const Settings& settings, std::string* error);

} // namespace vdxhost

#endif
