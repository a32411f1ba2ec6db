// The host side of the plug-in API: the nine VDX_ functions (declared in
// VendaloXAPI.h) over one store of private data per device record, and the X
// connection whose shell is every dialog's parent.
//
// An executable that links this library defines the VDX_ functions and must
// export them (ENABLE_EXPORTS) so that a plug-in loaded with dlopen binds them
// by name. What differs between hosts (persisting the settings, the abort
// request, counting calls, failing on purpose) goes through the hooks below.
#ifndef HOST_VDX_HOST_H
#define HOST_VDX_HOST_H

#include <cstdint>
#include <map>
#include <string>

#include "VendaloXAPI.h"

namespace vdxhost {

// Error codes the host returns to the plug-in.
constexpr int32_t kNoPrivateData = 1201;  // VDX_InitData has not been called for the record
constexpr int32_t kAlreadyCreated = 1202; // VDX_InitData called twice for a record
constexpr int32_t kBadType = 1203;        // type or version other than the plug-in's
constexpr int32_t kBadKey = 1204;         // key outside 1 to 3
constexpr int32_t kBadKind = 1205;        // kind other than 2 or 4, or a null text
constexpr int32_t kNotSet = 1206;         // VDX_GetData of a setting never stored

// The keys of the plug-in's settings in a record's private data.
constexpr int32_t kPortIdKey = 1;      // integer
constexpr int32_t kDeviceKey = 2;      // text: the serial device's path
constexpr int32_t kCalibrationKey = 3; // text: frames added while the tape runs
constexpr int32_t kFirstKey = kPortIdKey;
constexpr int32_t kLastKey = kCalibrationKey;

// One setting of a record's private data: an integer or a text.
struct Setting {
    int32_t kind = 0; // VDX_KIND_INTEGER or VDX_KIND_TEXT
    intptr_t integer = 0;
    std::string text;
    bool operator==(const Setting&) const = default;
};

using Settings = std::map<int32_t, Setting>;

Setting integer_setting(intptr_t value);
Setting text_setting(const std::string& text);

// The private data the host keeps for a record; null when it has none.
const Settings* private_data(const DeviceRecord* rec);

// Gives a record private data holding `settings` (replacing any it had), as a host
// does when it restores what an earlier run stored.
void restore_private_data(const DeviceRecord* rec, const Settings& settings);

// Forgets one record's private data, or every record's.
void forget_private_data(const DeviceRecord* rec);
void forget_all_private_data();

enum class DataCall { InitData, SetData, GetData };

// What a host adds to the common behaviour. Every member may stay null.
struct Hooks {
    // Consulted first by VDX_InitData, VDX_SetData and VDX_GetData: a non-zero
    // result makes the call fail with that code and change nothing.
    int32_t (*failure)(DataCall call) = nullptr;
    // After a record's private data was created or one of its settings changed.
    void (*changed)(const DeviceRecord* rec) = nullptr;
    // VDX_DevCheckAbort's answer; without it, never abort.
    int32_t (*checkAbort)(DeviceRecord* rec) = nullptr;
    void (*suspended)(DeviceRecord* rec) = nullptr;
    void (*resumed)(DeviceRecord* rec) = nullptr;
    // Each event handed to VDX_DispatchEvent, before it is dispatched.
    void (*dispatched)(XEvent* event) = nullptr;
    // Each call of VDX_GetDialogParent, with the answer about to be given.
    void (*parentAsked)(Widget parent) = nullptr;
};

void set_hooks(const Hooks& hooks);
const Hooks& hooks();

// Opens $DISPLAY and makes the dialog parent: a realised, unmapped application
// shell of Motif's. False, with `error` set, when there is no display; the
// dialog parent then stays null. Does nothing once the parent exists.
bool open_dialog_parent(const char* appName, const char* appClass, std::string* error);

// From now on VDX_GetDialogParent opens the display itself the first time it is
// asked (a host for tests). Without this, the parent is null until opened.
void open_dialog_parent_on_demand(const char* appName, const char* appClass);

// Destroys the shell and closes the display; the parent is null again.
void close_dialog_parent();

Widget dialog_parent();            // null when none is open
Display* dialog_display();         // null when none is open
XtAppContext dialog_app_context(); // null when none is open

} // namespace vdxhost

#endif
