/*
 * Turns one status snapshot into the whole screen as a string. FormatLiveScreen writes the title
 * and description, then either a module's channel table or, through FormatChipLogScreen, the view
 * for the chips of a log. The chip views are built as lists of rows, one list for each chip or
 * bank, and SideBySide joins two lists into lines. The widths it is given repeat the row formats
 * by hand, so a format and its width have to change together.
 */
#include "apps/play/live_display.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace apps::play {

namespace {

constexpr int kMeterWidth = 24;
constexpr uint8_t kKeyOffNote = 15;

// Cuts to hundredths rather than rounding: 75.5 s is 7550, shown as "01:15.50". Minutes do not
// roll over into hours, so 3600 s is "60:00.00".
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
  // Tested ahead of the range check, which would show a key off as "...".
  if (note == kKeyOffNote) return "---";
  if (note < 1 || note > 12) return "...";
  // Note 12 in octave 4 is therefore "C-5", while note 1 is "C#4".
  const int shown_octave = octave + (note == 12 ? 1 : 0);
  return kNames[note - 1] + std::to_string(shown_octave);
}

std::string FormatLiveScreen(const LiveStatus& s) {
  std::string out = "retrace-play  " + s.file_name + "\n";
  // An empty description still takes its line, so the rows below keep their place.
  out += s.description.empty() ? "\n" : "  " + s.description + "\n";
  const int volume_percent = static_cast<int>(s.volume * 100 + 0.5);
  const char* state = s.paused ? "  PAUSED" : (s.sound ? "" : "  (no sound device)");
  if (!s.is_module) return out + FormatChipLogScreen(s);
  char line[160];
  const host::player::PlayerPosition& p = s.position;
  // The clock first: a narrow terminal cuts the line from the right.
  std::snprintf(line, sizeof line,
                "%s  order %3u/%-3u  pattern %2d  line %2u  speed %2u   volume %d%%%s\n",
                Clock(s.elapsed_s).c_str(), p.order_position, p.order_length, p.pattern, p.line,
                p.speed, volume_percent, state);
  out += line;
  out += "\n ch  note ins fx par  level\n";
  for (int c = 0; c < opl2::kChannelCount; ++c) {
    const ChannelRow& row = s.channels[static_cast<size_t>(c)];
    const host::player::ChannelEvent& e = row.last;
    std::string instrument = "..", effect = ".", parameter = "..";
    if (e.present && e.instrument != 0) {
      std::snprintf(line, sizeof line, "%02u", e.instrument);
      instrument = line;
    }
    // The parameter is shown only beside an effect; with effect 0 it stays "..", whatever its
    // value.
    if (e.present && e.effect != 0) {
      std::snprintf(line, sizeof line, "%X", e.effect);
      effect = line;
      std::snprintf(line, sizeof line, "%02u", e.parameter);
      parameter = line;
    }
    // The clamp keeps this within 0 to 24. Without it a level above 1 would make the count of dots
    // negative, which std::string takes as a huge length. A level of 0.5 gives 12.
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

namespace {

std::string Meter(double level, int width) {
  const int filled = static_cast<int>(std::clamp(level, 0.0, 1.0) * width + 0.5);
  return std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(width - filled), '.');
}

// One OPL2's nine channels, numbered from 0, as the single chip's view shows them.
std::vector<std::string> Opl2Column(const LiveStatus& s, int first) {
  std::vector<std::string> rows;
  char line[96];
  for (int c = 0; c < opl2::kChannelCount; ++c) {
    // The label restarts at 0 for the second chip: with first at 9, row 2 shows chip[11].
    const ChipRow& row = s.chip[static_cast<size_t>(first + c)];
    std::snprintf(line, sizeof line, "  %d  %-3s %c %s", c, row.note.c_str(),
                  row.key_on ? '*' : ' ', Meter(row.level, kMeterWidth).c_str());
    rows.push_back(line);
  }
  return rows;
}

// An OPL3 bank's channels: a four-operator pair is one row ("0+3"), with its connection.
constexpr int kOpl3MeterWidth = 12;
std::vector<std::string> Opl3Column(const LiveStatus& s, int first) {
  std::vector<std::string> rows;
  char line[96];
  for (int c = first; c < first + opl2::kChannelCount; ++c) {
    const ChipRow& row = s.chip[static_cast<size_t>(c)];
    // The second half of a pair has no row, so a column can be shorter than nine lines.
    if (row.in_pair) continue;
    // A connection text marks the first half of a pair, whose partner is three channels on: 9
    // becomes "9+12".
    const std::string label =
        std::to_string(c) + (row.connection.empty() ? "" : "+" + std::to_string(c + 3));
    std::snprintf(line, sizeof line, " %-5s %-3s %c %-2s %s %s", label.c_str(), row.note.c_str(),
                  row.key_on ? '*' : ' ', row.pan.c_str(),
                  Meter(row.level, kOpl3MeterWidth).c_str(), row.connection.c_str());
    rows.push_back(line);
  }
  return rows;
}

// Longer text is left whole, not cut, and then pushes the right column out of line.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Two columns side by side, each line without trailing blanks.
std::string SideBySide(const std::vector<std::string>& left, const std::vector<std::string>& right,
                       size_t left_width) {
  std::string out;
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    std::string line = Padded(i < left.size() ? left[i] : "", left_width) + "    " +
                       (i < right.size() ? right[i] : "");
    // On a line of blanks the search returns npos, and adding 1 wraps it to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string FormatChipLogScreen(const LiveStatus& s) {
  char line[160];
  const int volume_percent = static_cast<int>(s.volume * 100 + 0.5);
  const char* state = s.paused ? "  PAUSED" : (s.sound ? "" : "  (no sound device)");
  std::snprintf(line, sizeof line, "%s / %s   volume %d%%%s", Clock(s.elapsed_s).c_str(),
                Clock(s.total_s).c_str(), volume_percent, state);
  // Left without a newline, so that the two-column views can add their drums to the clock line.
  std::string out = line;
  switch (s.chip_screen) {
    case ChipScreen::kOpl2:
      out += s.drums.empty() ? "\n\n ch  note  level\n"
                             : "\n\n ch  note  level   drums " + s.drums + "\n";
      for (const std::string& row : Opl2Column(s, 0)) out += row + "\n";
      break;
    case ChipScreen::kDualOpl2: {
      // Each chip's drums by its side: the columns have no room for them.
      if (!s.drums.empty() || !s.drums_right.empty()) out += "   drums";
      if (!s.drums.empty()) out += " left " + s.drums;
      if (!s.drums_right.empty()) out += " right " + s.drums_right;
      // The length of an Opl2Column row, 35: indent and digit, gap, note, key mark with its
      // blanks, meter.
      const size_t width = 3 + 2 + 3 + 3 + kMeterWidth;
      out += "\n\n" + SideBySide({" ch  note  level   chip 1 (left)"},
                                 {" ch  note  level   chip 2 (right)"}, width);
      out += SideBySide(Opl2Column(s, 0), Opl2Column(s, opl2::kChannelCount), width);
      break;
    }
    case ChipScreen::kOpl3: {
      if (!s.drums.empty()) out += "   drums " + s.drums;
      // The parts of an Opl3Column row in order, 36 in all, the last 7 being room for the
      // connection text.
      const size_t width = 1 + 6 + 4 + 2 + 3 + kOpl3MeterWidth + 1 + 7;
      // Padding to 29 puts the bank's name above the connection texts.
      const std::string heading = Padded(" ch    note  pan level", width - 7);
      out += "\n\n" + SideBySide({heading + "bank 0"}, {heading + "bank 1"}, width);
      out += SideBySide(Opl3Column(s, 0), Opl3Column(s, opl2::kChannelCount), width);
      break;
    }
  }
  // The 10 s here is plain text and has to follow kSeekSeconds in live_sources.cpp.
  out += "\nspace pause   left/right seek 10 s   +/- volume   ";
  out += s.in_list ? "p/n file   q quit\n" : "q quit\n";
  return out;
}

}  // namespace apps::play
