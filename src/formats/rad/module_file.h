// Reading a module file from outside: the whole file into memory, then the checker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formats::rad {

// A file larger than this cannot be a RAD 1.0 module worth reading (its offsets are 16-bit).
inline constexpr size_t kMaxModuleFileBytes = 16u << 20;

// Reads and checks `path`. On failure returns false with one line naming the file (and, for a
// malformed module, the byte offset and the problem).
bool LoadModuleFile(const std::string& path, std::vector<uint8_t>& module, std::string& error);
// The same for a module already read (from standard input or a pipe); `name` is the path.
bool CheckModuleBytes(const std::string& name, std::vector<uint8_t>& module, std::string& error);

}  // namespace formats::rad
