// A program on the virtual PC as the live engine's source: the intro, or a module's player. The
// machine's waits become the engine's; keys and break requests that come while it waits for a
// later callback reach the machine at the first moment whose sound is not yet made, between two
// of its own moments, as a key reaches a PC between its timer's ticks.
#pragma once

#include <functional>

#include "host/live/live_engine.h"
#include "pc/machine.h"

namespace host::live {

class MachineSource : public LiveSource {
 public:
  // `run` runs the program on the machine (Machine::Run, or a function that calls it).
  explicit MachineSource(std::function<pc::RunResult(pc::Machine&)> run,
                         const pc::MachineConfig& config = {})
      : run_(std::move(run)), machine_(config) {}

  pc::Machine& Machine() { return machine_; }
  // How the program ended, once the engine has ended.
  const pc::RunResult& Result() const { return result_; }
  // Seeks, and a stop in place of the break request it would otherwise be.
  void OnSeekOrStop(std::function<void(const Control&)> handler) { handler_ = std::move(handler); }

  void Run(LiveEngine& engine) override {
    machine_.SetTimeWaiterCutShortByInput(
        [&engine](pc::TimeNs t) { return engine.WaitForTimeOrControl(t); });
    result_ = run_(machine_);
  }
  void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override {
    machine_.RenderChip(time_ns, out);
  }
  pc::TimeNs Now() const override { return machine_.Now(); }
  void OnControl(const Control& control) override {
    switch (control.kind) {
      case Control::Kind::kKey:
        machine_.PostKey(static_cast<uint8_t>(control.value));
        return;
      case Control::Kind::kBreak:
        machine_.PostBreak();
        return;
      case Control::Kind::kSeek:
      case Control::Kind::kStop:
        if (handler_) {
          handler_(control);
        } else if (control.kind == Control::Kind::kStop) {
          machine_.PostBreak();
        }
        return;
    }
  }

 private:
  std::function<pc::RunResult(pc::Machine&)> run_;
  std::function<void(const Control&)> handler_;
  pc::Machine machine_;
  pc::RunResult result_;
};

}  // namespace host::live
