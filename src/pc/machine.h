// The virtual PC as the host sees it: build one, run the program (or a test's code) on it, script
// key events, watch ports, frames and chip writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "opl2/opl2.h"
#include "pc/listeners.h"

namespace pc {

// Virtual time in nanoseconds since the machine started. Device schedules are computed from exact
// crystal ratios and rounded down to whole nanoseconds, event by event, so they never drift.
using TimeNs = int64_t;

struct MachineConfig {
  // Free conventional memory for the run-time heap (a 640 KB machine with DOS and the program
  // loaded leaves about this much).
  uint32_t free_memory_bytes = 500000;
  // Keep the FM chip's writes for RenderChip. Without it the chip's registers still take every
  // write, but no sound is made (faster, for runs that only look at pictures).
  bool chip_sound = true;
  // Which FM chip the sound card has: the YM3812 itself, or an OPL3 in OPL2 mode.
  opl2::Profile chip_profile = opl2::Profile::kYm3812;
};

// One frame as the VGA scans it out: palette indices and the 256 colours (6-bit components).
struct Snapshot {
  uint8_t video_mode = 0;  // 0x13 or 0x03 (text: a blank screen)
  uint64_t retrace = 0;    // the retrace this frame follows (the first is 1)
  TimeNs time_ns = 0;      // when its scan-out began
  uint8_t pixels[64000] = {};
  uint8_t palette[256][3] = {};
};

// Whether two frames show the same picture, whatever their times.
inline bool SamePicture(const Snapshot& a, const Snapshot& b) {
  return a.video_mode == b.video_mode && std::memcmp(a.pixels, b.pixels, sizeof a.pixels) == 0 &&
         std::memcmp(a.palette, b.palette, sizeof a.palette) == 0;
}

struct PortEvent {
  TimeNs time_ns;
  uint16_t port;
  uint8_t value;
  bool is_write;
};

// A register write as it reached the FM chip, stamped with the chip's own timeline.
struct ChipWrite {
  TimeNs time_ns;
  uint8_t reg;
  uint8_t value;
};

struct RunResult {
  int exit_code = 0;           // low 8 bits of the program's exit code
  bool break_request = false;  // ended by a break (Ctrl+C / Ctrl+Break)
  std::string standard_output;
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs `entry` as the program: run-time start-up (program state cleared, vectors recorded),
  // then `entry`; returning from it ends the program with exit code 0. Returns once the program
  // has ended and its exit hooks have run. Only one machine runs at a time per thread.
  RunResult Run(void (*entry)());

  // --- scripted input (deterministic) ---
  void ScheduleKey(TimeNs time_ns, uint8_t scan_code);  // set-1 code: press, or release | 0x80
  void ScheduleBreak(TimeNs time_ns);                   // a break request at that moment

  // --- live input, from any thread (the window's event loop) ---
  // The key event or break request reaches the machine at its next move of the clock.
  void PostKey(uint8_t scan_code);
  void PostBreak();

  // --- for tests and the recorder, from inside a running program ---
  // Lets virtual time pass up to `time_ns` as a wait would, delivering every interrupt and event
  // due on the way.
  void AdvanceTo(TimeNs time_ns);
  TimeNs Now() const;

  // --- observers ---
  // Each adds a listener, told after those added before it; the id takes it away again
  // (StopListening), and callers that listen for the whole run may drop it. Listeners rather
  // than one sink each, so that a host part (the video, the frame files, a sound capture) hooks
  // on by itself and nobody fans out by hand. Nobody listening costs nothing: the VGA takes no
  // snapshot, the bus formats no line.
  ListenerId OnFrame(std::function<void(const Snapshot&)> sink);
  ListenerId OnPort(std::function<void(const PortEvent&)> sink, bool include_reads = false);
  ListenerId OnChipWrite(std::function<void(const ChipWrite&)> sink);
  // One line per event for the recorder's log: "<ns> <what>".
  ListenerId OnLogLine(std::function<void(TimeNs, const std::string&)> sink, bool include_reads);
  // Not from inside a listener.
  void StopListening(ListenerId id);

  // Called with each new moment before the clock moves there: a real-time host sleeps in it
  // until the wall clock gets there (without one, the clock is deterministic and jumps).
  void SetTimeWaiter(std::function<void(TimeNs)> waiter);
  // The same, for a waiter that returns the moment the clock moves to: that one, or an earlier
  // one (not before the present) where input posted meanwhile is to arrive, as a key reaches a
  // PC between two of its timer's ticks.
  void SetTimeWaiterCutShortByInput(std::function<TimeNs(TimeNs)> waiter);

  // --- state for tests ---
  uint8_t ReadMemory(uint32_t linear) const;
  void WriteMemory(uint32_t linear, uint8_t value);
  uint32_t BiosTickCount() const;    // 0040:006C
  uint64_t RetraceCount() const;     // retraces since start
  uint64_t TimerInterrupts() const;  // IRQ 0 deliveries
  uint64_t ChipWriteCount() const;
  uint8_t OplRegister(uint8_t reg) const;  // the chip's register file
  uint8_t VideoMode() const;
  uint16_t TimerDivisor() const;    // PIT channel 0 (65,536 reads as 0)
  const uint8_t* Palette() const;   // 256 x 3 DAC values
  int KeyboardQueueLength() const;  // keys waiting in the BIOS queue

  // Renders the FM chip's output up to `time_ns` at its own rate (3,579,545 / 72 Hz).
  void RenderChip(TimeNs time_ns, std::vector<int16_t>& out);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
