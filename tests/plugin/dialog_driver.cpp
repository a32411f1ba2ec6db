#include <gtest/gtest.h> // before the X headers, whose macros it would trip on

#include "dialog_driver.h"

#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include "testhost.h"
#include "vdx_host.h"

namespace plugintest {

namespace {

constexpr unsigned long kPollMs = 20;

DialogDriver* gDriver = nullptr;
vdxhost::Hooks gHostHooks;

void Suspended(DeviceRecord* rec) {
    if (gHostHooks.suspended) gHostHooks.suspended(rec);
    if (gDriver) gDriver->expect("", nullptr); // arms the poll if dialogs are expected
}

void AddButton(std::vector<std::string>& out, Widget w, const char* label) {
    if (w && XtIsManaged(w)) out.push_back(label);
}

} // namespace

std::string xm_text(void* xmString) {
    if (!xmString) return "";
    XmString separator = XmStringSeparatorCreate();
    Arg args[3];
    XtSetArg(args[0], XmNincludeStatus, XmINSERT);
    XtSetArg(args[1], XmNsubstitute, separator);
    XtSetArg(args[2], XmNpattern, "\n");
    XmParseMapping newline = XmParseMappingCreate(args, 3);
    XmStringFree(separator);
    char* text =
        static_cast<char*>(XmStringUnparse(static_cast<XmString>(xmString), nullptr, XmCHARSET_TEXT,
                                           XmCHARSET_TEXT, &newline, 1, XmOUTPUT_ALL));
    XmParseMappingFree(newline);
    std::string s = text ? text : "";
    XtFree(text);
    return s;
}

DialogView read_dialog(Widget dialog) {
    DialogView v;
    XmString title = nullptr, message = nullptr;
    XtVaGetValues(dialog, XmNdialogTitle, &title, nullptr);
    v.title = xm_text(title);
    XmStringFree(title);
    bool selection = XmIsSelectionBox(dialog);
    if (selection) {
        XtVaGetValues(dialog, XmNselectionLabelString, &message, nullptr);
        AddButton(v.managedButtons, XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON), "OK");
        AddButton(v.managedButtons, XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON), "Apply");
        AddButton(v.managedButtons, XmSelectionBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON),
                  "Cancel");
        Widget help = XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON);
        AddButton(v.managedButtons, help, "Help");
        XmString label = nullptr;
        XtVaGetValues(help, XmNlabelString, &label, nullptr);
        v.helpLabel = xm_text(label);
        XmStringFree(label);
    } else {
        XtVaGetValues(dialog, XmNmessageString, &message, nullptr);
        AddButton(v.managedButtons, XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON), "OK");
        AddButton(v.managedButtons, XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON), "Cancel");
        AddButton(v.managedButtons, XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), "Help");
    }
    v.message = xm_text(message);
    XmStringFree(message);
    return v;
}

void press(Widget button) {
    XmPushButtonCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    XtCallCallbacks(button, XmNactivateCallback, &cbs);
}

Widget find_managed(const char* name) {
    Widget parent = VDX_GetDialogParent();
    if (!parent) return nullptr;
    std::string path = std::string("*") + name;
    Widget w = XtNameToWidget(parent, path.c_str());
    return w && XtIsManaged(w) ? w : nullptr;
}

DialogDriver::DialogDriver() {
    gHostHooks = vdxhost::hooks();
    vdxhost::Hooks h = gHostHooks;
    h.suspended = Suspended;
    vdxhost::set_hooks(h);
    gDriver = this;
}

DialogDriver::~DialogDriver() {
    gDriver = nullptr;
    vdxhost::set_hooks(gHostHooks);
    EXPECT_TRUE(queue_.empty()) << queue_.size() << " dialog(s) expected never came up";
}

void DialogDriver::expect(const std::string& name, Action action) {
    if (action) queue_.push_back({name, std::move(action)});
    Arm();
}

void DialogDriver::Arm() {
    if (armed_ || queue_.empty() || !testhost::app_context()) return;
    armed_ = true;
    XtAppAddTimeOut(testhost::app_context(), kPollMs, reinterpret_cast<XtTimerCallbackProc>(Tick),
                    this);
}

void DialogDriver::Tick(void* self, unsigned long*) {
    auto* d = static_cast<DialogDriver*>(self);
    d->armed_ = false;
    if (d->queue_.empty()) return;
    Step& step = d->queue_.front();
    if (Widget dialog = find_managed(step.name.c_str())) {
        if (step.action(dialog)) d->queue_.pop_front();
    }
    d->Arm();
}

} // namespace plugintest
