// The show as a video file: snapshots scaled sharp to the video's size, at the VGA's own
// 70.086 frames per second (each snapshot one frame) or at 60 (each output frame the newest
// snapshot at its moment), with the chip's sound resampled to 48 kHz.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/sound/resampler.h"
#include "host/video/sharp_scaler.h"
#include "host/video/video_encoder.h"
#include "pc/machine.h"

namespace host::video {

struct CaptureSettings {
  std::string path;
  int width = 1600;  // the smallest size in which every pixel is a whole block (5 x 6)
  int height = 1200;
  int fps = 0;  // 0: the VGA's own rate
  bool lossless = false;
};

class VideoCapture {
 public:
  static std::unique_ptr<VideoCapture> Open(const CaptureSettings& settings, std::string& error);

  // In the order the machine makes them.
  bool AddSnapshot(const pc::Snapshot& snapshot, std::string& error);
  bool AddChipSamples(std::span<const int16_t> native_samples, std::string& error);
  // Ends the file at virtual time `end_ns` (frames at 60 fps are filled up to it).
  bool Finish(pc::TimeNs end_ns, std::string& error);

  int64_t FramesWritten() const { return frames_written_; }

 private:
  VideoCapture() = default;
  bool WriteFrame(const pc::Snapshot& snapshot, int64_t index, std::string& error);
  // 60 fps: writes the frames due before `time_ns`, each showing the latest snapshot.
  bool WriteFixedRateFramesBefore(pc::TimeNs time_ns, std::string& error);

  CaptureSettings settings_;
  std::unique_ptr<VideoEncoder> encoder_;
  std::unique_ptr<SharpScaler> scaler_;
  std::unique_ptr<sound::Resampler> resampler_;
  std::unique_ptr<pc::Snapshot> latest_;  // 60 fps: the newest snapshot so far
  std::vector<uint8_t> scaled_;
  std::vector<int16_t> resampled_;
  int64_t frames_written_ = 0;
};

// The output frame period for a rate: the VGA's exact one for 0, else 1 / fps.
Rational FramePeriod(int fps);

}  // namespace host::video
