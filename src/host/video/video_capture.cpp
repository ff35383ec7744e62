#include "host/video/video_capture.h"

#include "host/image/frame_image.h"

namespace host::video {

namespace {
constexpr int kAudioRateHz = 48000;
constexpr double kChipRateHz = 3'579'545.0 / 72.0;
constexpr int64_t kNsPerSecond = 1'000'000'000;
}  // namespace

Rational FramePeriod(int fps) {
  if (fps > 0) return {1, fps};
  // 800 dots x 449 lines at 25.175 MHz: 359,200 / 25,175,000 s, reduced by their gcd of 200.
  return {1796, 125875};
}

std::unique_ptr<VideoCapture> VideoCapture::Open(const CaptureSettings& settings,
                                                 std::string& error) {
  std::unique_ptr<VideoCapture> capture(new VideoCapture());
  capture->settings_ = settings;
  EncoderSettings encoder;
  encoder.path = settings.path;
  encoder.width = settings.width;
  encoder.height = settings.height;
  encoder.frame_period_s = FramePeriod(settings.fps);
  encoder.lossless = settings.lossless;
  encoder.audio_rate_hz = kAudioRateHz;
  capture->encoder_ = VideoEncoder::Open(encoder, error);
  if (!capture->encoder_) return nullptr;
  capture->resampler_ = sound::Resampler::CreateFixed(kChipRateHz, kAudioRateHz, error);
  if (!capture->resampler_) return nullptr;
  capture->scaler_ = std::make_unique<SharpScaler>(320, 200, settings.width, settings.height);
  capture->scaled_.resize(static_cast<size_t>(settings.width) * settings.height * 3);
  capture->latest_ = std::make_unique<pc::Snapshot>();
  return capture;
}

bool VideoCapture::WriteFrame(const pc::Snapshot& snapshot, int64_t index, std::string& error) {
  const std::vector<uint8_t> rgb = SnapshotToRgb(snapshot);
  scaler_->Scale(rgb.data(), scaled_.data());
  if (!encoder_->AddFrame(scaled_.data(), index, error)) return false;
  ++frames_written_;
  return true;
}

bool VideoCapture::WriteFixedRateFramesBefore(pc::TimeNs time_ns, std::string& error) {
  // Output frame i is due at i / fps seconds.
  const int64_t fps = settings_.fps;
  while (frames_written_ * kNsPerSecond < time_ns * fps) {
    // Before the first snapshot the screen is black: a zeroed snapshot.
    if (!WriteFrame(*latest_, frames_written_, error)) return false;
  }
  return true;
}

bool VideoCapture::AddSnapshot(const pc::Snapshot& snapshot, std::string& error) {
  if (settings_.fps == 0) {
    // Frame k scans out right after retrace k, k frame periods after the start.
    return WriteFrame(snapshot, static_cast<int64_t>(snapshot.retrace), error);
  }
  // The frames due up to this snapshot's moment show the previous one; it shows from here on.
  if (!WriteFixedRateFramesBefore(snapshot.time_ns, error)) return false;
  *latest_ = snapshot;
  return true;
}

bool VideoCapture::AddChipSamples(std::span<const int16_t> native_samples, std::string& error) {
  resampled_.clear();
  if (!resampler_->Push(native_samples, resampled_, error)) return false;
  return encoder_->AddAudio(resampled_, error);
}

bool VideoCapture::Finish(pc::TimeNs end_ns, std::string& error) {
  if (settings_.fps != 0 && !WriteFixedRateFramesBefore(end_ns, error)) return false;
  resampled_.clear();
  if (!resampler_->Flush(resampled_, error)) return false;
  if (!encoder_->AddAudio(resampled_, error)) return false;
  return encoder_->Finish(error);
}

}  // namespace host::video
