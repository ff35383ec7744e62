// The live player's terminal: raw key input without echo, the cursor hidden while the display
// runs, and everything put back however the player ends.
#pragma once

#include <termios.h>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace apps::play {

enum class Key { kPause, kPrevious, kNext, kLouder, kSofter, kQuit, kPreviousFile, kNextFile };

// Keys in a run of bytes read from the terminal: space, arrow left/right (ESC [ D / ESC [ C, or
// ESC O D / ESC O C), + (or =, or the keypad's ESC O k), - (or the keypad's ESC O m), q, Escape
// alone, and p / n for the previous and next file of a list. Other bytes and sequences are
// ignored.
std::vector<Key> ParseKeys(std::string_view bytes);

class Terminal {
 public:
  // Keys come from standard input when it is a terminal; the screen is drawn on standard output
  // when that is one. Either can be there without the other.
  static bool ReadsKeys();
  static bool ShowsScreen();
  // Raw mode on `input_fd` and a hidden cursor on `output_fd`, where they are terminals.
  explicit Terminal(int input_fd = 0, int output_fd = 1);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The keys typed since the last call. Never waits, whatever mode the terminal is in: the keys
  // are read through a descriptor of our own that does not block, and only what poll() reports.
  std::vector<Key> ReadKeys();
  // Waits up to `timeout_ms` for a key, or for one of `also` (-1: none) to become readable.
  void Wait(int timeout_ms, std::initializer_list<int> also = {});
  // Ctrl+Z: the terminal as the shell had it (cursor shown, line mode), before the process stops.
  void Suspend();
  // `fg`: the terminal is ours again, raw and without a cursor, and the next Draw is whole.
  void Resume();
  // Draws a full screen of text from the top left, each line cleared to its end, fitted to the
  // terminal's size (FitScreen) so nothing wraps or scrolls.
  void Draw(std::string_view screen);

 private:
  void Write(std::string_view text) const;

  int input_fd_;
  int output_fd_;
  int key_fd_ = -1;  // where keys are read: our own non-blocking open of the input's terminal
  bool own_key_fd_ = false;
  bool raw_ = false;
  bool screen_ = false;
  bool redraw_whole_ = false;
  termios saved_mode_{};
  termios raw_mode_{};
};

}  // namespace apps::play
