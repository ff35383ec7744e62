// Reading a module file from outside: the whole file into memory, then the checker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace formats::rad {

// A file larger than this cannot be a RAD 1.0 module worth reading (its offsets are 16-bit).
inline constexpr size_t kMaxModuleFileBytes = 16u << 20;

// Reads and checks `path`: its problem names the file (and, for a malformed module, the byte).
std::optional<problem::Problem> LoadModuleFile(const std::string& path,
                                               std::vector<uint8_t>& module);
// The same for a module already read (from standard input or a pipe); `name` is the path.
std::optional<problem::Problem> CheckModuleBytes(const std::string& name,
                                                 const std::vector<uint8_t>& module);

}  // namespace formats::rad
