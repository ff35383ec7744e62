#include "apps/play/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "apps/play/screen_fit.h"

namespace host::play {

namespace {

constexpr char kEscape = 0x1B;
termios g_saved_mode;
termios g_raw_mode;
bool g_raw = false, g_screen = false;
// Set on SIGCONT: the shell had the terminal meanwhile, so the whole screen is drawn again.
volatile sig_atomic_t g_continued = 0;

constexpr char kHideCursor[] = "\x1b[?25l\x1b[2J";
constexpr char kShowCursor[] = "\x1b[?25h\n";

void WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Ctrl+Z: the terminal goes back to the shell as it was, then the process stops as it would have.
// Only calls that are safe in a signal handler.
void OnStop(int) {
  const int saved_errno = errno;
  if (g_screen) (void)!write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
  if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  errno = saved_errno;
}

// `fg`: the terminal is ours again, raw and without a cursor, and the screen is redrawn whole.
void OnContinue(int) {
  const int saved_errno = errno;
  if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_mode);
  if (g_screen) (void)!write(STDOUT_FILENO, kHideCursor, sizeof kHideCursor - 1);
  g_continued = 1;
  signal(SIGTSTP, &OnStop);
  errno = saved_errno;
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
        // The keypad's + and - in the terminal's application mode.
        if (bytes[i + 1] == 'O' && final_byte == 'k') keys.push_back(Key::kLouder);
        if (bytes[i + 1] == 'O' && final_byte == 'm') keys.push_back(Key::kSofter);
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
    g_raw_mode = g_saved_mode;
    // Keys arrive one by one without echo; Ctrl+C still raises SIGINT, Ctrl+Z SIGTSTP.
    g_raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    g_raw_mode.c_cc[VMIN] = 0;
    g_raw_mode.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_mode) == 0;
  }
  if (screen_) WriteAll(kHideCursor);
  g_raw = raw_;
  g_screen = screen_;
  if (raw_ || screen_) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = &OnStop;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = &OnContinue;
    sigaction(SIGCONT, &action, nullptr);
  }
}

Terminal::~Terminal() {
  if (raw_ || screen_) {
    signal(SIGTSTP, SIG_DFL);
    signal(SIGCONT, SIG_DFL);
  }
  g_raw = g_screen = false;
  if (screen_) WriteAll(kShowCursor);
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
}

std::vector<Key> Terminal::ReadKeys() {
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
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const std::vector<std::string> lines = FitScreen(screen, columns, rows);
  // No line end after the last line: on the bottom row it would scroll the screen.
  std::string out = g_continued ? "\x1b[2J\x1b[H" : "\x1b[H";
  g_continued = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    out.append(lines[i]);
    out.append(i + 1 < lines.size() ? "\x1b[K\r\n" : "\x1b[K");
  }
  out.append("\x1b[J");
  WriteAll(out);
}

}  // namespace host::play
