// The event loop of a modal dialog: it runs inside the host's call and hands
// every event to the host, so the host's own windows stay alive meanwhile.
#include "PluginInternal.h"

void RunModalLoop(const int* visible) {
    XtAppContext app = XtWidgetToApplicationContext(VDX_GetDialogParent());
    XEvent event;
    while (*visible) {
        XtAppNextEvent(app, &event);
        VDX_DispatchEvent(&event);
    }
}
