// A RAD module as a player: the intro's own player (src/music) on the virtual PC, rendered
// offline pass by pass (module_render) or run live on the engine, where the arrow keys jump
// through the order list.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/live/machine_source.h"
#include "host/player/module_program.h"
#include "host/player/player.h"

namespace host::player {

class ModulePlayer final : public Player {
 public:
  // `module` must have passed CheckModule. `file_name`: its file, for the messages and a VGM's
  // title where the module has no description.
  ModulePlayer(std::vector<uint8_t> module, std::string file_name, PlayerSetup setup);

  const PlayerTags& Tags() const override { return tags_; }
  double ChipRateHz() const override { return pc::kOplSampleRateHz; }
  int Channels() const override { return 1; }
  bool Opl3() const override { return false; }
  bool HasLoop() const override { return true; }
  std::string LeftOut() const override { return ""; }
  bool LengthOf(const PlayLength& length, pc::TimeNs& length_ns,
                problem::Problem& problem) override;
  PlaySummary Render(const PlayLength& length, const PlaySinks& sinks) override;
  void DescribeLive(LiveStatus& status) const override;
  std::unique_ptr<live::LiveSource> MakeLiveSource(StatusBoard& board,
                                                   const LiveStatus& base) override;

 private:
  std::vector<uint8_t> module_;
  std::string file_name_;
  PlayerSetup setup_;
  PlayerTags tags_;
};

// The module as the player program on the virtual PC: after each timer interrupt the display's
// view, due when the interrupt's sound reaches the device; the arrow keys' jumps at the program's
// wait between two interrupts, shown at once, paused or not.
class ModuleSource final : public live::LiveSource, private ModuleProgramHost {
 public:
  // `module` must have passed CheckModule and must outlive the source.
  ModuleSource(std::span<const uint8_t> module, StatusBoard& board, LiveStatus base,
               opl2::Profile chip = opl2::Profile::kYm3812);
  void Run(live::LiveEngine& engine) override {
    engine_ = &engine;
    machine_.Run(engine);
  }
  void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override {
    machine_.RenderChip(time_ns, out);
  }
  pc::TimeNs Now() const override { return machine_.Now(); }
  void OnControl(const live::Control& control) override { machine_.OnControl(control); }

 private:
  bool AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                      const InterruptClock& clock) override;
  void OnSeekOrStop(const live::Control& control);

  live::MachineSource machine_;
  StatusBoard& board_;
  LiveStatus live_;
  live::LiveEngine* engine_ = nullptr;
  PlayerView previous_;
  bool stop_ = false;
};

}  // namespace host::player
