// Signals taken by one thread where it chooses, instead of by a handler on whichever thread the
// kernel picks. Made in that thread before it starts any other (a sound library's, a worker's),
// the inbox blocks its signals there and so in every thread started afterwards; they wait on a
// descriptor that poll() can watch until the owner takes them. A signal that is ignored when the
// inbox is made stays ignored: the inbox leaves it out.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace host::console {

class SignalInbox {
 public:
  explicit SignalInbox(std::initializer_list<int> signals);
  // The thread's mask as it was: signals still waiting go to their handlers then.
  ~SignalInbox();
  SignalInbox(const SignalInbox&) = delete;
  SignalInbox& operator=(const SignalInbox&) = delete;

  // Readable while a signal waits; -1 if none could be made (Take then looks without it).
  int fd() const { return fd_; }
  // The next signal that came, or 0. Never waits.
  int Take();
  // Stops the process as Ctrl+Z would without the inbox (the shell sees a job stopped by
  // SIGTSTP), and returns once it is continued.
  void StopAsByCtrlZ();

 private:
  sigset_t taken_;
  sigset_t saved_mask_;
  int fd_ = -1;
};

}  // namespace host::console
