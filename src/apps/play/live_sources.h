// What retrace-play plays live, as sources of the live engine: a module's program on the virtual
// PC, and a chip log's playback. Each publishes the display's view as it plays, due when its
// sound reaches the device, and takes the seeks and the stop at its wait between two moments.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "apps/play/live_display.h"
#include "apps/play/options.h"
#include "formats/chiplog/chip_log.h"
#include "host/live/live_engine.h"
#include "host/live/machine_source.h"
#include "host/player/module_program.h"
#include "host/player/player_access.h"
#include "opl2/opl2.h"
#include "pc/schedule.h"

namespace host::player {
class ChipView;
}  // namespace host::player

namespace apps::play {

// The chip log's rows of `live` from what `view` read, `elapsed_s` after the last update: a struck
// note jumps to its level, which then falls as the module view's does, per 20 ms; a pair's second
// channel is marked as part of its first; the drums of rhythm mode by name. Clears the strikes.
void UpdateChipRows(host::player::ChipView& view, LiveStatus& live, double elapsed_s);

// The channels a log's screen shows: both banks of an OPL3, both chips of a dual OPL2.
ChipScreen ChipScreenFor(const formats::chiplog::ChipLogInfo& info);

// What the display shows, handed from the engine's thread to the main thread with the wall time
// it is due at (when its sound reaches the device), as the window's frames are.
class StatusBoard {
 public:
  // With `read` false nobody looks (no screen): views are not kept.
  explicit StatusBoard(LiveStatus first, bool read = true)
      : read_(read), shown_(std::move(first)) {}
  bool Read() const { return read_; }
  void Put(const LiveStatus& status, int64_t due_ns) {
    if (!read_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The engine runs a callback ahead of the device: a few entries at most are waiting.
    if (waiting_.size() >= 16) waiting_.pop_front();
    waiting_.push_back({due_ns, status});
  }
  // At once, in place of whatever was waiting (a seek: what was ahead no longer comes).
  void PutNow(const LiveStatus& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
    shown_ = status;
  }
  // The newest status due by `now_ns`.
  LiveStatus Due(int64_t now_ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!waiting_.empty() && waiting_.front().due_ns <= now_ns) {
      shown_ = std::move(waiting_.front().status);
      waiting_.pop_front();
    }
    return shown_;
  }

 private:
  struct Entry {
    int64_t due_ns;
    LiveStatus status;
  };
  const bool read_;
  std::mutex mutex_;
  std::deque<Entry> waiting_;
  LiveStatus shown_;
};

// Shown on a terminal: control codes (and so escape sequences) become blanks.
std::string Printable(const std::string& text);

// The module as the player program on the virtual PC: after each timer interrupt the display's
// view, due when the interrupt's sound reaches the device; the arrow keys' jumps at the program's
// wait between two interrupts, shown at once, paused or not.
class ModuleSource final : public host::live::LiveSource, private host::player::ModuleProgramHost {
 public:
  // `module` must have passed CheckModule and must outlive the source.
  ModuleSource(std::span<const uint8_t> module, StatusBoard& board, LiveStatus base,
               opl2::Profile chip = opl2::Profile::kYm3812);
  void Run(host::live::LiveEngine& engine) override {
    engine_ = &engine;
    machine_.Run(engine);
  }
  void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override {
    machine_.RenderChip(time_ns, out);
  }
  pc::TimeNs Now() const override { return machine_.Now(); }
  void OnControl(const host::live::Control& control) override { machine_.OnControl(control); }

 private:
  bool AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                      const host::player::InterruptClock& clock) override;
  void OnSeekOrStop(const host::live::Control& control);

  host::live::MachineSource machine_;
  StatusBoard& board_;
  LiveStatus live_;
  host::live::LiveEngine* engine_ = nullptr;
  host::player::PlayerView previous_;
  bool stop_ = false;
};

struct ChipLogPlayback;

// A chip log held in memory (checked whole before): it renders the chip's samples as they are
// asked for and seeks by 10 s; its time is the sound handed over, so a seek moves the log's
// position, not the time. Its end ends the run.
class ChipLogSource final : public host::live::LiveSource {
 public:
  // `in_memory` holds the log's bytes (input_bytes), checked whole before; it plays round its
  // loop point for ever, or to its end when it has none.
  ChipLogSource(const PlayOptions& in_memory, const formats::chiplog::ChipLogInfo& info,
                uint64_t total_samples, StatusBoard& board, LiveStatus live);
  ~ChipLogSource() override;

  void Run(host::live::LiveEngine& engine) override;
  void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override;
  pc::TimeNs Now() const override { return now_; }
  void OnControl(const host::live::Control& control) override;
  // The log's chip makes clock / 72 samples a second (49,716 at the PC's 3,579,545 Hz).
  double ChipRateHz() const {
    return info_.clock_hz / static_cast<double>(pc::kOplClocksPerSample);
  }
  // 2 for an OPL3's or two OPL2s' log (unless --mono), else 1.
  int Channels() const;

 private:
  PlayOptions in_memory_;
  formats::chiplog::ChipLogInfo info_;
  uint64_t total_;
  std::unique_ptr<ChipLogPlayback> playback_;
  StatusBoard& board_;
  LiveStatus live_;
  host::live::LiveEngine* engine_ = nullptr;
  uint64_t handed_ = 0;  // chip samples asked for so far
  pc::TimeNs now_ = 0;
  bool stop_ = false, done_ = false;
};

}  // namespace apps::play
