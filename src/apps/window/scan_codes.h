// Host keys as the PC keyboard sends them: scan code set 1, the set the keyboard controller hands
// to port 0x60 on an AT with translation on.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <vector>

namespace apps::window {

// The bytes one key event sends: the make code for a press or an automatic repeat, the make code
// with bit 7 set for a release; keys of the extended block come after a 0xE0 prefix. Empty for
// keys a PC keyboard does not have.
std::vector<uint8_t> Set1Bytes(SDL_Scancode key, bool release);

}  // namespace apps::window
