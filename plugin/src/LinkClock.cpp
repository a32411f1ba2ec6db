// The clocks and delays of the deck operations, and the host's cancel check.
#include "PluginInternal.h"
#include "Sony422.h"
#include "VendaloXAPI.h"

namespace {

constexpr int64_t kNsPerTick = 16'330'000;
constexpr int64_t kNsPerMs = 1'000'000;

} // namespace

extern "C" {

uint32_t TickCount(void) {
    return static_cast<uint32_t>(UstNow() / kNsPerTick);
}

int64_t Microseconds(int64_t* out) {
    int64_t ms = UstNow() / kNsPerMs;
    if (out) *out = ms;
    return ms;
}

uint32_t RelativeCurrTime(const int64_t* since) {
    return static_cast<uint32_t>(Microseconds(nullptr)) - static_cast<uint32_t>(*since);
}

void MicroSecsDelay(int32_t) {
    sginap(1);
}

void Delay(int32_t ticks) {
    sginap(static_cast<long>(ticks) * 100 / 60);
}

int32_t HostCancelled(DeviceRecord* rec) {
    return VDX_DevCheckAbort(rec);
}

} // extern "C"
