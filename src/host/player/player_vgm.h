// The chip log of a player's render (player.h), streamed to a VGM file as the render goes: every
// chip write, a GD3 tag, and, for a module rendered in whole passes, the loop point where the
// order list starts over, so that players which loop the file loop it as the tune does. A chip
// log's render made into one is a conversion: the same writes at the same VGM times.
#pragma once

#include <map>
#include <string>

#include "formats/chiplog/vgm_writer.h"
#include "host/player/module_render.h"

namespace host::player {

// The tag's title: the module's description with its blanks run together, or (a module without
// one) its file's name.
std::string ChipLogTitle(const std::string& description, const std::string& file_name);

class PlayerVgm {
 public:
  // `seconds`: the render's length when it is not a number of passes (then there is no loop).
  bool Open(const std::string& path, double seconds, problem::Problem& problem);
  // An OPL3's log: the YMF262's clock and its two banks' commands.
  void SetOpl3() { writer_.SetOpl3(); }
  // `chip` 1: a dual log's second chip; `reg` 0x100 and up: an OPL3's bank 1.
  void OnWrite(pc::TimeNs time_ns, uint16_t reg, uint8_t value, uint8_t chip = 0);
  void OnWrite(const TickedWrite& write) { OnWrite(write.time_ns, write.reg, write.value); }
  void OnLine(const LineAhead& line);
  bool Finish(pc::TimeNs duration_ns, const formats::chiplog::Gd3Tag& tag,
              problem::Problem& problem);
  // A module's: the tag names it (ChipLogTitle).
  bool Finish(pc::TimeNs duration_ns, const std::string& description, const std::string& file_name,
              problem::Problem& problem);

 private:
  formats::chiplog::VgmWriter writer_;
  bool whole_passes_ = true;
  pc::TimeNs end_ns_ = 0;  // when not whole passes
  pc::TimeNs last_write_ns_ = 0;
  bool loop_found_ = false;
  // Where each (order entry, line) was first played, until the order list starts over: one of
  // them is where the loop goes back to.
  std::map<uint32_t, formats::chiplog::VgmWriter::Mark> first_played_;
};

}  // namespace host::player
