// The live player's screen as text: what is playing, where the sequencer stands, and a row per
// channel. A pure function of a status snapshot, so it can be drawn from any thread.
#pragma once

#include <string>

#include "host/player/player_status.h"

namespace apps::play {

// What the players publish (host/player/player_status.h) is what this screen shows.
using host::player::ChannelRow;
using host::player::ChipRow;
using host::player::ChipScreen;
using host::player::LiveStatus;
using host::player::StatusBoard;

std::string FormatLiveScreen(const LiveStatus& status);
// The part of it for a chip log, from the clock line on.
std::string FormatChipLogScreen(const LiveStatus& status);

// "C#4", "---" for a key off, "..." for no note.
std::string NoteText(uint8_t note, uint8_t octave);

}  // namespace apps::play
