#include "apps/window/signal_watch.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <thread>

namespace apps::window {

namespace {
// SIGINT and SIGTERM, less one that was ignored when the program started (nohup, a shell
// script's background job): it stays ignored, where blocking it would have it waiting here.
sigset_t BreakSignals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGINT, SIGTERM}) {
      struct sigaction current {};
      if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&signals, s);
    }
    return signals;
  }();
  return set;
}
}  // namespace

void SignalWatch::BlockBeforeAnyThread() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const sigset_t set = BreakSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatch::SignalWatch() {
  // Detached: it may sit in sigwait while main returns. It only ever touches this object, which
  // main keeps for the life of the process.
  std::thread([this] { Watch(); }).detach();
}

void SignalWatch::OnSignal(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(wake_mutex_);
  wake_ = std::move(wake);
}

void SignalWatch::Watch() {
  const sigset_t set = BreakSignals();
  bool requested_before = false;
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    if (requested_before) {
      // A second signal: the user will not wait for the show's end. Ended by it, as without us.
      std::signal(signal_number, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      raise(signal_number);
    }
    requested_before = true;
    requested_ = true;
    std::lock_guard<std::mutex> lock(wake_mutex_);
    if (wake_) wake_();
  }
}

}  // namespace apps::window
