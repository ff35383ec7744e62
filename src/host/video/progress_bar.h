// A one-line progress bar for long captures: percent done, speed as a multiple of real time and
// the time left, redrawn in place on a terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace host::video {

// The line for `done_s` of `total_s` virtual seconds after `elapsed_s` of wall time.
std::string ProgressLine(double done_s, double total_s, double elapsed_s, int bar_width = 30);

class ProgressBar {
 public:
  // Draws only if `stream` is a terminal.
  ProgressBar(std::FILE* stream, double total_s);
  void Update(double done_s);  // at most ten redraws a second
  void Finish();               // the last line, then a line end

 private:
  std::FILE* stream_;
  bool enabled_;
  double total_s_;
  std::chrono::steady_clock::time_point start_, last_draw_;
  double last_done_s_ = 0;
};

}  // namespace host::video
