// The clock and the scheduler sleep the plug-in's waits are made of.
#include "PluginInternal.h"
#include "X-Tarnwick.h"

#include <cerrno>
#include <ctime>

int64_t UstNow() {
    unsigned long long ust = 0;
    dmGetUST(&ust);
    return static_cast<int64_t>(ust);
}

void sginap(long units) {
    if (units <= 0) return;
    timespec left{units / 100, (units % 100) * 10'000'000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
