// The event loop of a modal dialog: it runs inside the host's call and hands
// every event to the host, so the host's own windows stay alive meanwhile.
#include "PluginInternal.h"

#include <Xm/Xm.h>

void RunModalDialog(Widget dialog, int* visible) {
    // The window manager's close button takes the dialog down (unmanages it)
    // without going through its buttons: that ends the loop as well.
    XtVaSetValues(XtParent(dialog), XmNdeleteResponse, XmUNMAP, nullptr);
    // A dialog raised from inside another one's loop (the host's events may call
    // into the plug-in again) shares its flag: the outer dialog's is put back.
    int outer = *visible;
    *visible = 1;
    XtManageChild(dialog);
    XtAppContext app = XtWidgetToApplicationContext(VDX_GetDialogParent());
    XEvent event;
    while (*visible && XtIsManaged(dialog)) {
        XtAppNextEvent(app, &event);
        VDX_DispatchEvent(&event);
    }
    *visible = outer;
    // One dialog per showing: nothing is left behind once it has been answered.
    XtDestroyWidget(XtParent(dialog));
}
