#include "host/video/video_capture.h"
#include "host/console/output_file.h"
#include "pc/schedule.h"

#include <numeric>

namespace host::video {

namespace {
constexpr int kAudioRateHz = 48000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
}  // namespace

Rational FramePeriod(int fps_milli) {
  if (fps_milli > 0) {
    const int d = std::gcd(1000, fps_milli);
    return {1000 / d, fps_milli / d};
  }
  // 800 dots x 449 lines at 25.175 MHz: 359,200 / 25,175,000 s, reduced by their gcd of 200.
  return {1796, 125875};
}

std::unique_ptr<VideoCapture> VideoCapture::Open(const CaptureSettings& settings,
                                                 problem::Problem& problem) {
  std::unique_ptr<VideoCapture> capture(new VideoCapture());
  capture->settings_ = settings;
  EncoderSettings encoder;
  encoder.path = settings.path;
  encoder.file_path = settings.file_path;
  encoder.width = settings.width;
  encoder.height = settings.height;
  encoder.frame_period_s = FramePeriod(settings.fps_milli);
  encoder.lossless = settings.lossless;
  encoder.h264 = settings.h264;
  encoder.audio_rate_hz = kAudioRateHz;
  std::unique_ptr<VideoEncoder> opened = VideoEncoder::Open(encoder, problem);
  if (!opened) return nullptr;
  capture->resampler_ = sound::Resampler::CreateFixed(pc::kOplSampleRateHz, kAudioRateHz, problem);
  if (!capture->resampler_) {
    problem.file = console::OutputName(settings.path);
    return nullptr;
  }
  capture->writer_ = settings.crt
                         ? MakeCrtWriter(opened->Layout(), settings.width, settings.height)
                         : MakePictureWriter(opened->Layout(), settings.width, settings.height);
  capture->slot_versions_.assign(static_cast<size_t>(opened->Slots()), 0);
  capture->encoder_ = std::make_unique<EncoderThread>(std::move(opened));
  capture->latest_ = std::make_unique<pc::Snapshot>();
  return capture;
}

bool VideoCapture::StoreLatest(int64_t index, problem::Problem& problem) {
  PicturePlanes planes;
  const int slot = encoder_->AcquireSlot(planes);
  if (slot < 0) {
    encoder_->Failed(problem);
    return false;
  }
  uint64_t& held = slot_versions_[static_cast<size_t>(slot)];
  writer_->Write(changes_.Latest(), changes_.ChangedSince(held), planes);
  held = changes_.Version();
  encoder_->SubmitFrame(slot, index);
  ++frames_stored_;
  last_stored_ = true;
  return true;
}

bool VideoCapture::ShowFrame(const pc::Snapshot& snapshot, int64_t index,
                             problem::Problem& problem) {
  ++frames_shown_;
  last_index_ = index;
  // At 60 fps every frame is stored: a constant rate is what that setting is for.
  if (!changes_.Take(snapshot) && frames_stored_ > 0 && settings_.fps_milli == 0) {
    last_stored_ = false;
    return !encoder_->Failed(problem);
  }
  return StoreLatest(index, problem);
}

bool VideoCapture::ShowFixedRateFramesBefore(pc::TimeNs time_ns, problem::Problem& problem) {
  // Output frame i is due at i × 1,000 / fps_milli seconds.
  const __int128 fps_milli = settings_.fps_milli;
  while (static_cast<__int128>(frames_shown_) * kNsPerSecond * 1000 < time_ns * fps_milli) {
    // Before the first snapshot the screen is black: a zeroed snapshot.
    if (!ShowFrame(*latest_, frames_shown_, problem)) return false;
  }
  return true;
}

bool VideoCapture::AddSnapshot(const pc::Snapshot& snapshot, problem::Problem& problem) {
  if (settings_.fps_milli == 0) {
    // Frame k scans out right after retrace k, k frame periods after the start.
    return ShowFrame(snapshot, static_cast<int64_t>(snapshot.retrace), problem);
  }
  // The frames due up to this snapshot's moment show the previous one; it shows from here on.
  if (!ShowFixedRateFramesBefore(snapshot.time_ns, problem)) return false;
  *latest_ = snapshot;
  return true;
}

bool VideoCapture::AddChipSamples(std::span<const int16_t> native_samples,
                                  problem::Problem& problem) {
  resampled_.clear();
  if (!resampler_->Push(native_samples, resampled_, problem)) {
    problem.file = console::OutputName(settings_.path);
    return false;
  }
  encoder_->SubmitAudio(resampled_);
  return !encoder_->Failed(problem);
}

bool VideoCapture::Finish(pc::TimeNs end_ns, problem::Problem& problem) {
  if (settings_.fps_milli != 0 && !ShowFixedRateFramesBefore(end_ns, problem)) return false;
  // A repeated last frame is stored after all, so the file lasts to the end.
  if (!last_stored_ && !StoreLatest(last_index_, problem)) return false;
  resampled_.clear();
  if (!resampler_->Flush(resampled_, problem)) {
    problem.file = console::OutputName(settings_.path);
    return false;
  }
  encoder_->SubmitAudio(resampled_);
  return encoder_->Finish(problem);
}

}  // namespace host::video
