// What the recorder hands a video: the chip's samples and the frames, in the order the machine
// makes them. The encoder behind it (FFmpeg, x264 and the hundred-odd libraries they bring) is a
// module of its own, loaded only when a video is asked for: a run without one starts without
// them (about 40 ms less: the dynamic loader's work for 135 libraries).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "pc/machine.h"
#include "problem/problem.h"

namespace host::video {

struct CaptureSettings;

class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual bool AddSnapshot(const pc::Snapshot& snapshot, problem::Problem& problem) = 0;
  virtual bool AddChipSamples(std::span<const int16_t> native_samples,
                              problem::Problem& problem) = 0;
  // Ends the file at virtual time `end_ns`.
  virtual bool Finish(pc::TimeNs end_ns, problem::Problem& problem) = 0;
  virtual int64_t FramesShown() const = 0;
  virtual int64_t FramesStored() const = 0;
};

// Loads the video module (beside the program as installed, or where the build made it) and opens
// a sink in it. On failure null, with `problem` saying what is missing.
std::unique_ptr<VideoSink> OpenVideoModule(const CaptureSettings& settings,
                                           problem::Problem& problem);

// The module's one entry point, found by name.
using OpenVideoSinkFunction = VideoSink* (*)(const CaptureSettings& settings,
                                             problem::Problem& problem);
inline constexpr const char* kOpenVideoSinkSymbol = "retrace_open_video_sink";

}  // namespace host::video
