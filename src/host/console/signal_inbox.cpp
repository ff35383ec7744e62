#include "host/console/signal_inbox.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace host::console {

namespace {

bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

SignalInbox::SignalInbox(std::initializer_list<int> signals) {
  sigemptyset(&taken_);
  // A blocked signal is never discarded as ignored: it would wait here instead.
  for (const int s : signals)
    if (!IgnoredNow(s)) sigaddset(&taken_, s);
  pthread_sigmask(SIG_BLOCK, &taken_, &saved_mask_);
  fd_ = signalfd(-1, &taken_, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalInbox::~SignalInbox() {
  if (fd_ >= 0) close(fd_);
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

int SignalInbox::Take() {
  if (fd_ >= 0) {
    signalfd_siginfo info;
    for (;;) {
      const ssize_t n = read(fd_, &info, sizeof info);
      if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
      if (n < 0 && errno == EINTR) continue;
      return 0;
    }
  }
  const timespec now{0, 0};
  const int s = sigtimedwait(&taken_, nullptr, &now);
  return s > 0 ? s : 0;
}

void SignalInbox::StopAsByCtrlZ() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // Sent to this thread, where it waits blocked; unblocked, its default action stops the process
  // at once, and the call returns after SIGCONT.
  raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  if (sigismember(&taken_, SIGTSTP)) pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

}  // namespace host::console
