#include "host/console/program_module.h"
#include "host/video/video_capture.h"
#include "host/video/video_sink.h"

namespace host::video {

std::unique_ptr<VideoSink> OpenVideoModule(const CaptureSettings& settings, std::string& error) {
  const auto open = reinterpret_cast<OpenVideoSinkFunction>(
      console::ProgramModuleSymbol(RETRACE_VIDEO_MODULE_NAME, RETRACE_VIDEO_MODULE_BUILT,
                                   kOpenVideoSinkSymbol, "video encoder", error));
  if (!open) return nullptr;
  return std::unique_ptr<VideoSink>(open(settings, error));
}

}  // namespace host::video
