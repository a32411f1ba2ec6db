// The plug-in's two entry points: its property list, and xDevice with the
// prologue every call runs and the selector and command tables.
#include "PluginInternal.h"
#include "Sony422.h"
#include "VendaloXAPI.h"
#include "X-Tarnwick.h"

#include <cstdio>

extern "C" {

int32_t iFudge = 0;
int debug = 0;
int debugStatus = 0;
int debugStatusResponse = 0;
int debugWrite = 0;
int debugSerialErrorMessages = 0;
int readit_verbose = 0;
int debugStep = 0;

} // extern "C"

DeviceRecord* theDataPtr = nullptr;

namespace {

constexpr uint32_t kLowestHostVersion = 0x10000;
constexpr int32_t kFeatures = 0x1000FFE8;
constexpr int32_t kNullRecord = 2;

constexpr intptr_t FourCharCode(const char (&c)[5]) {
    return (intptr_t{static_cast<unsigned char>(c[0])} << 24) |
           (intptr_t{static_cast<unsigned char>(c[1])} << 16) |
           (intptr_t{static_cast<unsigned char>(c[2])} << 8) |
           intptr_t{static_cast<unsigned char>(c[3])};
}

intptr_t Text(const char* s) {
    return reinterpret_cast<intptr_t>(s);
}

const VDXProperty privProps[] = {
    {1000, 0x10000},
    {1900, FourCharCode("DevC")},
    {2000, VDX_PRIVATE_VERSION},
    {2200, Text("Brennik")},
    {1800, Text("Tarnwick Tickwell  ")},
    {1300, Text("xDevice")},
    {0, 0},
};

void Announce(const char* what) {
    if (debug) std::fprintf(stderr, "%s", what);
}

int32_t RunCommand(DeviceRecord* rec) {
    switch (rec->command) {
    case cmdGetFeatures: rec->features = kFeatures; return 0;
    case cmdStatus: return RunStatusCycle(rec);
    case cmdNewMode: DoNewMode(ld, rec->mode); return 0;
    case cmdGoTo:
        if (MachineNotReady(ld, rec, 1) == 0) DoGoTo(ld, rec);
        return 0;
    case cmdShuttle:
        if (MachineNotReady(ld, rec, 1) == 0) DoShuttle(ld, rec);
        return 0;
    case cmdLocate: return DoLocate(ld, rec);
    case cmdInsertEdit:
        GetTCSystemTime(&rec->ust);
        PrepareInsertEdit(rec->timeCode, rec->hostWord40);
        return 0;
    default: return 0; // 6 to 8 are accepted and do nothing; the rest are unknown
    }
}

} // namespace

extern "C" TW_EXPORT const VDXProperty* VDX_PluginProperties(uint32_t version) {
    return version >= kLowestHostVersion ? privProps : nullptr;
}

extern "C" TW_EXPORT int32_t xDevice(uint32_t selector, DeviceRecord* rec) {
    // Every step below reads the record.
    if (!rec) return kNullRecord;
    ld = &localdata;
    theDataPtr = rec;
    if (rpOK && wpOK && tsGetFilledBytes(rp) > 0) readresp(rp, 0, timeout);
    if (rec->ust != 0) LastKnownGoodPair = {rec->ust, rec->msc};

    switch (selector) {
    case dsInit: {
        Announce("case dsInit:\n");
        int port = TWOpenUnixPort();
        if (port >= 0) return InitializeDeviceData(rec, port, devname);
        return InitializeDeviceData(rec, 1, "/dev/ttyts2");
    }
    case dsSetup: Announce("case dsSetup:\n"); return DoSetup(rec);
    case dsCommand: {
        int32_t r = GetDeviceData(rec);
        if (r != 0) return r;
        return RunCommand(rec);
    }
    case dsCleanup:
        Announce("case dsCleanup:\n");
        FinalizeDeviceData(rec);
        return 0;
    case dsRestart:
        Announce("case dsRestart:\n");
        GetDeviceData(rec);
        TWOpenUnixPort();
        return 0;
    case dsQuiet: Announce("case dsQuiet:\n"); return 0;
    default: return 0;
    }
}
