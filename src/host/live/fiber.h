// A second stack on the calling thread: the live engine runs its source (a program that only ever
// waits for time to pass) on it, inside the sound device's callbacks, and the source gives the
// callback back its thread whenever it has run far enough (Suspend). Running it on a stack of its
// own lets each callback run it a little further without a thread of its own, and so without a
// second wake-up per callback.
#pragma once

#include <ucontext.h>

#include <cstddef>
#include <exception>
#include <functional>

namespace host::live {

class Fiber {
 public:
  explicit Fiber(std::function<void()> body, size_t stack_bytes = 512 * 1024);
  // The body must have finished, or never started: a suspended body's stack is not unwound.
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Runs the body until it suspends or ends; always on the same thread. False once it has ended
  // (an exception it let out is rethrown here).
  bool Resume();
  // From inside the body: back to the caller of Resume, until the next Resume.
  void Suspend();
  bool Finished() const { return finished_; }

 private:
  static void Entry(unsigned high, unsigned low);
  void SwitchIn();
  void SwitchOut(bool for_good);

  std::function<void()> body_;
  void* stack_ = nullptr;
  size_t stack_bytes_;
  ucontext_t caller_{}, fiber_{};
  bool started_ = false, finished_ = false;
  std::exception_ptr failure_;
  // For AddressSanitizer, which must be told of each switch of stacks.
  void* fake_stack_ = nullptr;
  const void* caller_stack_bottom_ = nullptr;
  size_t caller_stack_bytes_ = 0;
};

}  // namespace host::live
