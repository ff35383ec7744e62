/*
 * Switches the terminal to unbuffered, silent input for the object's lifetime, turns typed bytes
 * into keys and repaints the screen in place. raw_ and screen_ record which halves were set up,
 * and the destructor undoes just those. The saved mode is a single global, so one Terminal should
 * exist at a time.
 */
#include "host/play/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/play/screen_fit.h"

namespace host::play {

namespace {

constexpr char kEscape = 0x1B;
termios g_saved_mode;

void WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::vector<Key> ParseKeys(std::string_view bytes) {
  std::vector<Key> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kEscape) {
      // For ESC [ D, i moves to the D here and the loop's own step passes it. An ESC before some
      // other byte is dropped alone, and that byte is then read as a normal key.
      if (i + 2 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
        const char final_byte = bytes[i + 2];
        if (final_byte == 'D') keys.push_back(Key::kPrevious);
        if (final_byte == 'C') keys.push_back(Key::kNext);
        i += 2;
      } else if (i + 1 == bytes.size()) {
        keys.push_back(Key::kQuit);  // Escape on its own, not the start of a sequence
      }
      continue;
    }
    switch (c) {
      case ' ':
        keys.push_back(Key::kPause);
        break;
      case '+':
      case '=':
        keys.push_back(Key::kLouder);
        break;
      case '-':
      case '_':
        keys.push_back(Key::kSofter);
        break;
      case 'q':
      case 'Q':
        keys.push_back(Key::kQuit);
        break;
      default:
        break;
    }
  }
  return keys;
}

bool Terminal::ReadsKeys() {
  return isatty(STDIN_FILENO) != 0;
}

bool Terminal::ShowsScreen() {
  return isatty(STDOUT_FILENO) != 0;
}

Terminal::Terminal() : screen_(ShowsScreen()) {
  if (ReadsKeys() && tcgetattr(STDIN_FILENO, &g_saved_mode) == 0) {
    termios raw = g_saved_mode;
    // Keys arrive one by one without echo; Ctrl+C still raises SIGINT.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at zero, read returns at once even when nothing was typed, which is what ends the
    // loop in ReadKeys.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  if (screen_) WriteAll("\x1b[?25l\x1b[2J");
}

Terminal::~Terminal() {
  if (screen_) WriteAll("\x1b[?25h\n");
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
}

std::vector<Key> Terminal::ReadKeys() {
  // Without raw mode a read could block until a whole line arrives and stall the player.
  if (!raw_) return {};
  std::string bytes;
  char buffer[64];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return ParseKeys(bytes);
}

void Terminal::Draw(std::string_view screen) {
  if (!screen_) return;
  int columns = 80, rows = 24;
  winsize size{};
  // A terminal may report a size of zero; 80 by 24 then stands.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const std::vector<std::string> lines = FitScreen(screen, columns, rows);
  // No line end after the last line: on the bottom row it would scroll the screen.
  std::string out = "\x1b[H";
  for (size_t i = 0; i < lines.size(); ++i) {
    out.append(lines[i]);
    out.append(i + 1 < lines.size() ? "\x1b[K\r\n" : "\x1b[K");
  }
  // Clears the rows below, where a longer earlier drawing may have left text.
  out.append("\x1b[J");
  WriteAll(out);
}

}  // namespace host::play
