#include "host/video/recorder_video.h"

#include <cstdio>
#include <string>

namespace host::video {

std::unique_ptr<RecorderVideo> RecorderVideo::Open(const CaptureSettings& settings,
                                                   pc::TimeNs run_length_ns,
                                                   problem::Problem& problem, SinkOpener open) {
  // FFmpeg opens a file itself, by name: the temporary one. A stream (a pipe, a device) was
  // opened once, here, and FFmpeg writes to that descriptor.
  auto out = std::make_unique<console::OutputFile>();
  if (!out->Open(settings.path, problem)) return nullptr;
  CaptureSettings to_file = settings;
  if (out->seekable()) {
    if (!out->CloseStream(problem)) return nullptr;
    to_file.file_path = out->write_path();
  } else {
    to_file.file_path = "pipe:" + std::to_string(fileno(out->stream()));
  }
  std::unique_ptr<VideoSink> capture = open(to_file, problem);
  if (!capture) return nullptr;
  return std::unique_ptr<RecorderVideo>(new RecorderVideo(
      std::move(out), std::move(capture), static_cast<double>(run_length_ns) / 1e9));
}

RecorderVideo::RecorderVideo(std::unique_ptr<console::OutputFile> out,
                             std::unique_ptr<VideoSink> capture, double run_length_s)
    : out_(std::move(out)),
      capture_(std::move(capture)),
      run_length_s_(run_length_s),
      progress_(stderr) {}

void RecorderVideo::OnFrame(pc::Machine& machine, const pc::Snapshot& snapshot) {
  if (failure_) return;
  // The sound up to this frame first, so both streams advance together in the file.
  native_.clear();
  machine.RenderChip(snapshot.time_ns, native_);
  if (listener_) listener_(native_);
  problem::Problem failed;
  if (!capture_->AddChipSamples(native_, failed) || !capture_->AddSnapshot(snapshot, failed)) {
    failure_ = failed;
    return;
  }
  const double done_s = static_cast<double>(snapshot.time_ns) / 1e9;
  progress_.Update(done_s / run_length_s_, done_s);
}

bool RecorderVideo::Finish(pc::Machine& machine, problem::Problem& problem) {
  const auto fail = [&](problem::Problem failed) {
    problem = std::move(failed);
    problem.text += console::kNotWritten;
    out_->Discard();
    return false;
  };
  if (failure_) return fail(*failure_);
  // A file no player would open: a run stopped (or ended) before the VGA showed its first frame.
  if (capture_->FramesStored() == 0)
    return fail({.file = console::OutputName(out_->path()),
                 .text = "the run ended before the first frame"});
  native_.clear();
  machine.RenderChip(machine.Now(), native_);
  if (listener_) listener_(native_);
  problem::Problem failed;
  if (!capture_->AddChipSamples(native_, failed) || !capture_->Finish(machine.Now(), failed))
    return fail(failed);
  const double done_s = static_cast<double>(machine.Now()) / 1e9;
  progress_.Update(done_s / run_length_s_, done_s);
  progress_.Finish();
  return out_->Commit(problem);
}

}  // namespace host::video
