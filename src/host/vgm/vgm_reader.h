// Reads the YM3812 writes out of a VGM file (uncompressed bytes). Commands for other chips are
// stepped over by their lengths; waits are added up.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/vgm/chip_log.h"

namespace host::vgm {

// On failure returns false with a one-line message that names the byte offset, e.g.
// "byte 0x1234: command 0x5A runs past the end of the file".
bool ParseVgm(std::span<const uint8_t> file, ChipLog& log, std::string& error);

}  // namespace host::vgm
