// This test program runs without an X display whatever the environment says:
// the plug-in's alerts then go to standard error, where the tests read them.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool gNoDisplay = (unsetenv("DISPLAY"), true);
}
