// retrace-record: runs the show headless on the deterministic clock.
#include <iostream>

#include "driver/main_sequence.h"
#include "host/record/recorder.h"

int main(int argc, char** argv) {
  host::RecordOptions options;
  std::string error;
  if (!host::ParseRecordOptions({argv + 1, argv + argc}, options, error)) {
    std::cerr << "retrace-record: " << error << '\n';
    return 2;
  }
  return host::RunRecorder(options, RetraceMain, std::cout, std::cerr);
}
