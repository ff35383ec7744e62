#include "apps/play/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "apps/play/screen_fit.h"

namespace apps::play {

namespace {

constexpr char kEscape = 0x1B;

constexpr char kHideCursor[] = "\x1b[?25l\x1b[2J";
constexpr char kShowCursor[] = "\x1b[?25h\n";

// A second open of the terminal behind `fd`, with its own flags: O_NONBLOCK set on the descriptor
// the shell shares with us would be left on it if the process were stopped or killed. -1 if the
// terminal cannot be opened again.
int OpenNonBlocking(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
      case 'p':
      case 'P':
        keys.push_back(Key::kPreviousFile);
        break;
      case 'n':
      case 'N':
        keys.push_back(Key::kNextFile);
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

Terminal::Terminal(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), screen_(isatty(output_fd) != 0) {
  if (isatty(input_fd) && tcgetattr(input_fd, &saved_mode_) == 0) {
    raw_mode_ = saved_mode_;
    // Keys arrive one by one without echo; Ctrl+C still raises SIGINT, Ctrl+Z SIGTSTP.
    raw_mode_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw_mode_.c_cc[VMIN] = 0;
    raw_mode_.c_cc[VTIME] = 0;
    raw_ = tcsetattr(input_fd, TCSANOW, &raw_mode_) == 0;
  }
  if (raw_) {
    key_fd_ = OpenNonBlocking(input_fd);
    own_key_fd_ = key_fd_ >= 0;
    if (!own_key_fd_) key_fd_ = input_fd;  // still safe: only read what poll() reports
  }
  if (screen_) Write(kHideCursor);
}

Terminal::~Terminal() {
  Suspend();
  if (own_key_fd_) close(key_fd_);
}

void Terminal::Suspend() {
  if (screen_) Write(kShowCursor);
  if (raw_) tcsetattr(input_fd_, TCSANOW, &saved_mode_);
}

void Terminal::Resume() {
  if (raw_) tcsetattr(input_fd_, TCSANOW, &raw_mode_);
  if (screen_) Write(kHideCursor);
  redraw_whole_ = true;
}

std::vector<Key> Terminal::ReadKeys() {
  if (!raw_) return {};
  std::string bytes;
  char buffer[64];
  for (;;) {
    // In every mode poll() reports input only when a read returns at once (a whole line in line
    // mode); the descriptor's O_NONBLOCK covers the rest.
    pollfd in{key_fd_, POLLIN, 0};
    if (poll(&in, 1, 0) != 1 || !(in.revents & POLLIN)) break;
    const ssize_t n = read(key_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return ParseKeys(bytes);
}

void Terminal::Wait(int timeout_ms, std::initializer_list<int> also) {
  pollfd fds[8];
  nfds_t count = 0;
  for (const int fd : also)
    if (fd >= 0 && count < 7) fds[count++] = {fd, POLLIN, 0};
  if (raw_) fds[count++] = {key_fd_, POLLIN, 0};
  if (poll(fds, count, timeout_ms) > 0) {
    for (nfds_t i = 0; i < count; ++i)
      if (fds[i].revents & POLLIN) return;
    // Only a hung-up terminal: nothing to wake for.
    usleep(static_cast<useconds_t>(timeout_ms) * 1000);
  }
}

void Terminal::Draw(std::string_view screen) {
  if (!screen_) return;
  int columns = 80, rows = 24;
  winsize size{};
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const std::vector<std::string> lines = FitScreen(screen, columns, rows);
  // No line end after the last line: on the bottom row it would scroll the screen.
  std::string out = redraw_whole_ ? "\x1b[2J\x1b[H" : "\x1b[H";
  redraw_whole_ = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    out.append(lines[i]);
    out.append(i + 1 < lines.size() ? "\x1b[K\r\n" : "\x1b[K");
  }
  out.append("\x1b[J");
  Write(out);
}

void Terminal::Write(std::string_view text) const {
  while (!text.empty()) {
    const ssize_t n = write(output_fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace apps::play
