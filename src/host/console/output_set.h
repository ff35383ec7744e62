// The end of an offline run that writes several outputs (retrace-play's files, retrace-record's),
// the same for every program: each output finished on its own (one that fails is named and the
// others are still written), an interruption told, the summary, the failures and what fell short,
// and one exit code from all of it.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace host::console {

class OutputSet {
 public:
  // `program` starts every line ("retrace-play").
  explicit OutputSet(std::string program) : program_(std::move(program)) {}

  // An output to finish after the run, in the order added: false with its problem (the file and
  // the reason, " (not written)" where it was not put in place).
  void Add(std::function<bool(problem::Problem& problem)> finish);
  // Outputs finished together (a sound capture's WAV and VGM): each failure added to `failures`.
  void AddSeveral(std::function<void(problem::Problems& failures)> finish) {
    outputs_.push_back(std::move(finish));
  }
  // A failure already known (an output given up during the run, a frame that could not be
  // written).
  void Fail(problem::Problem failure) { failures_.push_back(std::move(failure)); }
  // Something asked for that the run did not give (a frame never shown, passes cut at a file's
  // limit): told after the failures, and the exit code 1 unless an interruption explains it.
  void FallShort(std::string what) { short_.push_back(std::move(what)); }

  // Finishes every output added, each on its own.
  void FinishAll();

  // After FinishAll. `stop_signal` (0: none) with `interrupted`, the rest of its line ("at 2.000 s;
  // the files hold the render up to there"); then `summary` (a line, or empty), the failures and
  // what fell short. Returns the exit code: 1 after a failure, then 128 + the signal, then 1 for
  // something short, else `otherwise`.
  int Report(std::ostream& err, int stop_signal, const std::string& interrupted,
             const std::string& summary, int otherwise) const;

  bool Failed() const { return !failures_.empty(); }

 private:
  std::string program_;
  std::vector<std::function<void(problem::Problems&)>> outputs_;
  problem::Problems failures_;
  std::vector<std::string> short_;
};

}  // namespace host::console
