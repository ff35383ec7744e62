// Input files read whole, with a stated bound: a file from outside, a pipe or a device that never
// ends costs at most the bound in memory and is then refused. "-" is standard input; a pipe is
// read once, so what was read is what is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The path as messages show it: "standard input" for "-".
std::string InputName(const std::string& path);

// Reads `path` into `bytes`. More than `limit_bytes` is refused: "FILE: more than 4 MiB, too
// large for WHAT". Other failures: "FILE: the system's reason" (a directory too).
bool ReadInputFile(const std::string& path, size_t limit_bytes, const char* what,
                   std::vector<uint8_t>& bytes, std::string& error);

// "4 MiB", "512 KiB", "100 bytes".
std::string SizeInWords(uint64_t bytes);

}  // namespace host
