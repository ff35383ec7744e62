/*
 * Turns a fraction done and two times into one line of text and redraws it over itself on a
 * terminal. Update stores the newest values before it decides whether to draw, so Finish shows the
 * last ones given even if their redraw was skipped. A stream that is not a terminal gets no
 * output.
 */
#include "host/console/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace host::console {

std::string ProgressLine(double fraction, double done_s, double elapsed_s, int bar_width) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int filled = static_cast<int>(fraction * bar_width);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(static_cast<size_t>(bar_width), '.');
  char tail[96];
  if (elapsed_s > 0 && done_s > 0 && fraction > 0) {
    const double speed = done_s / elapsed_s;
    // At a quarter done after 10 s: 10 * 0.75 / 0.25 = 30, shown as 0:30; the 0.5 rounds to the
    // nearest second.
    const int left_s = static_cast<int>(elapsed_s * (1 - fraction) / fraction + 0.5);
    std::snprintf(tail, sizeof tail, " %3d%%  %.1fx real time  %d:%02d left",
                  static_cast<int>(fraction * 100), speed, left_s / 60, left_s % 60);
  } else {
    std::snprintf(tail, sizeof tail, " %3d%%", static_cast<int>(fraction * 100));
  }
  return "[" + bar + "]" + tail;
}

ProgressBar::ProgressBar(std::FILE* stream)
    : stream_(stream),
      enabled_(isatty(fileno(stream)) != 0),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {}

ProgressBar::~ProgressBar() {
  if (!finished_) Finish();
}

void ProgressBar::Draw() {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Clear to the end of the line: the tail may have become shorter.
  std::fprintf(stream_, "\r%s\033[K", ProgressLine(fraction_, done_s_, elapsed).c_str());
  std::fflush(stream_);
}

void ProgressBar::Update(double fraction, double done_s) {
  fraction_ = fraction;
  done_s_ = done_s;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // last_draw_ starts at construction, so updates in the first 100 ms draw nothing.
  if (now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  Draw();
}

void ProgressBar::Finish() {
  finished_ = true;
  if (!enabled_) return;
  Draw();
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

}  // namespace host::console
