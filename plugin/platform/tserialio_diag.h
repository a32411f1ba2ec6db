// Measurement hooks of the serial library, for benchmarks and tests: how late the
// transmit port wrote its bytes, and how many calls are inside a port. Not part of
// the library's regular interface.
#ifndef TW_PLATFORM_TSERIALIO_DIAG_H
#define TW_PLATFORM_TSERIALIO_DIAG_H

#include "tserialio.h"

#ifdef __cplusplus
extern "C" {
#endif

// Takes up to max of the oldest recorded departures of a transmit port (the last
// 4096 are kept): for each byte, the UST just before its write minus its stamp,
// in nanoseconds. Returns how many were stored, or -1 for a bad argument.
int tsDiagDepartures(TSport port, long long* lateNs, int max);

// How many tsRead or tsWrite calls are inside the port (waiting, most likely);
// -1 for a null port.
int tsDiagCallsInProgress(TSport port);

#ifdef __cplusplus
}
#endif

#endif
