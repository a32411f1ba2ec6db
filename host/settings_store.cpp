// The link between a record's private data and its settings file.
#include "settings_store.h"

#include <cstdio>

#include "printable.h"

namespace vdxhost {

namespace {

struct Attached {
    const DeviceRecord* rec = nullptr;
    std::string path;
    Settings written;  // what the file holds
    Settings original; // what it held when the run started
    std::string transientDevice;
    bool reported = false;
};

Attached& attached() {
    static Attached a;
    return a;
}

// The plug-in restores its settings only when both the port id and the device are there.
bool complete(const Settings& settings, std::string* why = nullptr) {
    auto port = settings.find(kPortIdKey);
    auto device = settings.find(kDeviceKey);
    if (port != settings.end() && port->second.kind == VDX_KIND_INTEGER &&
        device != settings.end() && device->second.kind == VDX_KIND_TEXT)
        return true;
    if (why) *why = "it holds no port id and device";
    return false;
}

// What the file should hold for the record's current private data. A device
// used for this run only is never kept: the file keeps the device it had. What
// would not restore (a port id without a device) leaves the file as it was.
Settings to_persist(const Settings& current) {
    const Attached& a = attached();
    Settings out = current;
    auto device = out.find(kDeviceKey);
    if (!a.transientDevice.empty() && device != out.end() && device->second.kind == VDX_KIND_TEXT &&
        device->second.text == a.transientDevice) {
        auto before = a.original.find(kDeviceKey);
        if (before == a.original.end()) return a.original;
        device->second = before->second;
    }
    return complete(out) ? out : a.original;
}

void write_back(const DeviceRecord* rec) {
    Attached& a = attached();
    if (rec != a.rec || a.path.empty()) return;
    const Settings* current = private_data(rec);
    if (!current) return;
    Settings wanted = to_persist(*current);
    if (wanted == a.written) return;
    std::string error;
    if (save_settings(a.path, wanted, &error)) {
        a.written = std::move(wanted);
    } else if (!a.reported) {
        a.reported = true;
        std::fprintf(stderr, "vdxhost: cannot save settings: %s\n", error.c_str());
    }
}

} // namespace

LoadResult attach_settings(const DeviceRecord* rec, const std::string& path, std::string* error) {
    Attached& a = attached();
    a = Attached{};
    a.rec = rec;
    a.path = path;
    Settings loaded;
    std::string ignored;
    LoadResult result =
        path.empty() ? LoadResult::Absent : load_settings(path, &loaded, error, &ignored);
    if (!ignored.empty())
        std::fprintf(stderr, "vdxhost: settings %s: %s; ignored\n", printable(path).c_str(),
                     ignored.c_str());
    std::string why;
    if (result == LoadResult::Loaded && !complete(loaded, &why)) {
        *error = path + ": " + why;
        result = LoadResult::Damaged;
    }
    // A damaged file is kept for the user to look at; a new one takes its place.
    if (result == LoadResult::Damaged && rename(path.c_str(), (path + ".bad").c_str()) == 0)
        *error += "; kept as " + path + ".bad";
    // What is not a regular file, or too large to be one of ours, is left alone.
    if (result == LoadResult::Refused) a.path.clear();
    if (result == LoadResult::Loaded) {
        restore_private_data(rec, loaded);
        a.written = loaded;
        a.original = loaded;
    }
    Hooks h = hooks();
    h.changed = write_back;
    set_hooks(h);
    return result;
}

void set_transient_device(const std::string& devicePath) {
    attached().transientDevice = devicePath;
}

void detach_settings() {
    Hooks h = hooks();
    h.changed = nullptr;
    set_hooks(h);
    attached() = Attached{};
}

} // namespace vdxhost
