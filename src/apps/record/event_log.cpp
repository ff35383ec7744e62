#include "apps/record/event_log.h"

#include <cerrno>
#include <cstring>

#include "host/console/output_file.h"

namespace apps::record {

EventLog::~EventLog() = default;

bool EventLog::Open(const std::string& path, std::ostream& standard_output, std::string& error) {
  path_ = path;
  if (path == "-") {
    stream_ = &standard_output;
    return true;
  }
  if (!out_.Open(path, error)) return false;
  file_ = out_.stream();
  return true;
}

void EventLog::Line(pc::TimeNs time_ns, const std::string& what) {
  if (stream_) {
    if (failed_errno_ != 0) return;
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

bool EventLog::Close(std::string& error) {
  if (stream_) {
    if (failed_errno_ == 0) {
      errno = 0;
      stream_->flush();
      if (!*stream_) failed_errno_ = errno != 0 ? errno : EIO;
    }
    if (failed_errno_ != 0) {
      error = "standard output (--log -): " + std::string(std::strerror(failed_errno_));
      return false;
    }
    return true;
  }
  if (!file_) return true;
  file_ = nullptr;
  if (failed_errno_ != 0) {
    out_.Discard();
    error = host::console::FileError(path_, failed_errno_) + host::console::kNotWritten;
    return false;
  }
  return out_.Commit(error);
}

}  // namespace apps::record
