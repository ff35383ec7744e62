#include "host/window/device_clocked_show.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace host::window {

namespace {
// A callback this much off the smoothed wall mapping (a pause, a stall of the device's thread)
// starts the mapping afresh instead of bending it.
constexpr int64_t kRemapAfterNs = 50'000'000;
// Weight of each callback's reading: the callbacks' own jitter is smoothed out of the frames'
// times, while a device clock off by a fraction of a percent is followed within a few callbacks.
constexpr int64_t kOffsetSmoothing = 8;
}  // namespace

DeviceClockedShow::DeviceClockedShow(void (*program)(), double device_rate_hz,
                                     std::unique_ptr<ChipSoundConverter> converter,
                                     FrameQueue* frames, std::function<void()> wake,
                                     std::function<int64_t()> wall_now, opl2::Profile chip_profile)
    : program_(program),
      rate_hz_(device_rate_hz),
      converter_(std::move(converter)),
      frames_(frames),
      wake_(std::move(wake)),
      wall_now_(std::move(wall_now)),
      machine_(pc::MachineConfig{.chip_profile = chip_profile}),
      fiber_([this] { RunShow(); }) {
  // The program waits for time to pass; time passes only as far as the device has asked for.
  machine_.SetTimeWaiter([this](pc::TimeNs t) {
    next_move_ns_ = t;
    while (t > run_to_ns_) fiber_.Suspend();
  });
  if (frames_) {
    machine_.OnFrame([this](const pc::Snapshot& s) {
      if (frames_->Put(s, WallTimeOf(s.time_ns))) wake_();
    });
  }
}

DeviceClockedShow::~DeviceClockedShow() = default;

void DeviceClockedShow::RunShow() {
  try {
    result_ = machine_.Run(program_);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

pc::TimeNs DeviceClockedShow::TimeOfSample(uint64_t sample) const {
  // Exact for any length of show: whole seconds and the rest apart.
  const auto rate = static_cast<uint64_t>(rate_hz_);
  return static_cast<pc::TimeNs>(sample / rate * 1'000'000'000 +
                                 sample % rate * 1'000'000'000 / rate);
}

void DeviceClockedShow::NoteWallOffset(int64_t offset_ns) {
  if (!wall_offset_known_ || std::llabs(offset_ns - wall_offset_ns_) > kRemapAfterNs) {
    wall_offset_ns_ = offset_ns;
    wall_offset_known_ = true;
    return;
  }
  wall_offset_ns_ += (offset_ns - wall_offset_ns_) / kOffsetSmoothing;
}

void DeviceClockedShow::PostKey(uint8_t scan_code) {
  int64_t none = 0;
  key_posted_ns_.compare_exchange_strong(none, wall_now_());
  machine_.PostKey(scan_code);
}

void DeviceClockedShow::Fill(int16_t* out, size_t count) {
  const int64_t now = wall_now_();
  ++counters_.callbacks;
  // This callback's samples are the show's moments [first, first + count / rate).
  const pc::TimeNs first_ns = TimeOfSample(asked_samples_);
  asked_samples_ += count;
  NoteWallOffset(now - first_ns);
  // The first callbacks come as the device starts, not at its pace.
  if (counters_.callbacks > 10 && !program_done_) {
    counters_.change_to_sound_max_ns =
        std::max(counters_.change_to_sound_max_ns, now - last_callback_ns_ + converter_->LeadNs());
  }
  last_callback_ns_ = now;

  if (!program_done_) {
    if (const int64_t posted = key_posted_ns_.exchange(0); posted != 0) {
      // The key reaches the show at its next move; the sound of that moment is due at the
      // device that far into this callback's buffer.
      const int64_t latency = now - posted + (next_move_ns_ - first_ns);
      ++counters_.keys;
      counters_.key_to_sound_total_ns += latency;
      counters_.key_to_sound_max_ns = std::max(counters_.key_to_sound_max_ns, latency);
    }
    run_to_ns_ = TimeOfSample(asked_samples_) + converter_->LeadNs();
    fiber_.Resume();
    program_done_ = fiber_.Finished();
    // Up to where the show stands, nothing more can happen: the sound is complete to there.
    // After the end, the tail once the exit hooks silenced the chip.
    const pc::TimeNs sound_to = program_done_ ? machine_.Now() : run_to_ns_;
    if (sound_to > rendered_to_ns_) {
      chip_samples_.clear();
      machine_.RenderChip(sound_to, chip_samples_);
      converter_->Push(chip_samples_);
      rendered_to_ns_ = sound_to;
    }
    if (program_done_) converter_->Flush();
  }

  const size_t got = converter_->Take(out, count);
  if (got < count) {
    std::memset(out + got, 0, (count - got) * sizeof *out);
    if (!program_done_) ++counters_.underruns;
  }
  if (program_done_ && converter_->Waiting() == 0 && !ended_.load()) {
    {
      std::lock_guard<std::mutex> lock(end_mutex_);
      ended_ = true;
    }
    end_changed_.notify_all();
    wake_();
  }
}

pc::RunResult DeviceClockedShow::Join() {
  std::unique_lock<std::mutex> lock(end_mutex_);
  end_changed_.wait(lock, [this] { return ended_.load(); });
  if (failure_) std::rethrow_exception(failure_);
  return result_;
}

DeviceClockCounters DeviceClockedShow::Counters() const {
  return counters_;
}

std::string DeviceClockedShow::Report() const {
  std::ostringstream s;
  s << "show paced by the sound device at " << rate_hz_ << " Hz: " << counters_.callbacks
    << " callbacks, " << counters_.underruns << " underruns, lead "
    << static_cast<double>(converter_->LeadNs()) / 1e6 << " ms, a change in the show at the device "
    << static_cast<double>(counters_.change_to_sound_max_ns) / 1e6 << " ms later at most";
  if (counters_.keys > 0) {
    s << ", key to sound "
      << static_cast<double>(counters_.key_to_sound_total_ns) /
             static_cast<double>(counters_.keys) / 1e6
      << " ms on average, " << static_cast<double>(counters_.key_to_sound_max_ns) / 1e6
      << " ms at most";
  }
  return s.str();
}

}  // namespace host::window
