// Ctrl+C (SIGINT) and SIGTERM as a request to stop: the first one is noted for the run to end
// cleanly at its next chance; with `second_stops_at_once` the next one ends the process as the
// signal would by default.
#pragma once

namespace host {

void CatchStopSignals(bool second_stops_at_once);
// The signal that asked to stop (SIGINT or SIGTERM), or 0. Safe from any thread.
int StopSignal();
// 128 + the signal: 130 for SIGINT, 143 for SIGTERM.
int ExitCodeForSignal(int signal_number);
// "SIGINT", "SIGTERM".
const char* SignalName(int signal_number);

}  // namespace host
