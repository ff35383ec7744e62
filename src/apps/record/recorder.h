// The headless runner: the show on the deterministic clock, with scripted keys, captured frames,
// an event log and a summary.
#pragma once

#include <ostream>

#include "apps/record/options.h"

namespace apps::record {

// Runs the program once. Returns the exit code: 1 when an output failed or a --frame was never
// shown; 128 + the signal when SIGINT or SIGTERM (see CatchStopSignals) ended the run early;
// otherwise 0 when the run ended at the end of --seconds, else the program's own code.
int RunRecorder(const RecordOptions& options, void (*program)(), std::ostream& out,
                std::ostream& err);

}  // namespace apps::record
