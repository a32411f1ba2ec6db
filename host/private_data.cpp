// The private data a host keeps per device record, and the four VDX_ functions
// that create, store and read it.
#include "vdx_host.h"

// The functions keep C linkage and default visibility, so they are exported under their unmangled
// names even when the rest is hidden.
#define VDX_EXPORT extern "C" __attribute__((visibility("default")))

namespace vdxhost {

namespace {

// One function-local static map, built on first use, holds every record's settings keyed by the
// record's address; a record has private data exactly when it has an entry here.
std::map<const DeviceRecord*, Settings>& records() {
    static std::map<const DeviceRecord*, Settings> all;
    return all;
}

// Both ends are inclusive: kFirstKey and kLastKey are themselves valid.
bool valid_key(int32_t key) {
    return key >= kFirstKey && key <= kLastKey;
}

// When a failure hook is set, a nonzero code from it is returned before the call does anything
// else; 0 lets the call go on.
int32_t injected_failure(DataCall call) {
    return hooks().failure ? hooks().failure(call) : 0;
}

void report_change(const DeviceRecord* rec) {
    if (hooks().changed) hooks().changed(rec);
}

} // namespace

Setting integer_setting(intptr_t value) {
    Setting s;
    s.kind = VDX_KIND_INTEGER;
    s.integer = value;
    return s;
}

Setting text_setting(const std::string& text) {
    Setting s;
    s.kind = VDX_KIND_TEXT;
    s.text = text;
    return s;
}

const Settings* private_data(const DeviceRecord* rec) {
    auto r = records().find(rec);
    return r == records().end() ? nullptr : &r->second;
}

// The settings replace whatever the record held, and no change is reported.
void restore_private_data(const DeviceRecord* rec, const Settings& settings) {
    records()[rec] = settings;
}

// Erasing a record with no entry does nothing.
void forget_private_data(const DeviceRecord* rec) {
    records().erase(rec);
}

void forget_all_private_data() {
    records().clear();
}

} // namespace vdxhost

using namespace vdxhost;

VDX_EXPORT int32_t VDX_GetState(DeviceRecord* rec) {
    return private_data(rec) ? 1 : 0;
}

VDX_EXPORT int32_t VDX_InitData(DeviceRecord* rec, uint32_t type, uint32_t version, int32_t,
                                int32_t) {
    if (int32_t code = injected_failure(DataCall::InitData)) return code;
    if (type != VDX_PRIVATE_TYPE || version != VDX_PRIVATE_VERSION) return kBadType;
    if (private_data(rec)) return kAlreadyCreated;
    // operator[] inserts an empty Settings, after which VDX_GetState reports 1 for this record.
    records()[rec];
    report_change(rec);
    return 0;
}

VDX_EXPORT int32_t VDX_SetData(DeviceRecord* rec, int32_t key, int32_t kind, int32_t,
                               intptr_t value) {
    if (int32_t code = injected_failure(DataCall::SetData)) return code;
    auto r = records().find(rec);
    if (r == records().end()) return kNoPrivateData;
    if (!valid_key(key)) return kBadKey;
    Setting setting;
    if (kind == VDX_KIND_INTEGER) {
        setting = integer_setting(value);
    } else if (kind == VDX_KIND_TEXT && value != 0) {
        // A copy: the caller frees or reuses its buffer at once.
        setting = text_setting(reinterpret_cast<const char*>(value));
    } else {
        return kBadKind;
    }
    auto old = r->second.find(key);
    // Storing a value equal to the one held returns 0 without reporting a change, so the changed
    // hook fires only on real changes.
    if (old != r->second.end() && old->second == setting) return 0;
    r->second[key] = std::move(setting);
    report_change(rec);
    return 0;
}

VDX_EXPORT int32_t VDX_GetData(DeviceRecord* rec, int32_t key, int32_t kind, int32_t,
                               intptr_t* out) {
    if (int32_t code = injected_failure(DataCall::GetData)) return code;
    auto r = records().find(rec);
    if (r == records().end()) return kNoPrivateData;
    if (!valid_key(key)) return kBadKey;
    auto s = r->second.find(key);
    if (s == r->second.end()) return kNotSet;
    // A caller that names the kind it expects never gets the other one.
    if (!out || (kind != 0 && kind != s->second.kind)) return kBadKind;
    *out = s->second.kind == VDX_KIND_INTEGER ? s->second.integer
                                              : reinterpret_cast<intptr_t>(s->second.text.c_str());
    return 0;
}
