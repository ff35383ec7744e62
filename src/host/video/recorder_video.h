// The recorder's --video: a VideoCapture fed from a running machine, with the chip's sound
// rendered frame by frame and a progress bar on a terminal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/console/output_file.h"
#include "host/console/progress_bar.h"
#include "host/video/video_capture.h"
#include "host/video/video_sink.h"
#include "pc/machine.h"

namespace host::video {

class RecorderVideo {
 public:
  // The machine must keep the chip's writes (MachineConfig::chip_sound). The sink comes from
  // `open`: the video module, loaded now, or (for tests and benchmarks linked with the encoder)
  // VideoCapture itself.
  using SinkOpener = std::unique_ptr<VideoSink> (*)(const CaptureSettings&, problem::Problem&);
  static std::unique_ptr<RecorderVideo> Open(const CaptureSettings& settings,
                                             pc::TimeNs run_length_ns, problem::Problem& problem,
                                             SinkOpener open = &OpenVideoModule);

  // From the machine's frame sink. After a failure it does nothing more; Finish reports it.
  void OnFrame(pc::Machine& machine, const pc::Snapshot& snapshot);
  // After the run: the sound up to the end, the last frames, the file closed and put in place.
  bool Finish(pc::Machine& machine, problem::Problem& problem);
  int64_t FramesShown() const { return capture_->FramesShown(); }
  int64_t FramesStored() const { return capture_->FramesStored(); }
  // Also hands every chip sample it renders to `listener` (the recorder's WAV file).
  void ShareSamples(std::function<void(const std::vector<int16_t>&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  RecorderVideo(std::unique_ptr<console::OutputFile> out, std::unique_ptr<VideoSink> capture,
                double run_length_s);

  std::unique_ptr<console::OutputFile> out_;  // put in place when the file is complete
  std::unique_ptr<VideoSink> capture_;
  double run_length_s_;
  console::ProgressBar progress_;
  std::vector<int16_t> native_;
  std::function<void(const std::vector<int16_t>&)> listener_;
  std::optional<problem::Problem> failure_;  // the first, during the run
};

}  // namespace host::video
