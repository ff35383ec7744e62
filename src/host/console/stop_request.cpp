/*
 * Keeps the first SIGINT or SIGTERM in an atomic that the run polls through StopSignal. The
 * handler itself ends nothing; at most it restores the default actions for the next signal.
 */
#include "host/console/stop_request.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace host {

namespace {

std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_second_stops_at_once{false};
static_assert(std::atomic<int>::is_always_lock_free, "read and set from a signal handler");

extern "C" void NoteStopSignal(int signal_number) {
  int none = 0;
  // Succeeds just while the value is 0, so SIGTERM after SIGINT still reports SIGINT.
  g_stop_signal.compare_exchange_strong(none, signal_number);
  if (g_second_stops_at_once) {
    // Either signal next ends the process as it would by default.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }
}

}  // namespace

void CatchStopSignals(bool second_stops_at_once) {
  g_stop_signal = 0;
  struct sigaction action;
  // Zeroed flags leave out SA_RESTART, so a blocking call may return early with EINTR when a
  // signal arrives.
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // Set before the handlers are installed, since a signal may arrive as soon as they are.
  g_second_stops_at_once = second_stops_at_once;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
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
    default:
      return "a signal";
  }
}

}  // namespace host
