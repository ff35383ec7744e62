// A video file written with FFmpeg's libraries: one picture stream (H.264, or lossless) and one
// mono sound stream (AAC, or FLAC when lossless), muxed into .mkv or .mp4.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace host::video {

struct Rational {
  int num = 0, den = 1;
};

struct EncoderSettings {
  std::string path;  // the container follows the extension: .mkv or .mp4
  int width = 1600;
  int height = 1200;
  Rational frame_period_s = {1796, 125875};  // one VGA frame: 359,200 / 25,175,000 s, reduced
  bool lossless = false;
  int audio_rate_hz = 48000;
};

class VideoEncoder {
 public:
  // Null with a one-line reason if the file or a codec cannot be set up.
  static std::unique_ptr<VideoEncoder> Open(const EncoderSettings& settings, std::string& error);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // A picture of width x height x 3 bytes (RGB), shown from `index` frame periods on.
  bool AddFrame(const uint8_t* rgb, int64_t index, std::string& error);
  // The next mono samples at the audio rate.
  bool AddAudio(std::span<const int16_t> samples, std::string& error);
  // Drains the encoders and closes the file.
  bool Finish(std::string& error);

  std::string VideoCodecName() const;

  struct State;

 private:
  explicit VideoEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace host::video
