// dlopen, the property list and the entry point of a device plug-in.
#include "plugin_module.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace vdxhost {

namespace {

constexpr const char* kPluginFile = "TW_TickwellSGI.so";

// A list longer than this has lost its end marker.
constexpr int kMaxProperties = 256;

std::string text_value(intptr_t value) {
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

bool read_properties(const VDXProperty* list, PluginModule* module, std::string* error) {
    for (int i = 0; i < kMaxProperties; ++i) {
        const VDXProperty& p = list[i];
        if (p.key == 0 && p.value == 0) return true;
        switch (p.key) {
        case kPropKind: module->kind = p.value; break;
        case kPropVersion: module->version = p.value; break;
        case kPropVendor: module->vendor = text_value(p.value); break;
        case kPropDisplayName: module->displayName = text_value(p.value); break;
        case kPropEntryName: module->entryName = text_value(p.value); break;
        default: break;
        }
    }
    *error = "its property list has no end";
    return false;
}

bool readable(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

} // namespace

std::string program_dir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string exe(buf, size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

std::string default_plugin_path() {
    std::string dir = program_dir();
    const std::string candidates[] = {
        dir + "/../plugin/src/" + kPluginFile,  // build tree
        dir + "/../lib/vdxhost/" + kPluginFile, // installation
        dir + "/" + kPluginFile,
    };
    for (const std::string& c : candidates)
        if (readable(c)) return c;
    return candidates[0];
}

bool load_plugin(const std::string& path, PluginModule* module, std::string* error) {
    *module = PluginModule{};
    module->path = path;
    // A name without a slash would be searched for in the library path instead.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    module->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle) {
        const char* why = dlerror();
        *error = why ? why : "cannot be loaded";
        // dlerror names the file first; the caller names it already.
        if (error->rfind(file + ": ", 0) == 0) error->erase(0, file.size() + 2);
        return false;
    }
    auto properties =
        reinterpret_cast<VDXPluginPropertiesProc>(dlsym(module->handle, "VDX_PluginProperties"));
    const VDXProperty* list = properties ? properties(kInterfaceVersion) : nullptr;
    if (!properties) {
        *error = "not a device plug-in (no VDX_PluginProperties)";
    } else if (!list) {
        *error = "the plug-in refuses this host's interface version";
    } else if (read_properties(list, module, error)) {
        if (module->entryName.empty()) module->entryName = "xDevice";
        module->entry =
            reinterpret_cast<VDXDeviceProc>(dlsym(module->handle, module->entryName.c_str()));
        module->news = reinterpret_cast<GetDeckNewsProc>(dlsym(module->handle, "GetDeckNews"));
        module->scanCaptures =
            reinterpret_cast<TWScanCapturesProc>(dlsym(module->handle, "TW_ScanCaptures"));
        if (module->entry) return true;
        *error = "no entry point " + module->entryName;
    }
    unload_plugin(module);
    return false;
}

void unload_plugin(PluginModule* module) {
    if (module->handle) dlclose(module->handle);
    module->handle = nullptr;
    module->entry = nullptr;
    module->news = nullptr;
    module->scanCaptures = nullptr;
}

} // namespace vdxhost
