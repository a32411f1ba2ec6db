// The host's hooks, and the VDX_ functions that only hand over to them:
// suspending and resuming the device around a dialog, and the abort check.
#include "vdx_host.h"

#define VDX_EXPORT extern "C" __attribute__((visibility("default")))

namespace vdxhost {

namespace {

Hooks& installed() {
    static Hooks h;
    return h;
}

} // namespace

void set_hooks(const Hooks& h) {
    installed() = h;
}

const Hooks& hooks() {
    return installed();
}

} // namespace vdxhost

using vdxhost::hooks;

VDX_EXPORT void VDX_DevSuspend(DeviceRecord* rec) {
    if (hooks().suspended) hooks().suspended(rec);
}

VDX_EXPORT void VDX_DevResume(DeviceRecord* rec) {
    if (hooks().resumed) hooks().resumed(rec);
}

VDX_EXPORT int32_t VDX_DevCheckAbort(DeviceRecord* rec) {
    return hooks().checkAbort ? hooks().checkAbort(rec) : 0;
}
