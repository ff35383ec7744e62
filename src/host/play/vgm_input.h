// retrace-play's VGM path: a YM3812 chip log streamed from its file, rendered on the emulated chip
// into a WAV file as it is read, so neither a long log nor a bomb holds more than small buffers.
#pragma once

#include <ostream>

#include "host/play/options.h"

namespace host::play {

// Returns the exit code: 0 done, 1 the file could not be read, rendered or written, or memory ran
// out. Messages (one line each) and a summary go to `err`.
int RenderVgmToWav(const PlayOptions& options, std::ostream& err);

}  // namespace host::play
