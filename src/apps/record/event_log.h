// The recorder's --log: one line per event, to a file or (for "-") to standard output. A failed
// write is kept, with the system's reason, and ends the writing.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "host/console/output_file.h"
#include "pc/machine.h"

namespace apps::record {

class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog();

  // "-" writes to `standard_output`.
  bool Open(const std::string& path, std::ostream& standard_output, problem::Problem& problem);
  void Line(pc::TimeNs time_ns, const std::string& what);
  // Flushes and puts the file in place; false with "FILE: reason" if any write failed (a closed
  // pipe too: "standard output (--log -): Broken pipe").
  bool Close(problem::Problem& problem);

  const std::string& Path() const { return path_; }
  bool ToStandardOutput() const { return stream_ != nullptr; }

 private:
  std::string path_;
  host::console::OutputFile out_;
  std::FILE* file_ = nullptr;
  std::ostream* stream_ = nullptr;
  int failed_errno_ = 0;
};

}  // namespace apps::record
