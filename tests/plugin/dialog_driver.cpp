#include <gtest/gtest.h> // before the X headers, whose macros it would trip on

#include "dialog_driver.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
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
        XtVaGetValues(dialog, XmNlistLabelString, &label, nullptr);
        v.listLabel = xm_text(label);
        XmStringFree(label);
        if (Widget list = XmSelectionBoxGetChild(dialog, XmDIALOG_LIST)) { // none in a prompt
            XmStringTable table = nullptr;
            int count = 0;
            XtVaGetValues(list, XmNitems, &table, XmNitemCount, &count, nullptr);
            for (int i = 0; i < count; ++i) v.items.push_back(xm_text(table[i]));
        }
        v.text = typed_text(dialog);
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
    // Motif's help handling reads the event behind the activation: give it a
    // release of the pointer button, a new one each time.
    static unsigned long serial = 1;
    XEvent event{};
    event.xbutton.type = ButtonRelease;
    event.xbutton.serial = serial++;
    // The buttons are gadgets: they have the display and window of their parent.
    event.xbutton.display = XtDisplayOfObject(button);
    event.xbutton.window = XtWindowOfObject(button);
    event.xbutton.time = serial;
    event.xbutton.button = Button1;
    XmPushButtonCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    cbs.event = &event;
    XtCallCallbacks(button, XmNactivateCallback, &cbs);
}

namespace {

// The dialogs (each a dialog shell's child) among the dialog parent's popups.
std::vector<Widget> popup_dialogs() {
    std::vector<Widget> out;
    Widget parent = VDX_GetDialogParent();
    if (!parent) return out;
    for (Cardinal i = 0; i < parent->core.num_popups; ++i) {
        Widget shell = parent->core.popup_list[i];
        if (shell->core.being_destroyed || !XtIsComposite(shell)) continue;
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(shell, XtNchildren, &children, XtNnumChildren, &count, nullptr);
        for (Cardinal c = 0; c < count; ++c) out.push_back(children[c]);
    }
    return out;
}

std::string title_of(Widget dialog) {
    XmString title = nullptr;
    XtVaGetValues(dialog, XmNdialogTitle, &title, nullptr);
    std::string s = xm_text(title);
    XmStringFree(title);
    return s;
}

} // namespace

Widget find_managed(const char* name, const std::string& title) {
    for (Widget w : popup_dialogs()) {
        if (std::string(XtName(w)) != name || !XtIsManaged(w)) continue;
        if (title.empty() || title_of(w) == title) return w;
    }
    return nullptr;
}

int count_dialogs(const char* name) {
    int n = 0;
    for (Widget w : popup_dialogs())
        if (std::string(XtName(w)) == name) ++n;
    return n;
}

std::vector<Widget> managed_dialogs(const char* name) {
    std::vector<Widget> out;
    for (Widget w : popup_dialogs())
        if (std::string(XtName(w)) == name && XtIsManaged(w)) out.push_back(w);
    return out;
}

void type_text(Widget dialog, const char* text) {
    XmTextSetString(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT), const_cast<char*>(text));
}

std::string typed_text(Widget dialog) {
    char* t = XmTextGetString(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

DialogDriver::DialogDriver() {
    gHostHooks = vdxhost::hooks();
    vdxhost::Hooks h = gHostHooks;
    h.suspended = Suspended;
    vdxhost::set_hooks(h);
    gDriver = this;
}

DialogDriver::~DialogDriver() {
    if (armed_) XtRemoveTimeOut(timer_); // would fire on a driver that is gone
    gDriver = nullptr;
    vdxhost::set_hooks(gHostHooks);
    EXPECT_TRUE(queue_.empty()) << queue_.size() << " dialog(s) expected never came up";
}

void DialogDriver::expect(const std::string& name, Action action, const std::string& title) {
    if (action) queue_.push_back({name, std::move(action), title});
    Arm();
}

void DialogDriver::answer(const std::string& name, const std::string& title, unsigned char which,
                          DialogView* seen) {
    expect(
        name,
        [which, seen](Widget dialog) {
            if (seen) *seen = read_dialog(dialog);
            bool selection = XmIsSelectionBox(dialog);
            press(selection ? XmSelectionBoxGetChild(dialog, which)
                            : XmMessageBoxGetChild(dialog, which));
            return true;
        },
        title);
}

void DialogDriver::Arm() {
    if (armed_ || (queue_.empty() && !alerts_) || !testhost::app_context()) return;
    armed_ = true;
    timer_ = XtAppAddTimeOut(testhost::app_context(), kPollMs,
                             reinterpret_cast<XtTimerCallbackProc>(Tick), this);
}

void DialogDriver::answer_alerts_with_ok(std::vector<std::string>* texts) {
    alerts_ = texts;
    Arm();
}

void DialogDriver::Tick(void* self, unsigned long*) {
    auto* d = static_cast<DialogDriver*>(self);
    d->armed_ = false;
    if (d->alerts_) {
        if (Widget alert = find_managed("messageDialog")) {
            d->alerts_->push_back(read_dialog(alert).message);
            d->Arm();
            press(XmMessageBoxGetChild(alert, XmDIALOG_OK_BUTTON));
            return;
        }
    }
    if (d->queue_.empty()) {
        d->Arm();
        return;
    }
    Widget dialog = find_managed(d->queue_.front().name.c_str(), d->queue_.front().title);
    if (!dialog) {
        d->Arm();
        return;
    }
    // Taken off the queue first: a button the action presses may open the next
    // dialog, whose own loop then needs the poll for the steps after this one.
    Step step = std::move(d->queue_.front());
    d->queue_.pop_front();
    d->Arm();
    if (!step.action(dialog)) {
        d->queue_.push_front(std::move(step));
        d->Arm();
    }
}

namespace {

constexpr unsigned long kFallbackMs = 3000;

void send_client_message(Widget shell, const char* type, long data0) {
    Display* d = XtDisplay(shell);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = XtWindow(shell);
    e.xclient.format = 32;
    e.xclient.message_type = XInternAtom(d, type, False);
    e.xclient.data.l[0] = data0;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, XtWindow(shell), False, NoEventMask, &e);
    XFlush(d);
}

bool still_exists(Widget dialog) {
    for (Widget w : popup_dialogs())
        if (w == dialog) return true;
    return false;
}

} // namespace

void WindowManagerClose::close(Widget dialog) {
    dialog_ = dialog;
    Widget shell = XtParent(dialog);
    send_client_message(shell, "WM_PROTOCOLS",
                        long(XInternAtom(XtDisplay(shell), "WM_DELETE_WINDOW", False)));
    timer_ = XtAppAddTimeOut(testhost::app_context(), kFallbackMs,
                             reinterpret_cast<XtTimerCallbackProc>(Fallback), this);
}

WindowManagerClose::~WindowManagerClose() {
    if (timer_) XtRemoveTimeOut(timer_);
}

void WindowManagerClose::Fallback(void* self, unsigned long*) {
    auto* c = static_cast<WindowManagerClose*>(self);
    c->timer_ = 0;
    // Gone (destroyed once its loop ended) or up again: nothing to rescue.
    if (!still_exists(c->dialog_) || XtIsManaged(c->dialog_)) return;
    c->rescued_ = true;
    bool selection = XmIsSelectionBox(c->dialog_);
    press(selection ? XmSelectionBoxGetChild(c->dialog_, c->fallback_)
                    : XmMessageBoxGetChild(c->dialog_, c->fallback_));
    // The loop waits for an event before it looks again.
    send_client_message(XtParent(c->dialog_), "TW_TEST_WAKE", 0);
}

} // namespace plugintest
