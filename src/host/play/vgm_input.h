// retrace-play's VGM path: load a YM3812 chip log, render it on the emulated chip, write a WAV.
#pragma once

#include <ostream>

#include "host/play/options.h"

namespace host::play {

// Returns the exit code: 0 done, 1 the file could not be read, rendered or written. Messages
// (one line each) and a summary go to `err`.
int RenderVgmToWav(const PlayOptions& options, std::ostream& err);

}  // namespace host::play
