#include "host/console/stop_request.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "host/console/output_file.h"

namespace host::console {

namespace {

std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_second_stops_at_once{false};
const char* g_program = "retrace";
static_assert(std::atomic<int>::is_always_lock_free, "read and set from a signal handler");

extern "C" void NoteStopSignal(int signal_number) {
  int none = 0;
  if (g_stop_signal.compare_exchange_strong(none, signal_number) || !g_second_stops_at_once) return;
  // The second one: what is not finished is not put in place.
  DiscardPendingOutputsFromSignal(g_program);
  _exit(ExitCodeForSignal(signal_number));
}

}  // namespace

void NoteStopRequest(int signal_number) {
  NoteStopSignal(signal_number);
}

void CatchStopSignals(bool second_stops_at_once, const char* program) {
  g_stop_signal = 0;
  g_program = program;
  g_second_stops_at_once = second_stops_at_once;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &NoteStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    // Ignored when the program started (nohup, a background job of a shell script): the one who
    // started it asked for it to run on.
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal() {
  return g_stop_signal.load();
}

int ExitCodeForSignal(int signal_number) {
  return 128 + signal_number;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace host::console
