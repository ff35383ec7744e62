// A video file written with FFmpeg's libraries: one picture stream (H.264, or lossless) and one
// mono sound stream (AAC, or FLAC when lossless), muxed into .mkv or .mp4. Pictures are written
// straight into a few buffers of the encoder's own layout ("slots"), which keep their content
// from one frame to the next; not thread-safe (EncoderThread runs it on one thread).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/video/picture_planes.h"
#include "problem/problem.h"

namespace host::video {

struct Rational {
  int num = 0, den = 1;
};

// libx264's knobs for the non-lossless picture.
struct H264Settings {
  // Every block a flat colour with hard edges: 'animation' spends the bits on the edges.
  // 'superfast' rather than 'veryfast': here 1.3 to 1.8 times the speed and a sharper picture at
  // the same crf (38.2 against 37.6 dB), for a file about 1.7 times the size.
  std::string preset = "superfast";
  std::string tune = "animation";
  int crf = 16;
  std::string x264_params;  // "key=value:key=value", added last
  int threads = 8;          // 0: x264's own (1.5 a core): no faster here, and 20 MB of frames each
};

struct EncoderSettings {
  std::string path;       // the container follows the extension: .mkv or .mp4
  std::string file_path;  // where the bytes go, if not `path` (a temporary file beside it)
  int width = 1600;
  int height = 1200;
  Rational frame_period_s = {1796, 125875};  // one VGA frame: 359,200 / 25,175,000 s, reduced
  bool lossless = false;
  H264Settings h264;
  int audio_rate_hz = 48000;
  int picture_slots = 4;
};

// A problem of the output `settings` describe, named as messages name it.
problem::Problem OutputProblem(const EncoderSettings& settings, std::string text);

class VideoEncoder {
 public:
  // Null with a one-line reason if the file or a codec cannot be set up.
  static std::unique_ptr<VideoEncoder> Open(const EncoderSettings& settings,
                                            problem::Problem& problem);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  PixelLayout Layout() const;
  int Slots() const;
  // Slot `slot` ready to be written, with the picture it held last (false: out of memory).
  bool PrepareSlot(int slot, PicturePlanes& planes);
  // Encodes the picture in `slot`, shown from `index` frame periods on until the next frame.
  bool EncodeSlot(int slot, int64_t index, problem::Problem& problem);
  // The next mono samples at the audio rate.
  bool AddAudio(std::span<const int16_t> samples, problem::Problem& problem);
  // Drains the encoders and closes the file.
  bool Finish(problem::Problem& problem);

  std::string VideoCodecName() const;
  // A problem of this encoder's output, named as messages name it.
  problem::Problem Refused(std::string text) const;

  struct State;

 private:
  explicit VideoEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace host::video
