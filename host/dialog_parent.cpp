// The host's X side: the display, a realised but unmapped application shell that
// parents every dialog of the plug-in, and the dispatching of the events the
// plug-in's modal loops fetch.
#include <Xm/RepType.h>
#include <X11/Shell.h>
#include <cstdlib>

#include "vdx_host.h"

#define VDX_EXPORT extern "C" __attribute__((visibility("default")))

namespace vdxhost {

namespace {

struct DisplayState {
    XtAppContext app = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
    bool onDemand = false;
    bool triedOnDemand = false;
    std::string appName = "vdxhost";
    std::string appClass = "VdxHost";
};

DisplayState& x() {
    static DisplayState state;
    return state;
}

} // namespace

bool open_dialog_parent(const char* appName, const char* appClass, std::string* error) {
    DisplayState& s = x();
    if (s.shell) return true;
    const char* name = getenv("DISPLAY");
    if (!name || !*name) {
        if (error) *error = "no X display (DISPLAY is not set)";
        return false;
    }
    if (!s.app) {
        XtToolkitInitialize();
        s.app = XtCreateApplicationContext();
    }
    // Xt may keep pointers into argv and the names for the life of the display.
    s.appName = appName;
    s.appClass = appClass;
    static char* argv[] = {nullptr, nullptr};
    argv[0] = s.appName.data();
    int argc = 1;
    s.display = XtOpenDisplay(s.app, nullptr, s.appName.c_str(), s.appClass.c_str(), nullptr, 0,
                              &argc, argv);
    if (!s.display) {
        if (error) *error = std::string("cannot open X display ") + name;
        return false;
    }
    // The plug-in's dialogs are Motif's; Motif's converters belong with the shell.
    XmRepTypeInstallTearOffModelConverter();
    Arg args[3];
    XtSetArg(args[0], XtNwidth, 320);
    XtSetArg(args[1], XtNheight, 200);
    XtSetArg(args[2], XtNmappedWhenManaged, False);
    s.shell = XtAppCreateShell(s.appName.c_str(), s.appClass.c_str(), applicationShellWidgetClass,
                               s.display, args, 3);
    XtRealizeWidget(s.shell);
    XFlush(s.display);
    return true;
}

void open_dialog_parent_on_demand(const char* appName, const char* appClass) {
    x().onDemand = true;
    x().appName = appName;
    x().appClass = appClass;
}

void close_dialog_parent() {
    DisplayState& s = x();
    if (s.shell) XtDestroyWidget(s.shell);
    s.shell = nullptr;
    if (s.display) XtCloseDisplay(s.display);
    s.display = nullptr;
    if (s.app) XtDestroyApplicationContext(s.app);
    s.app = nullptr;
    s.triedOnDemand = false;
}

Widget dialog_parent() {
    DisplayState& s = x();
    if (!s.shell && s.onDemand && !s.triedOnDemand) {
        s.triedOnDemand = true;
        std::string appName = s.appName, appClass = s.appClass;
        open_dialog_parent(appName.c_str(), appClass.c_str(), nullptr);
    }
    return s.shell;
}

Display* dialog_display() {
    return dialog_parent() ? x().display : nullptr;
}

XtAppContext dialog_app_context() {
    return dialog_parent() ? x().app : nullptr;
}

} // namespace vdxhost

using namespace vdxhost;

VDX_EXPORT Widget VDX_GetDialogParent(void) {
    Widget parent = dialog_parent();
    if (hooks().parentAsked) hooks().parentAsked(parent);
    return parent;
}

VDX_EXPORT void VDX_DispatchEvent(XEvent* event) {
    if (hooks().dispatched) hooks().dispatched(event);
    if (event) XtDispatchEvent(event);
}
