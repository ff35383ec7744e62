// A one-line progress bar on standard error, redrawn in place; only when it is a terminal.
#pragma once

#include <cstdio>

namespace host::play {

class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* terminal);  // disabled unless `terminal` is a tty
  ~ProgressBar();                             // ends the line if one was drawn
  void Show(double fraction_done);

 private:
  std::FILE* out_ = nullptr;
  int last_percent_ = -1;
};

}  // namespace host::play
