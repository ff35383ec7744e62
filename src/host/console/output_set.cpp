/*
 * Queues the finishing steps of a run's outputs, runs them in the order added while gathering
 * their failures in one list, then prints that list and derives the exit code from it.
 */
#include "host/console/output_set.h"

#include "host/console/shown_text.h"
#include "host/console/stop_request.h"

namespace host::console {

void OutputSet::Add(std::function<bool(problem::Problem& problem)> finish) {
  outputs_.push_back([finish = std::move(finish)](problem::Problems& failures) {
    problem::Problem problem;
    if (!finish(problem)) failures.push_back(problem);
  });
}

void OutputSet::FinishAll() {
  for (const auto& finish : outputs_) finish(failures_);
  // Emptied so that a second call finishes nothing twice; the failures stay for Report.
  outputs_.clear();
}

int OutputSet::Report(std::ostream& err, int stop_signal, const std::string& interrupted,
                      const std::string& summary, int otherwise) const {
  // After the outputs are done, so it follows a progress bar's last line.
  if (stop_signal != 0)
    err << program_ << ": interrupted by " << SignalName(stop_signal) << ' ' << interrupted << '\n';
  err << summary;
  for (const problem::Problem& f : failures_)
    err << program_ << ": " << Shown(problem::Describe(f)) << '\n';
  for (const std::string& s : short_) err << program_ << ": " << Shown(s) << '\n';
  // A failure outranks the signal: with one failure and SIGINT the result is 1, not 130.
  if (!failures_.empty()) return 1;
  if (stop_signal != 0) return ExitCodeForSignal(stop_signal);
  if (!short_.empty()) return 1;
  return otherwise;
}

}  // namespace host::console
