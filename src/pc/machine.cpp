// The host's side of the virtual PC.
#include <stdexcept>

#include "pc/machine_state.h"

namespace pc {

// Holds the host's entry points to one virtual PC, nearly all of them thin calls into the shared
// Impl state. Construction resets the FM chip and starts the BIOS; Run then carries one program to
// its end. Both make the machine current for that span and put the previous one back after it.
// Scheduled input goes into time-ordered queues, posted input waits behind a mutex, and listeners
// of four kinds draw ids from one counter.
Machine::Impl*& CurrentPointer();

Machine::Machine(MachineConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = config;
  opl2::Reset(impl_->opl.chip, {.profile = config.chip_profile});
  Impl*& current = CurrentPointer();
  Impl* previous = current;
  current = impl_.get();
  impl_->BiosStart();
  current = previous;
}

Machine::~Machine() = default;

RunResult Machine::Run(void (*entry)()) {
  if (impl_->ran) throw std::logic_error("a machine runs one program");
  // Set before anything can throw, so a run that fails also uses up the machine.
  impl_->ran = true;
  Impl*& current = CurrentPointer();
  Impl* previous = current;
  current = impl_.get();
  RunResult result;
  try {
    impl_->RuntimeStart();
    entry();
    // End does not return: a program that falls off its end leaves through the same
    // ProgramEndSignal as one that ends itself.
    impl_->End(0);
  } catch (const ProgramEndSignal& end) {
    result.exit_code = end.exit_code;
  } catch (...) {
    current = previous;
    throw;
  }
  current = previous;
  result.break_request = impl_->runtime.break_request;
  result.standard_output = impl_->runtime.standard_output;
  return result;
}

void Machine::ScheduleKey(TimeNs time_ns, uint8_t scan_code) {
  auto& events = impl_->key_events;
  // Searching from the back puts a key after those of equal time: with 10, 20, 20 queued, another
  // 20 goes last and a 15 goes after the 10.
  auto at = events.end();
  while (at != events.begin() && std::prev(at)->time_ns > time_ns) --at;
  events.insert(at, {time_ns, scan_code});
}

void Machine::ScheduleBreak(TimeNs time_ns) {
  auto& times = impl_->break_times;
  times.insert(std::upper_bound(times.begin(), times.end(), time_ns), time_ns);
}

void Machine::PostKey(uint8_t scan_code) {
  std::lock_guard<std::mutex> lock(impl_->posted_mutex);
  impl_->posted_keys.push_back(scan_code);
  // Raised after the push and under the lock, so a reader that sees the flag and then locks finds
  // the code already queued.
  impl_->posted_any = true;
}

void Machine::PostBreak() {
  std::lock_guard<std::mutex> lock(impl_->posted_mutex);
  impl_->posted_break = true;
  impl_->posted_any = true;
}

void Machine::AdvanceTo(TimeNs time_ns) {
  Impl& m = *impl_;
  if (time_ns > m.now) m.RunUntil(time_ns);
  if (m.break_due) {
    // Cleared before the interrupt, so a handler that advances time again or unwinds does not get
    // the same break twice.
    m.break_due = false;
    m.Interrupt(0x23);
  }
}

TimeNs Machine::Now() const {
  return impl_->now;
}

ListenerId Machine::OnFrame(std::function<void(const Snapshot&)> sink) {
  // The increment comes first, so ids start at 1; an empty sink uses up a number but returns 0.
  return impl_->frame_sinks.Add(++impl_->last_listener_id, std::move(sink));
}
ListenerId Machine::OnPort(std::function<void(const PortEvent&)> sink, bool include_reads) {
  return impl_->port_sinks.Add(++impl_->last_listener_id, std::move(sink), include_reads);
}
ListenerId Machine::OnChipWrite(std::function<void(const ChipWrite&)> sink) {
  return impl_->chip_sinks.Add(++impl_->last_listener_id, std::move(sink));
}
ListenerId Machine::OnLogLine(std::function<void(TimeNs, const std::string&)> sink,
                              bool include_reads) {
  return impl_->log_sinks.Add(++impl_->last_listener_id, std::move(sink), include_reads);
}
void Machine::StopListening(ListenerId id) {
  if (id == 0) return;
  impl_->frame_sinks.Remove(id);
  impl_->port_sinks.Remove(id);
  impl_->chip_sinks.Remove(id);
  impl_->log_sinks.Remove(id);
}
void Machine::SetTimeWaiter(std::function<void(TimeNs)> waiter) {
  // An empty function must be caught here, because the wrapper below would count as set and throw
  // when called.
  if (!waiter) {
    impl_->time_waiter = nullptr;
    return;
  }
  impl_->time_waiter = [waiter = std::move(waiter)](TimeNs next) {
    waiter(next);
    return next;
  };
}

void Machine::SetTimeWaiterCutShortByInput(std::function<TimeNs(TimeNs)> waiter) {
  impl_->time_waiter = std::move(waiter);
}

uint8_t Machine::ReadMemory(uint32_t linear) const {
  return impl_->Read8(linear);
}
void Machine::WriteMemory(uint32_t linear, uint8_t value) {
  impl_->Write8(linear, value);
}
uint32_t Machine::BiosTickCount() const {
  return impl_->Read16(kBdaTickCount) |
         (static_cast<uint32_t>(impl_->Read16(kBdaTickCount + 2)) << 16);
}
uint64_t Machine::RetraceCount() const {
  return static_cast<uint64_t>(impl_->vga.retraces_started);
}
uint64_t Machine::TimerInterrupts() const {
  return impl_->timer_interrupts;
}
uint64_t Machine::ChipWriteCount() const {
  return impl_->opl.writes;
}
uint8_t Machine::OplRegister(uint8_t reg) const {
  return impl_->opl.registers[reg];
}
uint8_t Machine::VideoMode() const {
  return impl_->vga.mode;
}
uint16_t Machine::TimerDivisor() const {
  return static_cast<uint16_t>(impl_->pit.divisor);
}
const uint8_t* Machine::Palette() const {
  return &impl_->vga.dac[0][0];
}

int Machine::KeyboardQueueLength() const {
  const int head = impl_->Read16(kBdaKeyboardHead), tail = impl_->Read16(kBdaKeyboardTail);
  const int size = impl_->Read16(kBdaKeyboardEnd) - impl_->Read16(kBdaKeyboardStart);
  // The remainder can be negative once the tail has wrapped: in a 32-byte ring, head 0x3C and tail
  // 0x20 give -28, then 4, so 2 keys of one word each.
  return ((tail - head) % size + size) % size / 2;
}

void Machine::RenderChip(TimeNs time_ns, std::vector<int16_t>& out) {
  if (!impl_->config.chip_sound) throw std::logic_error("the machine was built without chip sound");
  impl_->OplRenderTo(OplSampleAtOrAfter(time_ns), &out);
}

}  // namespace pc
