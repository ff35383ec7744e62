// retrace-play's live path: the sound card through the window's sound path, the virtual PC on the
// real-time clock, and the terminal display and keys (when there is a terminal).
#pragma once

#include <ostream>

#include "apps/play/options.h"
#include "host/player/player.h"

namespace apps::play {

// Plays on the live engine with the terminal's screen and keys, whatever the player. Returns the
// exit code: 0 after q, Escape or Ctrl+C (or a chip log's end), 1 when the sound device could not
// be used.
int PlayLive(host::player::Player& player, const PlayOptions& options, std::ostream& err);

// In a list: where the listener went from the file played last, the next file also when it ended
// by itself; q, Escape and Ctrl+C end the list.
enum class ListStep { kNext, kPrevious, kEnd };
ListStep TakeListStep();

}  // namespace apps::play
