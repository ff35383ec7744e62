// retrace-play's offline path for modules: render to a WAV file and/or a VGM chip log.
#pragma once

#include <ostream>
#include <vector>

#include "apps/play/options.h"

namespace apps::play {

// Returns the exit code: 0 done, 1 the module was refused or an output could not be written.
// Messages (one line each) and a summary go to `err`.
int RenderModuleToFiles(const PlayOptions& options, const std::vector<uint8_t>& module,
                        std::ostream& err);

}  // namespace apps::play
