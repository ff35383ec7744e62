// The show as a video file: snapshots written into pictures of the video's size (sharp: every
// pixel a block), at the VGA's own 70.086 frames per second (each snapshot one frame) or at 60
// (each output frame the newest snapshot at its moment), with the chip's sound resampled to
// 48 kHz. At the VGA's rate a frame that shows the same as the one before is not stored (about
// half of the show's frames repeat): the one before stays on screen until the next, at the exact
// times, and the file keeps its nominal 70.086 fps. The encoder runs on its own thread meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/sound/resampler.h"
#include "host/video/encoder_thread.h"
#include "host/video/picture_changes.h"
#include "host/video/picture_writer.h"
#include "host/video/video_encoder.h"
#include "host/video/video_sink.h"
#include "pc/machine.h"

namespace host::video {

struct CaptureSettings {
  std::string path;
  std::string file_path;  // where the bytes go, if not `path` (a temporary file beside it)
  int width = 1600;       // the smallest size in which every pixel is a whole block (5 x 6)
  int height = 1200;
  int fps_milli = 0;  // frames per 1,000 s (60,000: 60 fps); 0: the VGA's own rate
  bool lossless = false;
  bool crt = false;  // the CRT look (host/look) instead of sharp pixels
  H264Settings h264;
};

class VideoCapture final : public VideoSink {
 public:
  static std::unique_ptr<VideoCapture> Open(const CaptureSettings& settings,
                                            problem::Problem& problem);
  // The same as a sink, for RecorderVideo in programs linked with the encoder.
  static std::unique_ptr<VideoSink> OpenSink(const CaptureSettings& settings,
                                             problem::Problem& problem) {
    return Open(settings, problem);
  }

  // In the order the machine makes them.
  bool AddSnapshot(const pc::Snapshot& snapshot, problem::Problem& problem) override;
  bool AddChipSamples(std::span<const int16_t> native_samples, problem::Problem& problem) override;
  // Ends the file at virtual time `end_ns` (frames at 60 fps are filled up to it).
  bool Finish(pc::TimeNs end_ns, problem::Problem& problem) override;

  // Frame periods covered so far, and the frames stored for them.
  int64_t FramesShown() const override { return frames_shown_; }
  int64_t FramesStored() const override { return frames_stored_; }

 private:
  VideoCapture() = default;
  // The frame at `index` shows `snapshot`.
  bool ShowFrame(const pc::Snapshot& snapshot, int64_t index, problem::Problem& problem);
  bool StoreLatest(int64_t index, problem::Problem& problem);
  // 60 fps: shows the frames due before `time_ns`, each the latest snapshot.
  bool ShowFixedRateFramesBefore(pc::TimeNs time_ns, problem::Problem& problem);

  CaptureSettings settings_;
  std::unique_ptr<EncoderThread> encoder_;
  std::unique_ptr<PictureWriter> writer_;
  std::unique_ptr<sound::Resampler> resampler_;
  PictureChanges changes_;
  std::vector<uint64_t> slot_versions_;   // the picture version each slot holds
  std::unique_ptr<pc::Snapshot> latest_;  // 60 fps: the newest snapshot so far
  int64_t last_index_ = -1;               // the last frame shown
  bool last_stored_ = true;               // ... and whether it was stored
  std::vector<int16_t> resampled_;
  int64_t frames_shown_ = 0;
  int64_t frames_stored_ = 0;
};

// The output frame period for a rate: the VGA's exact one for 0, else 1,000 / fps_milli, reduced.
Rational FramePeriod(int fps_milli);

}  // namespace host::video
