// Tracing, for any host: TW_TICKWELL_TRACE, read once when the plug-in is
// loaded. Unset or 0: no traces. 1: the plug-in's own (every diagnostic switch
// on). 2: those and the serial library's. All traces go to standard error.
#include "PluginInternal.h"
#include "X-Tarnwick.h"

#include <cstdlib>

int gSerialTrace = 0;

namespace {

__attribute__((constructor)) void ReadTraceSetting() {
    const char* value = std::getenv("TW_TICKWELL_TRACE");
    int level = value ? std::atoi(value) : 0;
    if (level <= 0) return;
    debug = debugStatus = debugStatusResponse = debugWrite = debugSerialErrorMessages =
        readit_verbose = debugStep = 1;
    if (level >= 2) gSerialTrace = 1;
}

} // namespace
