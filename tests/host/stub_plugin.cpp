// A stand-in device plug-in for vdxhost's tests. It records every call it gets
// (one line each, in the file $VDXSTUB_LOG) and plays a deck as the environment
// describes it:
//   VDXSTUB_RATE 25|30, VDXSTUB_DROP 1, VDXSTUB_TC frames, VDXSTUB_MODE mode,
//   VDXSTUB_RUN_TO frames (play moves the label on one a frame, by the fields
//   the host gives, and stops at that label),
//   VDXSTUB_SILENT 1 (no time ever arrives), VDXSTUB_STALE 1 (times arrive only
//   while the host gives no field: a host waiting for news after that waits in
//   vain), VDXSTUB_ALERT 1 (transport commands
//   raise an alert), VDXSTUB_LOCATE result (returned by locate), VDXSTUB_WAIT ms
//   (locate waits that long, checking the host's abort request unless
//   VDXSTUB_DEAF is 1), VDXSTUB_SETUP_DEVICE path (what setup stores).
// Like the real plug-in it reports, with a clock sample, the arrival time of the
// last time it "read" (from its second status call on) and the deck's frame
// rate only once the deck has been asked for it.
#include <X11/Intrinsic.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "VendaloXAPI.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const VDXProperty kProperties[] = {
    {1000, 0x10000},
    {1900, 0x44657643},
    {2000, 0x10009},
    {2200, reinterpret_cast<intptr_t>("Stub Works")},
    {1800, reinterpret_cast<intptr_t>("Stub Deck  ")},
    {1300, reinterpret_cast<intptr_t>("stubDevice")},
    {0, 0},
};

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

int64_t now_ust() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Deck {
    int statusCalls = 0;
    int64_t stamp = 0;
    int mode = env_int("VDXSTUB_MODE", 0);
    int timeCode = env_int("VDXSTUB_TC", 108000);
    int playFrom = 0;         // label at which play began
    long long playField = -1; // first field reported since, -1 until then
    std::string device;
};

Deck gDeck;

void log_line(const std::string& text) {
    const char* path = std::getenv("VDXSTUB_LOG");
    if (!path) return;
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    std::fprintf(f, "%s\n", text.c_str());
    std::fclose(f);
}

void log_call(uint32_t selector, const DeviceRecord* rec, const char* extra = "") {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "sel=%u cmd=%u mode=%d tc=%d rate=%d fmt=%d pre=%d ust=%lld msc=%lld now=%lld%s",
                  selector, rec->command, rec->mode, rec->timeCode, rec->timeRate, rec->timeFormat,
                  rec->preroll, static_cast<long long>(rec->ust), static_cast<long long>(rec->msc),
                  static_cast<long long>(now_ust()), extra);
    log_line(buf);
}

std::string text_setting(DeviceRecord* rec, int32_t key) {
    intptr_t value = 0;
    if (VDX_GetData(rec, key, 0, 0, &value) != 0 || !value) return std::string();
    return reinterpret_cast<const char*>(value);
}

// As the real plug-in restores its device data: both settings read, and written back.
int32_t restore(DeviceRecord* rec) {
    if (VDX_GetState(rec) != 1) {
        int32_t err = VDX_InitData(rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0);
        if (err) return err;
        gDeck.device = "/dev/ttyts2";
        VDX_SetData(rec, 1, VDX_KIND_INTEGER, 0, 1);
        return VDX_SetData(rec, 2, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>("/dev/ttyts2"));
    }
    intptr_t port = 0;
    if (int32_t err = VDX_GetData(rec, 1, 0, 0, &port)) return err;
    gDeck.device = text_setting(rec, 2);
    VDX_SetData(rec, 1, VDX_KIND_INTEGER, 0, port);
    return VDX_SetData(rec, 2, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(gDeck.device.c_str()));
}

void status(DeviceRecord* rec) {
    gDeck.statusCalls++;
    bool silent = env_int("VDXSTUB_SILENT", 0) != 0;
    bool stale = env_int("VDXSTUB_STALE", 0) != 0 && rec->msc != 0;
    if (!silent && !stale && gDeck.statusCalls >= 2) gDeck.stamp = now_ust() - 1'000'000;
    rec->timeRate = int16_t(gDeck.statusCalls >= 2 ? env_int("VDXSTUB_RATE", 30) : 30);
    rec->timeFormat = int16_t(env_int("VDXSTUB_DROP", 0));
    int runTo = env_int("VDXSTUB_RUN_TO", -1);
    if (runTo >= 0 && gDeck.mode == 1 && rec->msc > 0) {
        if (gDeck.playField < 0) gDeck.playField = rec->msc & ~1LL;
        gDeck.timeCode = gDeck.playFrom + int((rec->msc - gDeck.playField) / 2);
        if (gDeck.timeCode >= runTo) gDeck.mode = 0;
    }
    rec->timeCode = gDeck.timeCode;
    rec->mode = int16_t(gDeck.mode);
    if (rec->ust != 0) rec->ust = gDeck.stamp;
}

void alert(DeviceRecord* rec, const char* text) {
    VDX_DevSuspend(rec);
    Widget parent = VDX_GetDialogParent();
    if (!parent) std::fprintf(stderr, "%s\n", text);
    VDX_DevResume(rec);
}

int32_t new_mode(DeviceRecord* rec) {
    if (env_int("VDXSTUB_ALERT", 0)) {
        alert(rec, "Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote.");
        return 930;
    }
    static const int reported[] = {0, 1, 9, 9, 4, 5, 6, 7, -1, 4, 4, 10, 10, 10};
    if (rec->mode >= 0 && rec->mode < 14) gDeck.mode = reported[rec->mode];
    gDeck.playFrom = gDeck.timeCode;
    gDeck.playField = -1;
    return 0;
}

int32_t locate(DeviceRecord* rec) {
    int64_t end = now_ust() + int64_t(env_int("VDXSTUB_WAIT", 0)) * 1'000'000;
    bool deaf = env_int("VDXSTUB_DEAF", 0) != 0;
    while (now_ust() < end) {
        if (!deaf && VDX_DevCheckAbort(rec)) {
            log_line("locate cancelled");
            gDeck.mode = 0;
            return 1;
        }
        usleep(5000);
    }
    int32_t result = env_int("VDXSTUB_LOCATE", 0);
    if (result == 0) {
        gDeck.mode = 1;
        gDeck.timeCode = rec->timeCode;
    }
    return result;
}

int32_t setup(DeviceRecord* rec) {
    Widget parent = VDX_GetDialogParent();
    char extra[128] = " setup parent=none";
    if (parent) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(XtDisplay(parent), XtWindow(parent), &attrs);
        std::snprintf(extra, sizeof extra, " setup parent=%s,%s",
                      XtIsRealized(parent) ? "realized" : "unrealized",
                      attrs.map_state == IsUnmapped ? "unmapped" : "mapped");
    }
    log_call(1, rec, extra);
    if (VDX_GetState(rec) == 0) {
        if (int32_t err = VDX_InitData(rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0))
            return err;
    }
    const char* device = std::getenv("VDXSTUB_SETUP_DEVICE");
    if (!device) return 0; // cancelled
    VDX_SetData(rec, 1, VDX_KIND_INTEGER, 0, 1);
    return VDX_SetData(rec, 2, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(device));
}

} // namespace

STUB_EXPORT const VDXProperty* VDX_PluginProperties(uint32_t version) {
    return version >= 0x10000 ? kProperties : nullptr;
}

STUB_EXPORT int32_t stubDevice(uint32_t selector, DeviceRecord* rec) {
    if (selector == 1) return setup(rec);
    std::string extra;
    if (selector == 4) {
        int32_t err = restore(rec);
        extra = " device=" + gDeck.device + " parent=" + (VDX_GetDialogParent() ? "shell" : "none");
        log_call(selector, rec, extra.c_str());
        return err;
    }
    log_call(selector, rec);
    if (selector != 2) return 0;
    if (int32_t err = restore(rec)) return err;
    switch (rec->command) {
    case 0: rec->features = 0x1000FFE8; return 0;
    case 1: status(rec); return 0;
    case 2: new_mode(rec); return 0;
    case 3:
        gDeck.timeCode = rec->timeCode;
        gDeck.mode = 4;
        return 0;
    case 4: return locate(rec);
    case 5: gDeck.mode = rec->mode < 0 ? 10 : 9; return 0;
    default: return 0;
    }
}
