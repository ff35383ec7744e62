// The port bus, the interrupt flag, and the one clock: time moves only while the program polls
// the VGA status port (or a test asks for it), and every device event on the way happens at its
// own moment.
#include <algorithm>
#include <cstdio>

#include "pc/machine_state.h"

namespace pc {

namespace {
// Hands back the caller's buffer so the call can sit inside a sink's argument list. Port 0x388
// with value 5 gives "out 388 05".
char* FormatAccess(char* buffer, size_t size, const char* what, uint16_t port, uint8_t value) {
  std::snprintf(buffer, size, "%s %x %02x", what, port, value);
  return buffer;
}
}  // namespace

uint8_t Machine::Impl::In(uint16_t port) {
  // Taken before DeliverPending, because a handler run there makes port accesses of its own and
  // overwrites last_port.
  const bool polling = port == last_port && last_was_read;
  DeliverPending();
  last_port = port;
  last_was_read = true;
  // The first read of 0x3DA leaves the clock alone; a second in a row moves it to the next status
  // change. Handlers run on the way touch other ports, so the last access is put back and a third
  // read still counts as polling.
  if (port == 0x3DA && polling) {
    RunUntil(NextStatusChange());
    last_port = port;
    last_was_read = true;
  }
  uint8_t value = 0xFF;
  switch (port) {
    case 0x20:
      value = 0;
      break;
    case 0x60:
      value = keyboard_data;
      break;
    case 0x388:
    case 0x389:
      value = OplReadPort(port);
      break;
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
    case 0x3DA:
      value = VgaRead(port);
      break;
    default:
      break;
  }
  if (port_sinks.AnyFlagged()) port_sinks.CallFlagged({now, port, value, false});
  if (log_sinks.AnyFlagged()) {
    char line[32];
    log_sinks.CallFlagged(now, FormatAccess(line, sizeof line, "in", port, value));
  }
  // Cleared before the call so a port read inside the handler does not raise it again. The value
  // was read earlier, so the handler cannot alter it.
  if (break_due) {
    break_due = false;
    Interrupt(0x23);
  }
  return value;
}

void Machine::Impl::Out(uint16_t port, uint8_t value) {
  DeliverPending();
  last_port = port;
  last_was_read = false;
  if (port_sinks.Any()) port_sinks.Call({now, port, value, true});
  if (log_sinks.Any()) {
    char line[32];
    Log(FormatAccess(line, sizeof line, "out", port, value));
  }
  switch (port) {
    case 0x20:
      // Index order is priority order: with 0 and 1 both in service, only 0 is ended.
      if ((value & 0xE0) == 0x20) {  // non-specific end of interrupt: highest in service
        for (bool& in_service : pic.in_service) {
          if (in_service) {
            in_service = false;
            break;
          }
        }
      }
      break;
    case 0x40:
    case 0x43:
      TimerWrite(port, value);
      break;
    case 0x388:
    case 0x389:
      OplWritePort(port, value);
      break;
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      VgaWrite(port, value);
      break;
    default:
      break;
  }
}

// Delivers one request at a time and rescans from irq 0 after each, so a higher one raised
// meanwhile goes first.
void Machine::Impl::DeliverPending() {
  if (!interrupt_flag) return;
  for (bool delivered = true; delivered && interrupt_flag;) {
    delivered = false;
    for (int irq = 0; irq < 8; ++irq) {
      if (pic.in_service[irq]) break;  // it and everything of lower priority wait for its EOI
      if (!pic.requested[irq]) continue;
      // Cleared before the handler runs, so a request raised during it is kept for a later pass.
      pic.requested[irq] = false;
      pic.in_service[irq] = true;
      if (irq == 0) ++timer_interrupts;
      if (log_sinks.Any()) {
        char line[16];
        std::snprintf(line, sizeof line, "irq %d", irq);
        Log(line);
      }
      Interrupt(static_cast<uint8_t>(8 + irq));
      delivered = true;
      break;
    }
  }
}

void Machine::Impl::Interrupt(uint8_t vector) {
  const bool saved_flag = interrupt_flag;
  interrupt_flag = false;
  CallRoutine(Vector(vector));
  interrupt_flag = saved_flag;  // iret restores the flags
}

void Machine::Impl::CallRoutine(FarPtr address) {
  auto found = routines.find(Linear(address, 0));
  if (found == routines.end()) return;  // nothing behind it: as if it were a bare iret
  // A copy, so the routine may replace its own map entry while it runs.
  const Routine routine = found->second;
  if (routine.kind == Routine::kProcedure) {
    routine.function();
    return;
  }
  // Handlers nest, so the outer one's chain state is saved here and restored before the chained
  // handler is called.
  const FarPtr saved_target = chain_target;
  const bool saved_request = chain_requested;
  chain_requested = false;
  routine.function();
  const bool chain = chain_requested;
  const FarPtr target = chain_target;
  chain_target = saved_target;
  chain_requested = saved_request;
  if (chain) CallRoutine(target);
}

// Relies on RunUntil having handled what is already due; otherwise the result could lie at or
// before now.
TimeNs Machine::Impl::NextEventAfterNow() const {
  TimeNs next = RetraceStart(vga.retraces_started + 1);
  next = std::min(next, ScanOutStart(vga.frames_scanned + 1));
  next = std::min(next, NextTimerInterrupt());
  if (!key_events.empty()) next = std::min(next, key_events.front().time_ns);
  if (!break_times.empty()) next = std::min(next, break_times.front());
  return next;
}

void Machine::Impl::TakePostedInput() {
  std::lock_guard<std::mutex> lock(posted_mutex);
  for (uint8_t code : posted_keys) {
    // Posted keys are stamped now and go after events already due: with events at 5 and 20 and now
    // at 10, they land between the two in posting order.
    auto at = key_events.begin();
    while (at != key_events.end() && at->time_ns <= now) ++at;
    key_events.insert(at, {now, code});
  }
  posted_keys.clear();
  if (posted_break) break_times.insert(break_times.begin(), now);
  posted_break = false;
  posted_any = false;
}

// Handles what is due, then steps to the nearer of target and next event. A break returns early,
// possibly short of target, and leaves break_due for In to act on.
void Machine::Impl::RunUntil(TimeNs target) {
  for (;;) {
    if (posted_any) TakePostedInput();
    // Everything due at this moment, in a fixed order.
    while (RetraceStart(vga.retraces_started + 1) <= now) {
      ++vga.retraces_started;
      if (log_sinks.Any()) {
        char line[32];
        std::snprintf(line, sizeof line, "retrace %lld",
                      static_cast<long long>(vga.retraces_started));
        Log(line);
      }
    }
    while (ScanOutStart(vga.frames_scanned + 1) <= now) ScanOut(++vga.frames_scanned);
    // The request is a single flag, so ticks that fall due while it is still set merge into one
    // interrupt.
    while (NextTimerInterrupt() <= now) {
      ++pit.fired;
      pic.requested[0] = true;
    }
    while (!key_events.empty() && key_events.front().time_ns <= now) {
      keyboard_data = key_events.front().scan_code;
      key_events.pop_front();
      pic.requested[1] = true;
      DeliverPending();  // each key event reaches the BIOS queue on its own
    }
    DeliverPending();
    if (!break_times.empty() && break_times.front() <= now) {
      break_times.erase(break_times.begin());
      break_due = true;
      return;
    }
    if (now >= target) return;
    const TimeNs next = std::min(target, NextEventAfterNow());
    // The waiter may return early; the clamp keeps time from running backwards or past the next
    // event, and the loop then looks for posted input again.
    now = time_waiter ? std::clamp(time_waiter(next), now, next) : next;
  }
}

// One pointer per thread, null until set through the returned reference; Current dereferences it
// unchecked.
Machine::Impl*& CurrentPointer() {
  thread_local Machine::Impl* current = nullptr;
  return current;
}

Machine::Impl& Current() {
  return *CurrentPointer();
}

}  // namespace pc

uint8_t PortIn(uint16_t port) {
  return pc::Current().In(port);
}
void PortOut(uint16_t port, uint8_t value) {
  pc::Current().Out(port, value);
}

void DisableInterrupts() {
  pc::Current().interrupt_flag = false;
}

void EnableInterrupts() {
  pc::Machine::Impl& m = pc::Current();
  // Set first, since DeliverPending returns at once while the flag is clear. Requests held back
  // until now run before this returns.
  m.interrupt_flag = true;
  m.DeliverPending();
}
