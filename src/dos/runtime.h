// The run-time's own services for the rest of this backend.
#pragma once

#include <stdint.h>

// Ends the program with a run-time error reported at CS:IP `location`.
[[noreturn]] void RunError(uint8_t code, uint16_t location_offset);

// The call that led to `return_address`: the call instruction in front of it.
uint16_t CallSite(const void* return_address);
