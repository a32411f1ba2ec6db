// Loading a device plug-in by path: its property list and its entry point.
#ifndef HOST_PLUGIN_MODULE_H
#define HOST_PLUGIN_MODULE_H

#include <cstdint>
#include <string>

#include "DeckNews.h"
#include "ScanCaptures.h"
#include "VendaloXAPI.h"

namespace vdxhost {

// The interface version this host offers when it asks for the property list.
constexpr uint32_t kInterfaceVersion = 0x10000;

// Property keys a plug-in lists.
constexpr intptr_t kPropInterface = 1000;
constexpr intptr_t kPropKind = 1900;
constexpr intptr_t kPropVersion = 2000;
constexpr intptr_t kPropVendor = 2200;
constexpr intptr_t kPropDisplayName = 1800;
constexpr intptr_t kPropEntryName = 1300;

struct PluginModule {
    void* handle = nullptr;
    VDXDeviceProc entry = nullptr;
    GetDeckNewsProc news = nullptr;            // null: the plug-in tells only what the record holds
    TWScanCapturesProc scanCaptures = nullptr; // null: no scan mode, a scan uses the reports
    std::string path;
    std::string entryName;
    std::string displayName;
    std::string vendor;
    intptr_t kind = 0;
    intptr_t version = 0;
};

// Opens the module, asks VDX_PluginProperties for the property list and looks up
// the entry point it names. False, with `error` saying what is wrong, when the
// module cannot be opened or is not a device plug-in.
bool load_plugin(const std::string& path, PluginModule* module, std::string* error);

void unload_plugin(PluginModule* module);

// The plug-in beside this program: the build tree's plugin/src, or lib/vdxhost
// of the installation.
std::string default_plugin_path();

// The folder this program was started from ("" when it cannot be told).
std::string program_dir();

} // namespace vdxhost

#endif
