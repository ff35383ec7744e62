// What a file to play is, told from its first bytes rather than its name.
#pragma once

#include <string>

#include "apps/play/options.h"

namespace apps::play {

// The most any input may be: a chip log's bound (modules are refused past 16 MiB).
inline constexpr size_t kMaxInputBytes = 64u << 20;

// For standard input ("-"), a pipe or a device: reads it once into options.input_bytes, within
// kMaxInputBytes. A regular file is left to be read where it is used.
bool ReadInputOnce(PlayOptions& options, problem::Problem& problem);

// "RAD " starts a module, "Vgm " a chip log, gzip's mark (1F 8B) a compressed chip log. On
// failure (the file cannot be read, or it is none of these) returns false with the file's problem.
bool DetectInputKind(const PlayOptions& options, InputKind& kind, problem::Problem& problem);

}  // namespace apps::play
