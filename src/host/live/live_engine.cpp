#include "host/live/live_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace host::live {

namespace {
// A callback this much off the smoothed wall mapping (a stall of the device's thread) starts the
// mapping afresh instead of bending it.
constexpr int64_t kRemapAfterNs = 50'000'000;
// Weight of each callback's reading: the callbacks' own jitter is smoothed out of the frames'
// times, while a device clock off by a fraction of a percent is followed within a few callbacks.
constexpr int64_t kOffsetSmoothing = 8;
}  // namespace

LiveEngine::LiveEngine(LiveSource& source, double device_rate_hz,
                       std::unique_ptr<ChipSoundConverter> converter, std::function<void()> wake,
                       std::function<int64_t()> wall_now)
    : source_(source),
      rate_hz_(device_rate_hz),
      converter_(std::move(converter)),
      wake_(std::move(wake)),
      wall_now_(std::move(wall_now)),
      fiber_([this] { RunSource(); }) {}

LiveEngine::~LiveEngine() = default;

void LiveEngine::RunSource() {
  try {
    source_.Run(*this);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void LiveEngine::WaitUntil(pc::TimeNs time_ns) {
  next_move_ns_ = time_ns;
  controls_cut_wait_ = false;
  for (;;) {
    DeliverControls();
    if (time_ns <= run_to_ns_) return;
    fiber_.Suspend();
  }
}

pc::TimeNs LiveEngine::WaitForTimeOrControl(pc::TimeNs time_ns) {
  next_move_ns_ = time_ns;
  controls_cut_wait_ = true;
  for (bool waited = false;; waited = true) {
    const bool delivered = DeliverControls();
    if (time_ns <= run_to_ns_) return time_ns;
    if (delivered && waited) return std::min(time_ns, rendered_to_ns_);
    fiber_.Suspend();
  }
}

bool LiveEngine::DeliverControls() {
  if (!controls_waiting_.load()) return false;
  std::vector<Control> controls;
  {
    std::lock_guard<std::mutex> lock(controls_mutex_);
    controls.swap(controls_);
    controls_waiting_ = false;
  }
  for (const Control& control : controls) source_.OnControl(control);
  return !controls.empty();
}

pc::TimeNs LiveEngine::TimeOfSample(uint64_t sample) const {
  // Exact for any length of run: whole seconds and the rest apart.
  const auto rate = static_cast<uint64_t>(rate_hz_);
  return static_cast<pc::TimeNs>(sample / rate * 1'000'000'000 +
                                 sample % rate * 1'000'000'000 / rate);
}

void LiveEngine::NoteWallOffset(int64_t offset_ns) {
  if (!wall_offset_known_ || std::llabs(offset_ns - wall_offset_ns_) > kRemapAfterNs) {
    wall_offset_ns_ = offset_ns;
    wall_offset_known_ = true;
    return;
  }
  wall_offset_ns_ += (offset_ns - wall_offset_ns_) / kOffsetSmoothing;
}

void LiveEngine::Post(const Control& control) {
  if (control.kind == Control::Kind::kKey) {
    int64_t none = 0;
    key_posted_ns_.compare_exchange_strong(none, wall_now_());
  }
  std::lock_guard<std::mutex> lock(controls_mutex_);
  controls_.push_back(control);
  controls_waiting_ = true;
}

void LiveEngine::Stop() {
  stopping_ = true;
  Post({Control::Kind::kStop});
}

void LiveEngine::MarkEnded() {
  {
    std::lock_guard<std::mutex> lock(end_mutex_);
    ended_ = true;
  }
  end_changed_.notify_all();
  wake_();
}

void LiveEngine::Fill(int16_t* out, size_t count) {
  const int64_t now = wall_now_();
  ++counters_.callbacks;
  const bool stopping = stopping_.load();
  if (paused_.load() && !stopping) {
    // Time stands still; controls still reach the source (a seek shows at once), and the wall
    // mapping starts afresh when the sound goes on.
    if (!source_done_ && controls_waiting_.load()) source_done_ = !fiber_.Resume();
    std::memset(out, 0, count * sizeof *out);
    wall_offset_known_ = false;
    last_callback_ns_ = 0;
    return;
  }
  // This callback's frames are the source's moments [first, first + frames / rate).
  const pc::TimeNs first_ns = TimeOfSample(asked_samples_);
  asked_samples_ += count / static_cast<size_t>(converter_->Channels());
  NoteWallOffset(now - first_ns);
  // The first callbacks come as the device starts, not at its pace.
  if (counters_.callbacks > 10 && last_callback_ns_ != 0 && !source_done_) {
    counters_.change_to_sound_max_ns =
        std::max(counters_.change_to_sound_max_ns, now - last_callback_ns_ + converter_->LeadNs());
  }
  last_callback_ns_ = now;

  if (!source_done_) {
    if (const int64_t posted = key_posted_ns_.exchange(0); posted != 0) {
      // The key reaches the source at its next move, or where its wait is cut short; the sound
      // of that moment is due at the device that far into this callback's buffer.
      const pc::TimeNs arrival =
          controls_cut_wait_ ? std::min(next_move_ns_, rendered_to_ns_) : next_move_ns_;
      const int64_t latency = now - posted + (arrival - first_ns);
      ++counters_.keys;
      counters_.key_to_sound_total_ns += latency;
      counters_.key_to_sound_max_ns = std::max(counters_.key_to_sound_max_ns, latency);
    }
    run_to_ns_ = TimeOfSample(asked_samples_) + converter_->LeadNs();
    source_done_ = !fiber_.Resume();
    // Up to where the source stands, nothing more can happen: the sound is complete to there.
    // After the end, the tail once the program's end silenced the chip.
    const pc::TimeNs sound_to = source_done_ ? source_.Now() : run_to_ns_;
    if (sound_to > rendered_to_ns_) {
      chip_samples_.clear();
      source_.RenderChip(sound_to, chip_samples_);
      converter_->Push(chip_samples_);
      rendered_to_ns_ = sound_to;
    }
    if (source_done_) converter_->Flush();
  }

  const size_t got = stopping ? 0 : converter_->Take(out, count);
  if (got < count) {
    std::memset(out + got, 0, (count - got) * sizeof *out);
    if (!source_done_ && !stopping) ++counters_.underruns;
  }
  if (const double volume = volume_.load(); volume != 1.0) {
    for (size_t i = 0; i < got; ++i) {
      const double v = out[i] * volume;
      out[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
  }
  if (source_done_ && (stopping || converter_->Waiting() == 0) && !ended_.load()) MarkEnded();
}

void LiveEngine::Join() {
  std::unique_lock<std::mutex> lock(end_mutex_);
  end_changed_.wait(lock, [this] { return ended_.load(); });
  if (failure_) std::rethrow_exception(failure_);
}

std::string LiveEngine::Report(bool audible) const {
  std::ostringstream s;
  s << "paced by " << (audible ? "the sound device" : "a timer at a sound device's pace") << " at "
    << rate_hz_ << " Hz: " << counters_.callbacks << " callbacks, " << counters_.underruns
    << " underruns, lead " << static_cast<double>(converter_->LeadNs()) / 1e6
    << " ms, a change at the device " << static_cast<double>(counters_.change_to_sound_max_ns) / 1e6
    << " ms later at most";
  if (counters_.keys > 0) {
    s << ", key to sound "
      << static_cast<double>(counters_.key_to_sound_total_ns) /
             static_cast<double>(counters_.keys) / 1e6
      << " ms on average, " << static_cast<double>(counters_.key_to_sound_max_ns) / 1e6
      << " ms at most";
  }
  return s.str();
}

}  // namespace host::live
