// Loads a chip log from a .vgm file or its gzip-compressed form (.vgz), told apart by content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/vgm/chip_log.h"

namespace host::vgm {

// Reads the whole file and inflates it if it starts with the gzip mark. Messages start with the
// path: "song.vgz: byte 0x1F: the gzip data is damaged (...)".
bool ReadVgmBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// ReadVgmBytes, then ParseVgm; messages start with the path.
bool LoadVgmFile(const std::string& path, ChipLog& log, std::string& error);

}  // namespace host::vgm
