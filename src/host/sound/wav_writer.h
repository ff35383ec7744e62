// 16-bit PCM WAV files, mono or stereo, written as the samples arrive so a long render never sits
// in memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "host/console/output_file.h"

namespace host::sound {

inline constexpr size_t kWavHeaderBytes = 44;

// The largest sample count (values, of every channel) whose sizes still fit the 32-bit RIFF fields:
// the RIFF chunk size (36 + data bytes) must not pass 0xFFFFFFFF.
inline constexpr uint64_t kWavMaxSamples = (0xFFFFFFFFull - 36) / 2;

// The canonical 44-byte header: "RIFF" size "WAVE", a 16-byte "fmt " chunk (PCM, `channels`
// interleaved, 16 bits), and the "data" chunk's size for `sample_count` values.
std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t rate_hz, uint64_t sample_count,
                                               int channels = 1);

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();  // closes without reporting; call Close() to learn of failures

  // Starts the file (host::OutputFile: a regular file under a temporary name until Close; "-" is
  // standard output) with a header for zero samples; the sizes are filled in by Close(). A pipe
  // or device cannot be gone back in: its header gives the most samples a WAV can say, which
  // readers take as "up to the end of the stream".
  // `channels` 2: frames of left and right.
  bool Open(const std::string& path, uint32_t rate_hz, problem::Problem& problem, int channels = 1);
  bool Append(std::span<const int16_t> samples, problem::Problem& problem);
  // Writes the final sizes into the header and puts the file in place. On failure the problem's
  // text ends in " (not written)" and an earlier file of that name is left as it was.
  bool Close(problem::Problem& problem);
  // After a failure: the file is given up, and an earlier one of that name left as it was.
  void Abandon();

  uint64_t SampleCount() const { return sample_count_; }  // values, of every channel
  uint64_t FrameCount() const { return sample_count_ / static_cast<uint64_t>(channels_); }
  int Channels() const { return channels_; }

 private:
  console::OutputFile out_;
  std::FILE* file_ = nullptr;
  std::string path_;
  uint32_t rate_hz_ = 0;
  int channels_ = 1;
  uint64_t sample_count_ = 0;
};

}  // namespace host::sound
