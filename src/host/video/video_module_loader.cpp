#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/video/video_capture.h"
#include "host/video/video_sink.h"

namespace host::video {

namespace {

// Where the program is: the module is installed beside it, in ../lib/retrace.
std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string dir(path);
  return dir.substr(0, dir.find_last_of('/'));
}

}  // namespace

std::unique_ptr<VideoSink> OpenVideoModule(const CaptureSettings& settings, std::string& error) {
  // Loaded once, for the rest of the process: its encoder threads may outlive a sink.
  static void* module = nullptr;
  static std::string load_error;
  if (!module) {
    const std::string installed = ProgramDirectory() + "/../lib/retrace/" RETRACE_VIDEO_MODULE_NAME;
    for (const std::string& candidate : {installed, std::string(RETRACE_VIDEO_MODULE_BUILT)}) {
      module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module) break;
      const char* why = dlerror();
      if (load_error.empty()) load_error = why ? why : candidate + ": cannot be loaded";
    }
  }
  if (!module) {
    error = "the video encoder module is missing: " + load_error;
    return nullptr;
  }
  const auto open = reinterpret_cast<OpenVideoSinkFunction>(dlsym(module, kOpenVideoSinkSymbol));
  if (!open) {
    error = std::string("the video encoder module has no ") + kOpenVideoSinkSymbol;
    return nullptr;
  }
  return std::unique_ptr<VideoSink>(open(settings, error));
}

}  // namespace host::video
