// The main sequence: start-up, the page loop and shut-down. It owns the two off-screen frames and
// the Escape flag that the row sweep sets.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

extern FarPtr BackgroundBuffer;  // the picture on black; filled once, then only read
extern FarPtr PageBuffer;        // the background with the current page's text over it
extern uint8_t CurrentPage;      // 1..3
extern uint16_t EscapeFlag;      // set to 1 by SweepRows when it sees Escape

// The program's entry point.
void RetraceMain();
