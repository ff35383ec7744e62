// retrace-play's offline path, the same for every kind of input: the player's render into a WAV
// file and/or a VGM chip log, a progress bar, Ctrl+C as the render's end, and the summary.
#pragma once

#include <ostream>

#include "apps/play/options.h"
#include "host/player/player.h"

namespace apps::play {

// Returns the exit code: 0 done, 1 the render could not be made, did not fit or an output could
// not be written, 128 + the signal when one ended it. Messages (one line each) and a summary go to
// `err`.
int RenderToFiles(host::player::Player& player, const PlayOptions& options, std::ostream& err);

}  // namespace apps::play
