// Drives the plug-in's modal dialogs from inside their own event loops, as a
// user would: once a dialog is up, an action reads it and presses its buttons.
// Works on the test host's display; tests that need it skip without one.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "VendaloXAPI.h"

namespace plugintest {

// A compound string as text, separators as "\n".
std::string xm_text(void* xmString);

// What a dialog shows: title, message (or a selection dialog's selection
// label), and for a selection dialog its list, text field and help label.
struct DialogView {
    std::string title;
    std::string message;
    std::vector<std::string> managedButtons; // "OK", "Cancel", "Help", "Apply" as managed
    std::string helpLabel;
    std::string listLabel;
    std::vector<std::string> items;
    std::string text;
};

DialogView read_dialog(Widget dialog);

// Presses a dialog button through its activate callback, as a click does.
void press(Widget button);

class DialogDriver {
  public:
    // Called on every poll while the dialog named in `expect` is up, until it
    // returns true (it has pressed the button that takes the dialog down).
    using Action = std::function<bool(Widget dialog)>;

    DialogDriver();
    ~DialogDriver(); // restores the host's hooks
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Queues the handling of the next dialog of that widget name (and title,
    // when one is given: two dialogs may share a name).
    void expect(const std::string& name, Action action, const std::string& title = "");
    // Queues reading the next such dialog into *seen (when given) and pressing
    // one of its buttons (XmDIALOG_OK_BUTTON, ...).
    void answer(const std::string& name, const std::string& title, unsigned char which,
                DialogView* seen = nullptr);
    // From now on, every alert that comes up is answered with OK and its text
    // kept in *texts: for alerts a loaded machine may raise (a deck's reply held
    // back), which would otherwise wait for an answer forever. Not for tests that
    // queue their alerts.
    void answer_alerts_with_ok(std::vector<std::string>* texts);
    // Dialogs still expected.
    std::size_t pending() const { return queue_.size(); }

  private:
    struct Step {
        std::string name;
        Action action;
        std::string title;
    };
    static void Tick(void* self, unsigned long* id);
    void Arm();

    std::deque<Step> queue_;
    bool armed_ = false;
    unsigned long timer_ = 0;
    std::vector<std::string>* alerts_ = nullptr;
};

// Closes a dialog as a window manager's close button does (WM_DELETE_WINDOW to
// its shell). Should the dialog's loop go on regardless, a fallback button of
// the dialog is pressed a few seconds later, so that the test fails instead of
// hanging.
class WindowManagerClose {
  public:
    explicit WindowManagerClose(unsigned char fallback) : fallback_(fallback) {}
    ~WindowManagerClose(); // drops the fallback if it is still pending
    WindowManagerClose(const WindowManagerClose&) = delete;
    WindowManagerClose& operator=(const WindowManagerClose&) = delete;

    void close(Widget dialog);
    // The dialog had gone down but its loop went on until the fallback.
    bool rescued() const { return rescued_; }

  private:
    static void Fallback(void* self, unsigned long* id);

    unsigned char fallback_;
    Widget dialog_ = nullptr;
    unsigned long timer_ = 0;
    bool rescued_ = false;
};

// The managed dialog of that name (and title, when one is given) among the
// dialog parent's popups, or null.
Widget find_managed(const char* name, const std::string& title = "");

// Dialogs of that name among the dialog parent's popups, managed or not.
int count_dialogs(const char* name);

// The managed dialogs of that name, in the order they were created.
std::vector<Widget> managed_dialogs(const char* name);

// Sets a selection dialog's text field, as typing does, and reads it.
void type_text(Widget dialog, const char* text);
std::string typed_text(Widget dialog);

} // namespace plugintest
