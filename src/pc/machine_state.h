// The virtual PC's devices, all in one place. Each device's behaviour lives in its own file; this
// header is shared by them and by the host-facing Machine.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "opl2/opl2.h"
#include "pc/listeners.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/schedule.h"

namespace pc {

inline constexpr uint32_t kMemoryBytes = 0x110000;  // 1 MiB plus the wrap-around above it
inline constexpr uint32_t kScreenLinear = 0xA0000;
inline constexpr uint32_t kConventionalTop = 0xA0000;  // 640 KB

// BIOS data area (segment 0x40).
inline constexpr uint32_t kBdaVideoMode = 0x449;
inline constexpr uint32_t kBdaKeyboardHead = 0x41A;
inline constexpr uint32_t kBdaKeyboardTail = 0x41C;
inline constexpr uint32_t kBdaKeyboardBuffer = 0x41E;  // 16 words, offsets 0x1E..0x3D
inline constexpr uint32_t kBdaTickCount = 0x46C;
inline constexpr uint32_t kBdaMidnight = 0x470;
inline constexpr uint32_t kBdaKeyboardStart = 0x480;
inline constexpr uint32_t kBdaKeyboardEnd = 0x482;

// Thrown by ProgramEnd to unwind back to Machine::Run.
struct ProgramEndSignal {
  int exit_code;
};

struct PicState {
  bool requested[8] = {};   // IRR
  bool in_service[8] = {};  // ISR
};

struct PitState {
  uint32_t divisor = 65536;
  TimeNs base_ns = 0;  // when the current count was loaded
  int64_t fired = 0;   // interrupts raised since base_ns
  uint8_t low_byte = 0;
  bool expect_high = false;  // lobyte/hibyte access: the low byte has been written
};

struct VgaState {
  uint8_t mode = 0x03;
  uint8_t dac[256][3] = {};
  uint8_t write_index = 0;
  uint8_t read_index = 0;
  int write_component = 0;
  int read_component = 0;
  int64_t retraces_started = 0;  // retrace k >= 1 whose start has passed
  int64_t frames_scanned = 0;    // scan-outs that have begun (frame k follows retrace k)
};

struct KeyEvent {
  TimeNs time_ns;
  uint8_t scan_code;
};

struct OplDeviceState {
  opl2::Chip chip;
  uint8_t index = 0;
  uint8_t registers[256] = {};
  TimeNs timeline_ns = 0;  // end of the chip's last port access
  struct Pending {
    int64_t sample;  // the write reaches the chip just before this sample
    uint8_t reg;
    uint8_t value;
  };
  std::deque<Pending> pending;  // written but not yet reached by the render
  int64_t samples_rendered = 0;
  bool timers_started = false;
  uint64_t writes = 0;
};

struct HeapBlock {
  uint32_t linear;
  uint32_t bytes;
};

struct RuntimeState {
  uint32_t heap_start = 0;
  uint32_t heap_end = 0;
  std::vector<HeapBlock> free_blocks;  // sorted by address, never adjacent
  FarPtr exit_hook = {0, 0};
  FarPtr saved_vectors[19] = {};
  bool ending = false;
  bool break_request = false;
  int exit_code = 0;
  int error_code = 0;  // a run-time error in progress
  uint32_t error_location = 0;
  bool output_open = true;
  std::string standard_output;
};

// A host function that stands behind a far address.
struct Routine {
  enum Kind { kProcedure, kInterrupt } kind;
  void (*function)();
};

struct Machine::Impl {
  MachineConfig config;
  TimeNs now = 0;
  std::vector<uint8_t> memory = std::vector<uint8_t>(kMemoryBytes, 0);
  bool interrupt_flag = true;
  PicState pic;
  PitState pit;
  VgaState vga;
  OplDeviceState opl;
  RuntimeState runtime;

  std::deque<KeyEvent> key_events;
  uint8_t keyboard_data = 0;  // port 0x60
  std::vector<TimeNs> break_times;
  bool break_due = false;

  // Input posted by another thread, taken in at the next step of the clock.
  std::mutex posted_mutex;
  std::vector<uint8_t> posted_keys;
  bool posted_break = false;
  std::atomic<bool> posted_any{false};
  void TakePostedInput();

  // Polling detection: the last port access.
  uint16_t last_port = 0xFFFF;
  bool last_was_read = false;

  std::map<uint32_t, Routine> routines;  // by linear address
  uint16_t next_program_offset = 0x0010;
  FarPtr chain_target = {0, 0};
  bool chain_requested = false;

  uint64_t timer_interrupts = 0;
  bool ran = false;

  // Flagged port and log listeners take the port reads too.
  Listeners<const Snapshot&> frame_sinks;
  Listeners<const PortEvent&> port_sinks;
  Listeners<const ChipWrite&> chip_sinks;
  Listeners<TimeNs, const std::string&> log_sinks;
  ListenerId last_listener_id = 0;
  std::function<TimeNs(TimeNs)> time_waiter;
  std::unique_ptr<Snapshot> snapshot = std::make_unique<Snapshot>();

  void Log(const std::string& what) { log_sinks.Call(now, what); }

  // bus.cpp
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  void DeliverPending();
  void RunUntil(TimeNs target);
  void Interrupt(uint8_t vector);
  void CallRoutine(FarPtr address);
  TimeNs NextEventAfterNow() const;

  // vga.cpp
  uint8_t VgaStatus() const;
  TimeNs NextStatusChange() const;
  void SetVideoMode(uint8_t mode);
  void VgaWrite(uint16_t port, uint8_t value);
  uint8_t VgaRead(uint16_t port);
  void ScanOut(int64_t frame);

  // timer.cpp
  TimeNs NextTimerInterrupt() const;
  void TimerWrite(uint16_t port, uint8_t value);

  // opl_device.cpp
  void OplWritePort(uint16_t port, uint8_t value);
  uint8_t OplReadPort(uint16_t port);
  void OplRenderTo(int64_t sample_end, std::vector<int16_t>* out);

  // bios.cpp
  void BiosStart();
  void BiosTimerInterrupt();
  void BiosKeyboardInterrupt();

  // runtime.cpp
  void RuntimeStart();
  [[noreturn]] void End(int exit_code);
  [[noreturn]] void RunError(int code, uint32_t location);
  FarPtr RegisterRoutine(uint16_t segment, Routine routine);

  uint32_t Linear(FarPtr p, uint16_t offset) const {
    // The offset wraps within its 64 KB segment, as a real-mode address does.
    return (static_cast<uint32_t>(p.segment) << 4) + static_cast<uint16_t>(p.offset + offset);
  }
  uint8_t Read8(uint32_t linear) const { return memory[linear % kMemoryBytes]; }
  void Write8(uint32_t linear, uint8_t v) { memory[linear % kMemoryBytes] = v; }
  uint16_t Read16(uint32_t linear) const { return Read8(linear) | (Read8(linear + 1) << 8); }
  void Write16(uint32_t linear, uint16_t v) {
    Write8(linear, v & 0xFF);
    Write8(linear + 1, v >> 8);
  }
  FarPtr Vector(uint8_t n) const { return {Read16(n * 4u), Read16(n * 4u + 2)}; }
  void SetVector(uint8_t n, FarPtr p) {
    Write16(n * 4u, p.offset);
    Write16(n * 4u + 2, p.segment);
  }
};

// The machine the current thread's program runs on.
Machine::Impl& Current();

}  // namespace pc
