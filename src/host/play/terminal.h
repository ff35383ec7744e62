// The live player's terminal: raw key input without echo, the cursor hidden while the display
// runs, and everything put back however the player ends.
#pragma once

#include <string_view>
#include <vector>

namespace host::play {

enum class Key { kPause, kPrevious, kNext, kLouder, kSofter, kQuit };

// Keys in a run of bytes read from the terminal: space, arrow left/right (ESC [ D / ESC [ C, or
// ESC O D / ESC O C), + (or =), -, q, and Escape alone. Other bytes and sequences are ignored.
std::vector<Key> ParseKeys(std::string_view bytes);

class Terminal {
 public:
  // True when standard input and output are both terminals.
  static bool Available();
  Terminal();  // raw mode and a hidden cursor
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The keys typed since the last call; never waits.
  std::vector<Key> ReadKeys();
  // Draws a full screen of text from the top left, each line cleared to its end.
  void Draw(std::string_view screen);

 private:
  bool raw_ = false;
};

}  // namespace host::play
