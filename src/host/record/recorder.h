// The headless runner: the show on the deterministic clock, with scripted keys, captured frames,
// an event log and a summary.
#pragma once

#include <ostream>

#include "host/record/options.h"

namespace host {

// Runs the program once; returns its exit code (or 1 when an output file cannot be written).
int RunRecorder(const RecordOptions& options, void (*program)(), std::ostream& out,
                std::ostream& err);

}  // namespace host
