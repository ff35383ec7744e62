/*
 * Runs a function on its own mapped stack, switching to and from the caller with ucontext. The
 * first Resume builds a context that starts in Entry; later ones go on where Suspend left off,
 * since each swap saves one side in caller_ or fiber_ and restores the other. The end of the body
 * takes the same way back, with finished_ set first and an exception kept for Resume to rethrow.
 */
#include "host/live/fiber.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define RETRACE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RETRACE_ASAN 1
#endif
#endif
#ifdef RETRACE_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace host::live {

Fiber::Fiber(std::function<void()> body, size_t stack_bytes)
    : body_(std::move(body)), stack_bytes_(stack_bytes) {
  // Mapped, not allocated: only the pages the program touches become resident.
  stack_ = mmap(nullptr, stack_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack_ == MAP_FAILED) throw std::bad_alloc();
}

Fiber::~Fiber() {
  munmap(stack_, stack_bytes_);
}

void Fiber::Entry(unsigned high, unsigned low) {
  // makecontext passes int-sized arguments, so the pointer comes in halves: 0x7f1234567890 as
  // 0x7f12 and 0x34567890.
  auto* self = reinterpret_cast<Fiber*>(uintptr_t{high} << 32 | uintptr_t{low});
#ifdef RETRACE_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &self->caller_stack_bottom_, &self->caller_stack_bytes_);
#endif
  // No caller's frame lies below Entry on this stack, so an exception must not unwind past it.
  try {
    self->body_();
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  self->finished_ = true;
  // Must not return: with uc_link null, leaving Entry would end the thread.
  self->SwitchOut(true);
}

bool Fiber::Resume() {
  if (finished_) return false;
  if (!started_) {
    started_ = true;
    getcontext(&fiber_);
    fiber_.uc_stack.ss_sp = stack_;
    fiber_.uc_stack.ss_size = stack_bytes_;
    fiber_.uc_link = nullptr;
    const auto self = reinterpret_cast<uintptr_t>(this);
    makecontext(&fiber_, reinterpret_cast<void (*)()>(&Fiber::Entry), 2,
                static_cast<unsigned>(self >> 32), static_cast<unsigned>(self & 0xFFFFFFFFu));
  }
  SwitchIn();
  if (finished_ && failure_) std::rethrow_exception(failure_);
  return !finished_;
}

void Fiber::Suspend() {
  SwitchOut(false);
}

void Fiber::SwitchIn() {
#ifdef RETRACE_ASAN
  void* caller_fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&caller_fake_stack, stack_, stack_bytes_);
#endif
  swapcontext(&caller_, &fiber_);
#ifdef RETRACE_ASAN
  __sanitizer_finish_switch_fiber(caller_fake_stack, nullptr, nullptr);
#endif
}

void Fiber::SwitchOut(bool for_good) {
#ifdef RETRACE_ASAN
  // Null tells AddressSanitizer that this stack is left for good, so its fake stack can be freed.
  __sanitizer_start_switch_fiber(for_good ? nullptr : &fake_stack_, caller_stack_bottom_,
                                 caller_stack_bytes_);
#endif
  if (for_good) {
    setcontext(&caller_);
    return;
  }
  swapcontext(&fiber_, &caller_);
#ifdef RETRACE_ASAN
  __sanitizer_finish_switch_fiber(fake_stack_, &caller_stack_bottom_, &caller_stack_bytes_);
#endif
}

}  // namespace host::live
