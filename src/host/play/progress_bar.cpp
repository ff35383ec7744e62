/*
 * Redraws one line in place with a carriage return, and only when the whole percentage changes, so
 * frequent Show calls cost little output. A null out_ turns every method into a no-op.
 */
#include "host/play/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace host::play {

namespace {
constexpr int kBarWidth = 40;
}

ProgressBar::ProgressBar(std::FILE* terminal) {
  if (terminal != nullptr && isatty(fileno(terminal))) out_ = terminal;
}

ProgressBar::~ProgressBar() {
  if (out_ != nullptr && last_percent_ >= 0) std::fputc('\n', out_);
}

void ProgressBar::Show(double fraction_done) {
  if (out_ == nullptr) return;
  const int percent = static_cast<int>(std::clamp(fraction_done, 0.0, 1.0) * 100);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  // Integer division rounds down: 52% fills 20 of 40 cells.
  const int filled = percent * kBarWidth / 100;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  std::fprintf(out_, "\r[%s] %3d%%", bar.c_str(), percent);
  std::fflush(out_);
}

}  // namespace host::play
