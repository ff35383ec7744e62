// Chip logs from .vgm files or their gzip-compressed form (.vgz), told apart by content. Both the
// file and what it inflates to are bounded by kMaxChipLogBytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/chip_log.h"

namespace formats::chiplog {

// The file's bytes as a stream, inflated on the way if it starts with gzip's mark; null with
// `problem` set if it cannot be opened. Problems of the open and of the stream leave out the path:
// "byte 31: the gzip data is damaged (...)".
std::unique_ptr<ByteSource> OpenVgmFile(const std::string& path,
                                        std::optional<problem::Problem>& problem);

// The same for bytes already in memory (they must outlive the source).
std::unique_ptr<ByteSource> OpenVgmBytes(std::span<const uint8_t> bytes);

// The whole log read into memory; the problem names the path.
std::optional<problem::Problem> LoadVgmFile(const std::string& path, ChipLog& log);

}  // namespace formats::chiplog
