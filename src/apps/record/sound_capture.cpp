#include "apps/record/sound_capture.h"

#include <algorithm>

#include "host/console/output_file.h"
#include "host/intro/intro_block.h"
#include "pc/schedule.h"

namespace apps::record {

namespace {
// Render in slices of about 20 ms of virtual time: small buffers, few calls.
constexpr pc::TimeNs kSliceNs = 20'000'000;

formats::chiplog::Gd3Tag ChipLogTag() {
  formats::chiplog::Gd3Tag tag;
  // The show's own title, or an intro's of the user's own (--intro).
  const std::string title = host::intro::BuiltinIntro().title;
  tag.title = title.empty() ? "Retrace" : title;
  tag.system = "IBM PC (OPL2)";
  tag.creator = "retrace-record";
  return tag;
}
}  // namespace

bool SoundCapture::Open(pc::Machine& machine, const std::string& wav_path, bool native_rate,
                        const std::string& vgm_path, problem::Problem& problem, pc::TimeNs end_ns) {
  end_ns_ = end_ns;
  wav_path_ = wav_path;
  vgm_path_ = vgm_path;
  if (!vgm_path_.empty()) {
    // Streamed to the file as the run goes; only the header waits for the end.
    if (!vgm_.Open(vgm_path_, problem)) return false;
    machine.OnChipWrite([this](const pc::ChipWrite& w) {
      last_write_ = std::min(w.time_ns, end_ns_);
      vgm_.Add(last_write_, w.reg, w.value);
    });
  } else {
    machine.OnChipWrite(
        [this](const pc::ChipWrite& w) { last_write_ = std::min(w.time_ns, end_ns_); });
  }
  if (wav_path_.empty()) return true;
  return wav_.Open(wav_path_, native_rate, problem);
}

void SoundCapture::Catch(pc::Machine& machine) {
  if (wav_path_.empty() || wav_failure_) return;
  const pc::TimeNs now = machine.Now();
  if (now - rendered_to_ < kSliceNs) return;
  native_.clear();
  machine.RenderChip(now, native_);
  rendered_to_ = now;
  if (problem::Problem failed; !wav_.Append(native_, failed)) wav_failure_ = failed;
}

void SoundCapture::Feed(const std::vector<int16_t>& native) {
  if (wav_path_.empty() || wav_failure_) return;
  if (problem::Problem failed; !wav_.Append(native, failed)) wav_failure_ = failed;
}

bool SoundCapture::FinishWav(pc::TimeNs end, pc::Machine& machine, problem::Problem& problem) {
  if (wav_failure_) {
    problem = *wav_failure_;
    problem.text += host::console::kNotWritten;
    return false;
  }
  // The file holds the run's length to the sample: the resampler's last samples up to there, or
  // silence for what it still lacks.
  wav_.SetLength(end);
  native_.clear();
  machine.RenderChip(end, native_);
  if (!wav_.Append(native_, problem)) {
    problem.text += host::console::kNotWritten;
    return false;
  }
  return wav_.Finish(problem);
}

bool SoundCapture::Finish(pc::Machine& machine, problem::Problems& failures) {
  // The last writes (the chip silenced at program end) can lie a little past the clock, on the
  // chip's own timeline.
  const pc::TimeNs end = std::min(end_ns_, std::max(machine.Now(), last_write_ + pc::kOplAccessNs));
  // A WAV that failed during the run goes first: on a full disk its space is the VGM's chance.
  if (wav_failure_) wav_.Abandon();
  // The writer says itself when it could not finish its file.
  problem::Problem vgm_problem, wav_problem;
  const bool vgm_failed = !vgm_path_.empty() && !vgm_.Finish(end, ChipLogTag(), vgm_problem);
  const bool wav_failed = !wav_path_.empty() && !FinishWav(end, machine, wav_problem);
  // A WAV cut short by a failed write would claim samples it does not hold: not put in place.
  if (wav_failed) wav_.Abandon();
  // Told as the outputs were given: the WAV first.
  if (wav_failed) failures.push_back(wav_problem);
  if (vgm_failed) failures.push_back(vgm_problem);
  return !wav_failed && !vgm_failed;
}

}  // namespace apps::record
