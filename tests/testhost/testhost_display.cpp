// The test host's view of the X side: the host's dialog parent, opened on
// $DISPLAY the first time anyone asks for it.
#include "testhost.h"
#include "vdx_host.h"

namespace testhost {

bool has_display() {
    return vdxhost::dialog_parent() != nullptr;
}

Display* display() {
    return vdxhost::dialog_display();
}

XtAppContext app_context() {
    return vdxhost::dialog_app_context();
}

} // namespace testhost
