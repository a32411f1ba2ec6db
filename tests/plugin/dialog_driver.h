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

// What a dialog shows: title, message or selection label, text field, buttons.
struct DialogView {
    std::string title;
    std::string message;
    std::vector<std::string> managedButtons; // "OK", "Cancel", "Help", "Apply" as managed
    std::string helpLabel;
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

    // Queues the handling of the next dialog of that widget name.
    void expect(const std::string& name, Action action);
    // Dialogs still expected.
    std::size_t pending() const { return queue_.size(); }

  private:
    struct Step {
        std::string name;
        Action action;
    };
    static void Tick(void* self, unsigned long* id);
    void Arm();

    std::deque<Step> queue_;
    bool armed_ = false;
};

// The widget of that name under the dialog parent (popups included), managed,
// or null.
Widget find_managed(const char* name);

} // namespace plugintest
