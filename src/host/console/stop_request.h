// Ctrl+C (SIGINT), SIGTERM and SIGHUP (a closed terminal, a dropped connection) as a request to
// stop: the first one is noted for the run to end cleanly at its next chance. With
// `second_stops_at_once` the next one ends the process at once: the outputs not yet put in place
// are removed and named (host/console/output_file.h), files from earlier runs stay as they were,
// and the exit code is 128 + that signal. A write to a closed pipe is an output's failure (EPIPE)
// rather than the end of the process: SIGPIPE is ignored.
#pragma once

namespace host::console {

// `program` starts the lines the second signal writes ("retrace-play").
void CatchStopSignals(bool second_stops_at_once, const char* program = "retrace");
// What the handler does with a stop signal, for a thread that takes them itself (SignalInbox).
void NoteStopRequest(int signal_number);
// The signal that asked to stop (SIGINT, SIGTERM or SIGHUP), or 0. Safe from any thread.
int StopSignal();
// 128 + the signal: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
int ExitCodeForSignal(int signal_number);
// "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal_number);

}  // namespace host::console
