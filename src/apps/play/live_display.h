// The live player's screen as text: what is playing, where the sequencer stands, and a row per
// channel. A pure function of a status snapshot, so it can be drawn from any thread.
#pragma once

#include <array>
#include <string>

#include "host/player/player_access.h"

namespace apps::play {

struct ChannelRow {
  host::player::ChannelEvent last;  // the last record played on the channel
  double level = 0;                 // 0..1, for the meter
};

// A chip log's channel, from its registers: the note, whether it is keyed on, the meter; on an
// OPL3 its pan and, for a four-operator voice, its connection.
struct ChipRow {
  std::string note = "...";
  bool key_on = false;
  double level = 0;        // 0..1
  std::string pan = "LR";  // OPL3: "L", "R", "LR" or "--"
  std::string connection;  // the first channel of a four-operator pair: "1>2>3>4" and so on
  bool in_pair = false;    // the second channel of one: shown with its first
};

// Which channels a chip log's screen shows.
enum class ChipScreen {
  kOpl2,      // channels 0-8
  kDualOpl2,  // the first chip's 0-8 on the left, the second's (as 9-17) on the right
  kOpl3,      // banks 0 and 1 side by side, a four-operator pair as one row
};

struct LiveStatus {
  std::string file_name;
  std::string description;
  bool is_module = true;  // false: a chip log, with no sequencer to show
  bool in_list = false;   // one file of several: the keys for the others are shown
  host::player::PlayerPosition position;
  std::array<ChannelRow, opl2::kChannelCount> channels{};
  double elapsed_s = 0;
  double total_s = 0;  // chip logs only
  ChipScreen chip_screen = ChipScreen::kOpl2;
  std::array<ChipRow, 2 * opl2::kChannelCount> chip{};  // chip logs only
  std::string drums;        // chip logs in rhythm mode: the drums sounding
  std::string drums_right;  // the same for a dual log's second chip
  double volume = 1;        // the output gain, 1 = as rendered
  bool paused = false;
  bool sound = true;  // false: no sound device
};

std::string FormatLiveScreen(const LiveStatus& status);
// The part of it for a chip log, from the clock line on.
std::string FormatChipLogScreen(const LiveStatus& status);

// "C#4", "---" for a key off, "..." for no note.
std::string NoteText(uint8_t note, uint8_t octave);

}  // namespace apps::play
