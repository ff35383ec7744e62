// Input files read whole, with a stated bound: a file from outside, a pipe or a device that never
// ends costs at most the bound in memory and is then refused. "-" is standard input; a pipe is
// read once, so what was read is what is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace host::console {

// The path as messages show it: "standard input" for "-".
std::string InputName(const std::string& path);

// The file name alone, for messages and the display.
std::string BaseName(const std::string& path);

// Reads `path` into `bytes`, or says why not, in the file InputName(path): more than
// `limit_bytes` is kTooLarge, "more than 4 MiB, too large for WHAT"; the system's refusal (a
// directory too) is kUnreadable, its reason.
// With `check_head`, the first `head_bytes` (or all, if fewer) are shown to it as soon as they
// are read: it may refuse the input (returning its problem) before the rest is read, or lower the
// bound (and rename what it is for) once the head tells what the input is.
struct InputBound {
  size_t limit_bytes;
  const char* what;
};
using HeadCheck = std::function<std::optional<problem::Problem>(std::span<const uint8_t> head,
                                                                InputBound& bound)>;
std::optional<problem::Problem> ReadInputFile(const std::string& path, size_t limit_bytes,
                                              const char* what, std::vector<uint8_t>& bytes,
                                              size_t head_bytes = 0,
                                              const HeadCheck& check_head = {});

// "4 MiB", "512 KiB", "100 bytes".
std::string SizeInWords(uint64_t bytes);

}  // namespace host::console
