// The gate between a module file from outside and the player. The player reads a module in place
// and is never told its length, so every structural fact it relies on is proved here first, with
// the file's length bounding every read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host::play {

struct ModuleProblem {
  size_t offset = 0;  // the byte where the problem shows, from the file's first byte
  std::string what;   // one line, without the file name or the offset
};

// The first problem found, walking the file from its start; none when the player can play it
// without reading outside it.
std::optional<ModuleProblem> CheckModule(std::span<const uint8_t> file);

// "NAME: byte OFFSET: WHAT" for standard error.
std::string DescribeProblem(const std::string& file_name, const ModuleProblem& problem);

// The description text of a module that passed CheckModule (empty when it has none).
std::string ModuleDescription(std::span<const uint8_t> file);

}  // namespace host::play
