// The video module's entry point: a VideoCapture, behind the interface the recorder knows.
#include "host/video/video_capture.h"
#include "host/video/video_sink.h"

extern "C" __attribute__((visibility("default"))) host::video::VideoSink* retrace_open_video_sink(
    const host::video::CaptureSettings& settings, problem::Problem& problem) {
  return host::video::VideoCapture::Open(settings, problem).release();
}
