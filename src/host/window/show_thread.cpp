#include "host/window/show_thread.h"

#include <chrono>

namespace host::window {

namespace {
// Sound is rendered at least this often even while the clock runs without sleeping (catching up
// after a stall), so the device gets it in pieces smaller than its buffer's target fill.
constexpr pc::TimeNs kMaxUnrenderedNs = 5'000'000;
}  // namespace

ShowThread::ShowThread(void (*program)(), AudioPath* audio, LatestFrame* frames,
                       std::function<void()> wake)
    : program_(program),
      audio_(audio),
      frames_(frames),
      wake_(std::move(wake)),
      // Without a sound device nobody takes the chip's output, and kept writes would pile up.
      machine_(pc::MachineConfig{.chip_sound = audio != nullptr}) {
  machine_.SetTimeWaiter([this](pc::TimeNs t) { WaitFor(t); });
  if (frames_) {
    machine_.OnFrame([this](const pc::Snapshot& s) {
      if (frames_->Put(s)) wake_();
    });
  }
}

ShowThread::~ShowThread() {
  if (thread_.joinable()) thread_.join();
}

void ShowThread::Start() {
  thread_ = std::thread([this] {
    result_ = machine_.Run(program_);
    if (audio_) {
      // The tail after the exit hooks silenced the chip.
      samples_.clear();
      machine_.RenderChip(machine_.Now(), samples_);
      audio_->Produce(samples_);
    }
    ended_ = true;
    wake_();
  });
}

pc::RunResult ShowThread::Join() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

void ShowThread::WaitFor(pc::TimeNs target_ns) {
  ++moves_;
  const int64_t now = WallNowNs();
  const int64_t deadline = WallDeadline(pacer_, target_ns, now);
  const bool sleep = WorthSleeping(deadline, now);
  if (audio_ && (sleep || target_ns - rendered_to_ns_ >= kMaxUnrenderedNs)) {
    // The sound for the coming stretch goes out before the wait, so the device has it in time.
    samples_.clear();
    machine_.RenderChip(target_ns, samples_);
    audio_->Produce(samples_);
    rendered_to_ns_ = target_ns;
  }
  if (sleep) {
    ++sleeps_;
    SleepUntilWall(deadline);
  }
}

}  // namespace host::window
