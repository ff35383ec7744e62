// What a file to play is, told from its first bytes rather than its name.
#pragma once

#include <string>

#include "host/play/options.h"

namespace host::play {

// "RAD " starts a module, "Vgm " a chip log, gzip's mark (1F 8B) a compressed chip log. On
// failure (the file cannot be read, or it is none of these) returns false with one line naming
// the file.
bool DetectInputKind(const std::string& path, InputKind& kind, std::string& error);

}  // namespace host::play
