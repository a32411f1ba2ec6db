// A module that opens a receive port and closes it only from its unload handler,
// as a plug-in does whose host exits without releasing the device.
#include "tserialio.h"

namespace {
TSport gPort = nullptr;
}

extern "C" __attribute__((visibility("default"))) int open_port_left_open(const char* path) {
    TSconfig config = tsNewConfig();
    tsSetPortName(config, path);
    tsSetDirection(config, TS_DIRECTION_RECEIVE);
    tsSetQueueSize(config, 100);
    tsSetCflag(config, CS8);
    tsSetOspeed(config, 38400);
    TSstatus status = tsOpenPort(config, &gPort);
    tsFreeConfig(config);
    return status;
}

__attribute__((destructor)) static void close_port_on_unload() {
    if (gPort) tsClosePort(gPort);
}
