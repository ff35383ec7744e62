#include "host/console/program_module.h"
#include "host/video/video_capture.h"
#include "host/video/video_sink.h"

namespace host::video {

std::unique_ptr<VideoSink> OpenVideoModule(const CaptureSettings& settings,
                                           problem::Problem& problem) {
  // A missing module is the installation's problem, not the output's: it names no file.
  const auto open = reinterpret_cast<OpenVideoSinkFunction>(
      console::ProgramModuleSymbol(RETRACE_VIDEO_MODULE_NAME, RETRACE_VIDEO_MODULE_BUILT,
                                   kOpenVideoSinkSymbol, "video encoder", problem));
  if (!open) return nullptr;
  return std::unique_ptr<VideoSink>(open(settings, problem));
}

}  // namespace host::video
