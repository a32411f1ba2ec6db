// The alert dialog: a Motif message box with only OK, titled "VTR Reports an
// Error", shown modally; without a dialog parent its text goes to standard error.
#include "MotifText.h"
#include "PluginInternal.h"
#include "Sony422.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <cstdio>

namespace {

int gVisible = 0;

void ShowOnStandardError(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

void ShowDialog(Widget parent, const std::string& message) {
    Widget dialog = XmCreateMessageDialog(parent, const_cast<char*>("messageDialog"), nullptr, 0);
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    XtAddCallback(dialog, XmNokCallback, PopdownDialog, dialog);

    XmString text = LocalizedString(message.c_str());
    XmString title = LocalizedString("VTR Reports an Error");
    XtVaSetValues(dialog, XmNmessageString, text, XmNdialogTitle, title, nullptr);
    XmStringFree(text);
    XmStringFree(title);

    RunModalDialog(dialog, &gVisible);
}

} // namespace

extern "C" void PopdownDialog(Widget, XtPointer clientData, XtPointer) {
    gVisible = 0;
    XtUnmanageChild(static_cast<Widget>(clientData));
}

extern "C" void DoAlertSystem(DeviceRecord*, int16_t group, int16_t alertNo, int16_t errorClass,
                              int16_t vtrErrorNo, int16_t, const char* text) {
    VDX_DevSuspend(theDataPtr);
    std::string message = ComposeAlert(group, alertNo, errorClass, vtrErrorNo, text);
    Widget parent = VDX_GetDialogParent();
    if (parent)
        ShowDialog(parent, message);
    else
        ShowOnStandardError(message);
    VDX_DevResume(theDataPtr);
}
