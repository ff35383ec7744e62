// The musical names of RAD's note numbers. With the chip's pitch f = 49,716 Hz * F * 2^block /
// 2^20, block 4 gives: note 1 (F 363) 275 Hz = C#4, note 9 (F 577) 438 Hz = A4, note 12 (F 686)
// 520 Hz = C5. So notes 1..11 are C#..B of the block's octave and note 12 is the next C.
#include <array>
#include <string>

#include "formats/radtext/modtext.h"

namespace formats::radtext {

namespace {
// Semitones above C for each name, and the RAD note of each semitone above C (C itself is note 12
// of the octave below).
constexpr std::array<const char*, 12> kNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                "F#", "G-", "G#", "A-", "A#", "B-"};
}  // namespace

bool ParseNoteName(std::string_view name, uint8_t& note, uint8_t& octave) {
  if (name.size() != 3 || name[2] < '0' || name[2] > '8') return false;
  std::string head(name.substr(0, 2));
  if (head.size() == 2 && head[0] >= 'a' && head[0] <= 'g')
    head[0] = static_cast<char>(head[0] - 32);
  if (head[1] == 'b') return false;  // flats are not part of the notation
  int semitone = -1;
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (head == kNames[i]) semitone = static_cast<int>(i);
  }
  if (semitone < 0) return false;
  const int written_octave = name[2] - '0';
  if (semitone == 0) {
    if (written_octave == 0) return false;
    note = 12;
    octave = static_cast<uint8_t>(written_octave - 1);
    return true;
  }
  if (written_octave > 7) return false;
  note = static_cast<uint8_t>(semitone);
  octave = static_cast<uint8_t>(written_octave);
  return true;
}

std::string NoteName(uint8_t note, uint8_t octave) {
  if (note == 0) return "...";
  if (note == 15) return "---";
  if (note == 12) return std::string("C-") + static_cast<char>('0' + octave + 1);
  if (note > 12) return "???";
  return std::string(kNames[note]) + static_cast<char>('0' + octave);
}

}  // namespace formats::radtext
