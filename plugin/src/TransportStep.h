// Single-frame steps: shuttle slowly until the frame changes (or about 2.1 s
// pass); the caller then sends still.
#pragma once

#include "Sony422.h"

// 0, or the failing link result.
int StepForward(VtrContext* ctx);
int StepReverse(VtrContext* ctx);
