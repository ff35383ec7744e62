#include "apps/play/live_display.h"

#include <algorithm>
#include <cstdio>

namespace host::play {

namespace {

constexpr int kMeterWidth = 24;
constexpr uint8_t kKeyOffNote = 15;

std::string Clock(double seconds) {
  const int total_cs = static_cast<int>(seconds * 100);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d.%02d", total_cs / 6000, total_cs / 100 % 60,
                total_cs % 100);
  return text;
}

}  // namespace

std::string NoteText(uint8_t note, uint8_t octave) {
  // Notes 1..11 are C# to B of the octave; 12 is the C above it.
  static const char* const kNames[12] = {"C#", "D-", "D#", "E-", "F-", "F#",
                                         "G-", "G#", "A-", "A#", "B-", "C-"};
  if (note == kKeyOffNote) return "---";
  if (note < 1 || note > 12) return "...";
  const int shown_octave = octave + (note == 12 ? 1 : 0);
  return kNames[note - 1] + std::to_string(shown_octave);
}

std::string FormatLiveScreen(const LiveStatus& s) {
  std::string out = "retrace-play  " + s.file_name + "\n";
  out += s.description.empty() ? "\n" : "  " + s.description + "\n";
  const int volume_percent = static_cast<int>(s.volume * 100 + 0.5);
  const char* state = s.paused ? "  PAUSED" : (s.sound ? "" : "  (no sound device)");
  if (!s.is_module) return out + FormatChipLogScreen(s);
  char line[160];
  const PlayerPosition& p = s.position;
  // The clock first: a narrow terminal cuts the line from the right.
  std::snprintf(line, sizeof line,
                "%s  order %3u/%-3u  pattern %2d  line %2u  speed %2u   volume %d%%%s\n",
                Clock(s.elapsed_s).c_str(), p.order_position, p.order_length, p.pattern, p.line,
                p.speed, volume_percent, state);
  out += line;
  out += "\n ch  note ins fx par  level\n";
  for (int c = 0; c < opl2::kChannelCount; ++c) {
    const ChannelRow& row = s.channels[static_cast<size_t>(c)];
    const ChannelEvent& e = row.last;
    std::string instrument = "..", effect = ".", parameter = "..";
    if (e.present && e.instrument != 0) {
      std::snprintf(line, sizeof line, "%02u", e.instrument);
      instrument = line;
    }
    if (e.present && e.effect != 0) {
      std::snprintf(line, sizeof line, "%X", e.effect);
      effect = line;
      std::snprintf(line, sizeof line, "%02u", e.parameter);
      parameter = line;
    }
    const int filled = static_cast<int>(std::clamp(row.level, 0.0, 1.0) * kMeterWidth + 0.5);
    std::snprintf(line, sizeof line, "  %d  %s  %s  %s  %s  %s%s\n", c,
                  e.present ? NoteText(e.note, e.octave).c_str() : "...", instrument.c_str(),
                  effect.c_str(), parameter.c_str(), std::string(filled, '#').c_str(),
                  std::string(kMeterWidth - filled, '.').c_str());
    out += line;
  }
  out += "\nspace pause   left/right order   +/- volume   ";
  out += s.in_list ? "p/n file   q quit\n" : "q quit\n";
  return out;
}

std::string FormatChipLogScreen(const LiveStatus& s) {
  char line[160];
  const int volume_percent = static_cast<int>(s.volume * 100 + 0.5);
  const char* state = s.paused ? "  PAUSED" : (s.sound ? "" : "  (no sound device)");
  std::snprintf(line, sizeof line, "%s / %s   volume %d%%%s\n", Clock(s.elapsed_s).c_str(),
                Clock(s.total_s).c_str(), volume_percent, state);
  std::string out = line;
  out += s.drums.empty() ? "\n ch  note  level\n" : "\n ch  note  level   drums " + s.drums + "\n";
  for (int c = 0; c < opl2::kChannelCount; ++c) {
    const ChipRow& row = s.chip[static_cast<size_t>(c)];
    const int filled = static_cast<int>(std::clamp(row.level, 0.0, 1.0) * kMeterWidth + 0.5);
    std::snprintf(line, sizeof line, "  %d  %-3s %c %s%s\n", c, row.note.c_str(),
                  row.key_on ? '*' : ' ', std::string(filled, '#').c_str(),
                  std::string(kMeterWidth - filled, '.').c_str());
    out += line;
  }
  out += "\nspace pause   left/right seek 10 s   +/- volume   ";
  out += s.in_list ? "p/n file   q quit\n" : "q quit\n";
  return out;
}

}  // namespace host::play
