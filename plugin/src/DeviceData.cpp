// The device data: the settings the host keeps for the plug-in in the record's
// private data (key 1 port id, key 2 device path, key 3 calibration), and the
// block whose presence says they have been taken in.
#include "PluginInternal.h"
#include "X-Tarnwick.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printable_name.h"

namespace {

constexpr int32_t kNoMemory = 4;
constexpr int32_t kNullRecord = 2;
constexpr std::size_t kDevStateSize = 24;
constexpr const char* kDefaultDevice = "/dev/ttyts2";

enum : int32_t { kKeyPortId = 1, kKeyDevice = 2, kKeyCalibration = 3 };

void* devState = nullptr;

intptr_t Text(const char* s) {
    return reinterpret_cast<intptr_t>(s);
}

// devname holds 63 characters; a longer path would name another device if it
// were cut, so it is refused and the device stays as it was.
void SetDevname(const std::string& name) {
    if (name.size() >= sizeof devname) {
        std::fprintf(stderr,
                     "TW_Tickwell: serial device path longer than %zu characters ignored: %s\n",
                     sizeof devname - 1, ts_printable(name).c_str());
        return;
    }
    std::memcpy(devname, name.c_str(), name.size() + 1);
}

const char* KeyName(int32_t key) {
    switch (key) {
    case kKeyPortId: return "port id";
    case kKeyDevice: return "serial device";
    default: return "calibration";
    }
}

} // namespace

int32_t GetSetting(DeviceRecord* rec, int32_t key, int32_t kind, intptr_t* out) {
    int32_t err = VDX_GetData(rec, key, kind, 0, out);
    if (err == 0) return 0;
    // Refused for its kind: the host holds the other kind under this key. Say
    // so once; the setting counts as absent.
    intptr_t other = 0;
    if (VDX_GetData(rec, key, 0, 0, &other) == 0)
        std::fprintf(stderr, "TW_Tickwell: the stored %s (key %d) is %s, not %s; ignored\n",
                     KeyName(key), key, kind == VDX_KIND_TEXT ? "an integer" : "a text",
                     kind == VDX_KIND_TEXT ? "a text" : "an integer");
    return err;
}

int32_t CalibrationValue(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) value = INT_MAX + 1LL; // saturate, keep reading digits
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int32_t>(value);
}

int32_t InitializeDeviceData(DeviceRecord* rec, int32_t portId, const char* name) {
    LastKnownGoodPair = {0, 0};
    // Copied first: name may be the host's own copy, which storing replaces.
    std::string path = name ? name : "";
    void* block = std::calloc(1, kDevStateSize);
    if (!block) return kNoMemory;
    std::free(devState);
    devState = block;

    int32_t err = 0;
    if (VDX_GetState(rec) == 0)
        err = VDX_InitData(rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0);
    if (err == 0) err = VDX_SetData(rec, kKeyPortId, VDX_KIND_INTEGER, 0, portId);
    if (err == 0) {
        err = VDX_SetData(rec, kKeyDevice, VDX_KIND_TEXT, 0, Text(path.c_str()));
        SetDevname(path);
    }
    return err;
}

int32_t GetDeviceData(DeviceRecord* rec) {
    if (!rec) return kNullRecord;
    if (devState) return 0;
    if (VDX_GetState(rec) != 1) return InitializeDeviceData(rec, 1, kDefaultDevice);

    intptr_t value = 0;
    if (GetSetting(rec, kKeyCalibration, VDX_KIND_TEXT, &value) == 0 && value &&
        *reinterpret_cast<const char*>(value))
        iFudge = CalibrationValue(reinterpret_cast<const char*>(value));

    intptr_t portId = 0;
    intptr_t name = 0;
    int32_t err = GetSetting(rec, kKeyPortId, VDX_KIND_INTEGER, &portId);
    if (err == 0) {
        err = GetSetting(rec, kKeyDevice, VDX_KIND_TEXT, &name);
        twPortID = static_cast<int32_t>(portId);
    }
    if (err != 0) return err;
    return InitializeDeviceData(rec, static_cast<int32_t>(portId),
                                name ? reinterpret_cast<const char*>(name) : kDefaultDevice);
}

void FinalizeDeviceData(DeviceRecord*) {
    if (devState) {
        std::free(devState);
        devState = nullptr;
    }
    // Whatever is open is closed, even after a failed open left one port behind.
    CloseSerialPorts();
}

namespace {

// Ports left open when the plug-in is unloaded would run their threads on
// unmapped code; a host that never released the device leaves the block too.
__attribute__((destructor)) void ReleaseOnUnload() {
    FinalizeDeviceData(nullptr);
}

} // namespace

void GetTCSystemTime(int64_t* ustOut) {
    *ustOut = UstNow();
}

void PrepareInsertEdit(int32_t, uint32_t) {}
