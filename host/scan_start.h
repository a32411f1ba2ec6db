// Where a scan begins when no timecode is given: the head of the tape.
#ifndef HOST_SCAN_START_H
#define HOST_SCAN_START_H

#include "session.h"

namespace vdxhost {

// Rewinds until the deck stops at the head of the tape. The exit status: 0 there;
// 1 when the deck stopped answering or did not get there in five minutes (it is
// told to stop); 130 after Ctrl-C, the deck told to stop.
int rewind_to_head(Session& s);

} // namespace vdxhost

#endif
