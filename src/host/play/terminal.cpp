#include "host/play/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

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

bool Terminal::Available() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

Terminal::Terminal() {
  if (tcgetattr(STDIN_FILENO, &g_saved_mode) == 0) {
    termios raw = g_saved_mode;
    // Keys arrive one by one without echo; Ctrl+C still raises SIGINT.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  WriteAll("\x1b[?25l\x1b[2J");
}

Terminal::~Terminal() {
  WriteAll("\x1b[?25h\n");
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
}

std::vector<Key> Terminal::ReadKeys() {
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
  std::string out = "\x1b[H";
  size_t start = 0;
  while (start < screen.size()) {
    size_t end = screen.find('\n', start);
    if (end == std::string_view::npos) end = screen.size();
    out.append(screen.substr(start, end - start));
    out.append("\x1b[K\r\n");
    start = end + 1;
  }
  out.append("\x1b[J");
  WriteAll(out);
}

}  // namespace host::play
