// One timed video capture of the show with chosen x264 settings, as retrace-record --video makes
// it (the show, its sound, the pictures, the encoder): prints the wall time, the multiple of real
// time and the peak memory. capture.sh runs it beside ffmpeg.
//   bench_video_capture FILE [SECONDS] [--preset P] [--tune T] [--crf N] [--threads N]
//                            [--x264-params K=V:...] [--size WxH] [--fps 60] [--lossless]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/main_sequence.h"
#include "host/video/recorder_video.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_video_capture FILE [SECONDS] [options]\n");
    return 2;
  }
  host::video::CaptureSettings settings;
  settings.path = argv[1];
  double seconds = 20;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--preset") {
      settings.h264.preset = value, ++i;
    } else if (arg == "--tune") {
      settings.h264.tune = value, ++i;
    } else if (arg == "--crf") {
      settings.h264.crf = std::atoi(value), ++i;
    } else if (arg == "--threads") {
      settings.h264.threads = std::atoi(value), ++i;
    } else if (arg == "--x264-params") {
      settings.h264.x264_params = value, ++i;
    } else if (arg == "--size") {
      if (std::sscanf(value, "%dx%d", &settings.width, &settings.height) != 2) return 2;
      ++i;
    } else if (arg == "--fps") {
      settings.fps_milli = std::atoi(value) * 1000, ++i;
    } else if (arg == "--lossless") {
      settings.lossless = true;
    } else {
      seconds = std::atof(arg.c_str());
    }
  }
  const auto show_ns = static_cast<pc::TimeNs>(seconds * 1e9);
  const auto start = std::chrono::steady_clock::now();
  pc::Machine machine(pc::MachineConfig{.chip_sound = true});
  problem::Problem error;
  auto video = host::video::RecorderVideo::Open(settings, show_ns, error,
                                                &host::video::VideoCapture::OpenSink);
  if (!video) {
    std::fprintf(stderr, "%s\n", problem::Describe(error).c_str());
    return 1;
  }
  machine.OnFrame([&](const pc::Snapshot& s) { video->OnFrame(machine, s); });
  machine.ScheduleBreak(show_ns);
  machine.Run(RetraceMain);
  if (!video->Finish(machine, error)) {
    std::fprintf(stderr, "%s\n", problem::Describe(error).c_str());
    return 1;
  }
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.2f s wall, %.2fx real time, peak %.0f MB, %lld frames, %lld stored\n", wall_s,
              seconds / wall_s, static_cast<double>(usage.ru_maxrss) / 1024.0,
              static_cast<long long>(video->FramesShown()),
              static_cast<long long>(video->FramesStored()));
  return 0;
}
