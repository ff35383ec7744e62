/*
 * Runs the program on its own thread and paces it through WaitFor, the machine's time waiter.
 * Frames get their due times from the same pacer state that WaitFor advances.
 */
#include "host/window/show_thread.h"

#include <sstream>

namespace host::window {

ShowThread::ShowThread(void (*program)(), FrameQueue* frames, std::function<void()> wake)
    : program_(program),
      frames_(frames),
      wake_(std::move(wake)),
      // Nobody takes the chip's output, and kept writes would pile up.
      machine_(pc::MachineConfig{.chip_sound = false}) {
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
    // Set after result_ and before the wake, so a loop that wakes finds Ended() true and the
    // result already stored.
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
  // Returning early lets the clock run slightly ahead. Deadlines are counted from the origin, not
  // from the previous move, so skipped waits do not add up.
  if (!WorthSleeping(deadline, now)) return;
  ++sleeps_;
  SleepUntilWall(deadline);
}

std::string ShowThread::Report() const {
  std::ostringstream s;
  s << "show paced by the wall clock: " << pacer_.resyncs << " clock resyncs, " << sleeps_
    << " sleeps in " << moves_ << " clock moves";
  return s.str();
}

}  // namespace host::window
