#include "host/window/show_thread.h"

namespace host::window {

namespace {
// Sound is rendered at least this often even while the clock runs without sleeping (catching up
// after a stall), so the device gets it in pieces smaller than its buffer's target fill.
constexpr pc::TimeNs kMaxUnrenderedNs = 5'000'000;
}  // namespace

ShowThread::ShowThread(void (*program)(), AudioPath* audio, FrameQueue* frames,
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
      if (frames_->Put(s, WallTimeOf(pacer_, s.time_ns, WallNowNs()))) wake_();
    });
  }
}

ShowThread::~ShowThread() {
  if (thread_.joinable()) thread_.join();
}

void ShowThread::Start() {
  thread_ = std::thread([this] {
    result_ = machine_.Run(program_);
    // The tail after the exit hooks silenced the chip.
    if (audio_) RenderSoundTo(machine_.Now());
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
  const DeviceDemand demand = audio_ ? audio_->Demand() : DeviceDemand{};
  switch (NextPaceStep(deadline, now, audio_ != nullptr, demand.next_callback_ns)) {
    case PaceStep::kRunOn:
      // Catching up after a stall runs without waits: the sound still goes out in pieces.
      if (audio_ && target_ns - rendered_to_ns_ >= kMaxUnrenderedNs &&
          !WorthSleeping(deadline, now)) {
        RenderSoundTo(target_ns);
      }
      return;
    case PaceStep::kWaitForDevice: {
      // The sound up to the moment goes out before the wait, so the device has it in time.
      RenderSoundTo(target_ns);
      ++sleeps_;
      DeviceDemand seen = demand;
      // Until the device asks again, then on while the moment lies beyond its next callback;
      // a device that has stopped calling leaves the wall clock to wake the show.
      while (audio_->WaitForCallbackAfter(seen, deadline)) {
        seen = audio_->Demand();
        if (NextPaceStep(deadline, WallNowNs(), true, seen.next_callback_ns) !=
            PaceStep::kWaitForDevice) {
          return;
        }
      }
      return;
    }
    case PaceStep::kSleep:
      ++sleeps_;
      SleepUntilWall(deadline);
      return;
  }
}

void ShowThread::RenderSoundTo(pc::TimeNs time_ns) {
  samples_.clear();
  machine_.RenderChip(time_ns, samples_);
  audio_->Produce(samples_);
  rendered_to_ns_ = time_ns;
}

}  // namespace host::window
