// The calibration prompt behind the port selector's "More" button: the frame
// offset added to the reported position while the deck runs.
#include "MotifText.h"
#include "PluginInternal.h"
#include "X-Tarnwick.h"

#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

namespace {

int gMoreVisible = 0;
char* gOnFlyFudge = nullptr; // the stored text (the host's) or the accepted text (ours)
int gMoreNeedsFree = 0;

void MorePopdownDialog(Widget, XtPointer clientData, XtPointer) {
    gMoreVisible = 0;
    XtUnmanageChild(static_cast<Widget>(clientData));
}

void MoreGetString(Widget w, XtPointer, XtPointer) {
    gOnFlyFudge = SelectionText(w);
    gMoreNeedsFree = 1;
}

Widget BuildPrompt(Widget parent, const char* current) {
    XmString title = LocalizedString("On-Fly Record Calibration");
    XmString label = LocalizedString("Used when recording with Auto-Record Off");
    XmString text = LocalizedString(current);
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNlistItemCount, 0), n++;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    XtSetArg(args[n], XmNselectionLabelString, label), n++;
    XtSetArg(args[n], XmNtextString, text), n++;
    Widget dialog = XmCreatePromptDialog(parent, const_cast<char*>("optionsDialog"), args, n);
    for (XmString s : {title, label, text}) XmStringFree(s);
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON));
    XtAddCallback(dialog, XmNokCallback, MorePopdownDialog, dialog);
    XtAddCallback(dialog, XmNokCallback, MoreGetString, nullptr);
    XtAddCallback(dialog, XmNcancelCallback, MorePopdownDialog, dialog);
    return dialog;
}

} // namespace

void MoreDialog(Widget, XtPointer, XtPointer) {
    gOnFlyFudge = nullptr;
    if (VDX_GetState(ptheData) == 0) {
        VDX_InitData(ptheData, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0);
    } else {
        intptr_t stored = 0;
        if (GetSetting(ptheData, 3, VDX_KIND_TEXT, &stored) == 0)
            gOnFlyFudge = reinterpret_cast<char*>(stored);
        gMoreNeedsFree = 0;
    }

    Widget dialog = BuildPrompt(VDX_GetDialogParent(), gOnFlyFudge ? gOnFlyFudge : "0");
    // The port selector's suspension of the host still holds.
    RunModalDialog(dialog, &gMoreVisible);

    if (!gOnFlyFudge) return;
    // Our own copy: the host's text is replaced when it is stored.
    std::string text = gOnFlyFudge;
    if (gMoreNeedsFree) XtFree(gOnFlyFudge);
    gMoreNeedsFree = 0;
    gOnFlyFudge = nullptr;
    VDX_SetData(ptheData, 3, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
    iFudge = CalibrationValue(text.c_str());
}
