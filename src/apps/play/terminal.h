// The live player's terminal: raw key input without echo, the cursor hidden while the display
// runs, and everything put back however the player ends.
#pragma once

#include <string_view>
#include <vector>

namespace host::play {

enum class Key { kPause, kPrevious, kNext, kLouder, kSofter, kQuit };

// Keys in a run of bytes read from the terminal: space, arrow left/right (ESC [ D / ESC [ C, or
// ESC O D / ESC O C), + (or =, or the keypad's ESC O k), - (or the keypad's ESC O m), q, and
// Escape alone. Other bytes and sequences are ignored.
std::vector<Key> ParseKeys(std::string_view bytes);

class Terminal {
 public:
  // Keys come from standard input when it is a terminal; the screen is drawn on standard output
  // when that is one. Either can be there without the other.
  static bool ReadsKeys();
  static bool ShowsScreen();
  Terminal();  // raw mode on the input and a hidden cursor on the output, where they are terminals
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The keys typed since the last call; never waits.
  std::vector<Key> ReadKeys();
  // Draws a full screen of text from the top left, each line cleared to its end, fitted to the
  // terminal's size (FitScreen) so nothing wraps or scrolls.
  void Draw(std::string_view screen);

 private:
  bool raw_ = false;
  bool screen_ = false;
};

}  // namespace host::play
