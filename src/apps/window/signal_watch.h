// Ctrl+C and SIGTERM for the window's loop, without polling for them. SDL's own handlers only mark
// a quit that the loop would have to look for in SDL's queue, so a loop with nothing to draw would
// have to wake every so often just to look. Here both signals are blocked in every thread from the
// start of main, and one thread takes them in sigwait and wakes the loop. A second signal ends the
// process at once, by that signal.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace apps::window {

class SignalWatch {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it
  // (SDL's, the sound device's): call it first thing in main. Tells SDL to leave them alone.
  static void BlockBeforeAnyThread();

  // Starts the thread that takes the signals. It stays blocked in sigwait until the process ends.
  SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Run on the watching thread after each signal, until cleared (by passing an empty function).
  // Set and cleared under a lock, so once cleared it is never run again.
  void OnSignal(std::function<void()> wake);

  // Whether a signal came since the last call.
  bool TakeRequest() { return requested_.exchange(false); }

 private:
  void Watch();

  std::atomic<bool> requested_{false};
  std::mutex wake_mutex_;
  std::function<void()> wake_;
};

}  // namespace apps::window
