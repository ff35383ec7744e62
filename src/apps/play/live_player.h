// retrace-play's live path: the sound card through the window's sound path, the virtual PC on the
// real-time clock, and the terminal display and keys (when there is a terminal).
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "apps/play/options.h"

namespace apps::play {

// Each returns the exit code: 0 after q, Escape or Ctrl+C (or a chip log's end), 1 when the file
// or the sound device could not be used.
int PlayModuleLive(const PlayOptions& options, const std::vector<uint8_t>& module,
                   std::ostream& err);
int PlayVgmLive(const PlayOptions& options, std::ostream& err);

// In a list: where the listener went from the file played last, the next file also when it ended
// by itself; q, Escape and Ctrl+C end the list.
enum class ListStep { kNext, kPrevious, kEnd };
ListStep TakeListStep();

}  // namespace apps::play
