/*
 * Sends event lines to one of two targets: a stream handed in by the caller, or an output file
 * opened here. Open picks the target, Line writes to it until the first recorded error, and Close
 * turns that error into a problem. A file is committed only if no error was kept; otherwise it is
 * discarded.
 */
#include "apps/record/event_log.h"

#include <cerrno>
#include <cstring>

#include "host/console/output_file.h"

namespace apps::record {

EventLog::~EventLog() = default;

bool EventLog::Open(const std::string& path, std::ostream& standard_output,
                    problem::Problem& problem) {
  path_ = path;
  if (path == "-") {
    stream_ = &standard_output;
    return true;
  }
  if (!out_.Open(path, problem)) return false;
  file_ = out_.stream();
  return true;
}

void EventLog::Line(pc::TimeNs time_ns, const std::string& what) {
  if (stream_) {
    if (failed_errno_ != 0) return;
    // A stream tells only that it failed, so errno is cleared first: a value found afterwards
    // belongs to this write, and EIO stands in when there is none.
    errno = 0;
    *stream_ << time_ns << ' ' << what << '\n';
    if (!*stream_) failed_errno_ = errno != 0 ? errno : EIO;
    return;
  }
  if (!file_ || failed_errno_ != 0) return;
  if (std::fprintf(file_, "%lld %s\n", static_cast<long long>(time_ns), what.c_str()) < 0) {
    failed_errno_ = errno;
  }
}

bool EventLog::Close(problem::Problem& problem) {
  if (stream_) {
    if (failed_errno_ == 0) {
      errno = 0;
      stream_->flush();
      if (!*stream_) failed_errno_ = errno != 0 ? errno : EIO;
    }
    if (failed_errno_ != 0) {
      problem = {.file = "standard output (--log -)",
                 .text = std::strerror(failed_errno_),
                 .kind = problem::Kind::kUnreadable};
      return false;
    }
    return true;
  }
  if (!file_) return true;
  // Cleared before the outcome is known, so a later Line writes nothing.
  file_ = nullptr;
  if (failed_errno_ != 0) {
    out_.Discard();
    problem = host::console::FileProblem(path_, failed_errno_);
    problem.text += host::console::kNotWritten;
    return false;
  }
  return out_.Commit(problem);
}

}  // namespace apps::record
