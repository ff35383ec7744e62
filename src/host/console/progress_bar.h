// A one-line progress bar for long offline runs: percent done, speed as a multiple of real time
// and the time left, redrawn in place on a terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace host::console {

// The line for a run that is `fraction` done, `done_s` virtual seconds in, after `elapsed_s` of
// wall time. The time left assumes the rest goes at the speed so far.
std::string ProgressLine(double fraction, double done_s, double elapsed_s, int bar_width = 30);

class ProgressBar {
 public:
  // Draws only if `stream` is a terminal.
  explicit ProgressBar(std::FILE* stream);
  ~ProgressBar();                               // ends the line if it has not been finished
  void Update(double fraction, double done_s);  // at most ten redraws a second
  void Finish();                                // the last line, then a line end

 private:
  void Draw();

  std::FILE* stream_;
  bool enabled_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_, last_draw_;
  double fraction_ = 0, done_s_ = 0;
};

}  // namespace host::console
