#include "host/player/player_vgm.h"

#include <algorithm>

namespace host::player {

std::string ChipLogTitle(const std::string& description, const std::string& file_name) {
  std::string title;
  for (const char c : description) {
    if (c != ' ' && c != '\t') {
      title += c;
    } else if (!title.empty() && title.back() != ' ') {
      title += ' ';
    }
  }
  if (!title.empty() && title.back() == ' ') title.pop_back();
  return title.empty() ? file_name : title;
}

bool PlayerVgm::Open(const std::string& path, double seconds, problem::Problem& problem) {
  whole_passes_ = seconds <= 0;
  end_ns_ = static_cast<pc::TimeNs>(seconds * 1e9);
  return writer_.Open(path, problem);
}

void PlayerVgm::OnWrite(pc::TimeNs time_ns, uint16_t reg, uint8_t value, uint8_t chip) {
  // The chip takes a microsecond per write: the last ones of a render cut at a time can lie just
  // past its end.
  const pc::TimeNs at = whole_passes_ ? time_ns : std::min(time_ns, end_ns_);
  writer_.Add(at, reg, value, chip);
  last_write_ns_ = at;
}

void PlayerVgm::OnLine(const LineAhead& line) {
  if (!whole_passes_ || loop_found_) return;
  const uint32_t key = static_cast<uint32_t>(line.order_position) << 8 | line.line;
  if (line.starts_pass) {
    // The order list starts over here: the loop goes back to where this line was played first.
    const auto first = first_played_.find(key);
    if (first != first_played_.end()) writer_.SetLoop(first->second);
    loop_found_ = true;
    first_played_.clear();
    return;
  }
  if (!first_played_.contains(key)) first_played_[key] = writer_.MarkHere(line.time_ns);
}

bool PlayerVgm::Finish(pc::TimeNs duration_ns, const std::string& description,
                       const std::string& file_name, problem::Problem& problem) {
  formats::chiplog::Gd3Tag tag;
  tag.title = ChipLogTitle(description, file_name);
  tag.system = "IBM PC (OPL2)";
  tag.creator = "retrace-play";
  return Finish(duration_ns, tag, problem);
}

bool PlayerVgm::Finish(pc::TimeNs duration_ns, const formats::chiplog::Gd3Tag& tag,
                       problem::Problem& problem) {
  // A render stopped by a signal or a file's limit ends at a tick whose writes, a microsecond each,
  // can reach just past it.
  return writer_.Finish(std::max(duration_ns, last_write_ns_), tag, problem);
}

}  // namespace host::player
