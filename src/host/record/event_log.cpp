/*
 * Sends event lines to one of two sinks, picked once by Open: a borrowed stream, or a C file this
 * object owns. Line returns nothing, so on the file path it keeps the first errno and drops later
 * lines. Close reports that stored failure once the last line is in.
 */
#include "host/record/event_log.h"

#include <cerrno>

#include "host/console/output_file.h"

namespace host {

EventLog::~EventLog() {
  if (file_) std::fclose(file_);
}

bool EventLog::Open(const std::string& path, std::ostream& standard_output, std::string& error) {
  path_ = path;
  if (path == "-") {
    stream_ = &standard_output;
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = FileError(path, errno);
    return false;
  }
  return true;
}

void EventLog::Line(pc::TimeNs time_ns, const std::string& what) {
  if (stream_) {
    *stream_ << time_ns << ' ' << what << '\n';
    return;
  }
  if (!file_ || failed_errno_ != 0) return;
  if (std::fprintf(file_, "%lld %s\n", static_cast<long long>(time_ns), what.c_str()) < 0) {
    failed_errno_ = errno;
  }
}

bool EventLog::Close(std::string& error) {
  if (stream_) {
    stream_->flush();
    // A stream's error state sticks, so this one check also catches lines that failed earlier.
    if (!*stream_) {
      error = "standard output (--log -): cannot be written";
      return false;
    }
    return true;
  }
  if (!file_) return true;
  if (failed_errno_ == 0 && std::fflush(file_) != 0) failed_errno_ = errno;
  if (std::fclose(file_) != 0 && failed_errno_ == 0) failed_errno_ = errno;
  // fclose gives up the handle even when it fails; clearing it keeps the destructor from closing
  // it twice.
  file_ = nullptr;
  if (failed_errno_ != 0) {
    error = FileError(path_, failed_errno_);
    return false;
  }
  return true;
}

}  // namespace host
