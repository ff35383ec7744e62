/*
 * Streams 16-bit samples into a file behind a header whose sizes are known only at the end. Open
 * writes a provisional header, Append adds samples and counts them, and Close rewrites the header
 * where the output can seek, then commits the file. The pointer file_ comes from out_ and doubles
 * as the open flag: Open needs it null, Append and Close need it set. A failed Append leaves it
 * set, so giving up is left to the caller.
 */
#include "host/sound/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host::sound {

namespace {

void PutLe16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The array size admits four-letter literals; their terminating null is not copied.
void PutTag(uint8_t* at, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(tag[i]);
}

problem::Problem Failure(const std::string& path, int error_number) {
  return console::FileProblem(path, error_number);
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t rate_hz, uint64_t sample_count,
                                               int channels) {
  const auto frame_bytes = static_cast<uint16_t>(2 * channels);
  // The count covers the values of every channel, so it is not multiplied by channels again: 100
  // stereo frames are 200 values, 400 data bytes and a RIFF size of 436. The cast loses nothing up
  // to kWavMaxSamples.
  const uint32_t data_bytes = static_cast<uint32_t>(sample_count * 2);
  std::array<uint8_t, kWavHeaderBytes> h{};
  PutTag(&h[0], "RIFF");
  PutLe32(&h[4], 36 + data_bytes);
  PutTag(&h[8], "WAVE");
  PutTag(&h[12], "fmt ");
  PutLe32(&h[16], 16);  // fmt chunk size
  PutLe16(&h[20], 1);   // PCM
  PutLe16(&h[22], static_cast<uint16_t>(channels));
  PutLe32(&h[24], rate_hz);                // frames per second
  PutLe32(&h[28], rate_hz * frame_bytes);  // bytes per second
  PutLe16(&h[32], frame_bytes);            // bytes per frame
  PutLe16(&h[34], 16);                     // bits per sample
  PutTag(&h[36], "data");
  PutLe32(&h[40], data_bytes);
  return h;
}

WavWriter::~WavWriter() = default;  // a file never closed is not put in place

bool WavWriter::Open(const std::string& path, uint32_t rate_hz, problem::Problem& problem,
                     int channels) {
  if (file_) {
    problem = {.file = path, .text = "the WAV writer is already open"};
    return false;
  }
  if (!out_.Open(path, problem)) return false;
  file_ = out_.stream();
  path_ = path;
  rate_hz_ = rate_hz;
  channels_ = channels;
  sample_count_ = 0;
  const auto header = WavHeader(rate_hz_, out_.seekable() ? 0 : kWavMaxSamples, channels_);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    problem = Failure(path_, errno);
    Abandon();
    return false;
  }
  return true;
}

bool WavWriter::Append(std::span<const int16_t> samples, problem::Problem& problem) {
  if (!file_) {
    problem = {.text = "WAV writer: not open"};
    return false;
  }
  // Subtracting avoids an overflowing sum, and cannot wrap because this check keeps sample_count_
  // at or below the limit. A chunk that does not fit is refused whole, before a byte of it is
  // written.
  if (samples.size() > kWavMaxSamples - sample_count_) {
    problem = {.file = path_,
               .text = "longer than a WAV file can hold (4 GiB of samples)",
               .kind = problem::Kind::kTooLarge};
    return false;
  }
  // WAV samples are little-endian whatever the host is.
  uint8_t bytes[4096];
  size_t done = 0;
  while (done < samples.size()) {
    const size_t n = std::min(samples.size() - done, sizeof bytes / 2);
    for (size_t i = 0; i < n; ++i) PutLe16(&bytes[2 * i], static_cast<uint16_t>(samples[done + i]));
    if (std::fwrite(bytes, 2, n, file_) != n) {
      problem = Failure(path_, errno);
      return false;
    }
    done += n;
  }
  // Counted only once the whole chunk is written, so after a failed write the count still
  // describes the chunks before it.
  sample_count_ += samples.size();
  return true;
}

void WavWriter::Abandon() {
  out_.Discard();
  file_ = nullptr;
}

bool WavWriter::Close(problem::Problem& problem) {
  if (!file_) {
    problem = {.text = "WAV writer: not open"};
    return false;
  }
  // The samples reach the file before the header says they are there.
  const auto header = WavHeader(rate_hz_, sample_count_, channels_);
  bool ok = std::fflush(file_) == 0;
  // Where seeking is impossible, the header sent by Open stands and only the flush can fail here.
  if (ok && out_.seekable())
    ok = std::fseek(file_, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), file_) == header.size();
  // Cleared on success and failure alike, so a second Close is refused and the writer can be
  // opened again.
  file_ = nullptr;
  if (!ok) {
    problem = Failure(path_, errno);
    problem.text += console::kNotWritten;
    out_.Discard();
    return false;
  }
  return out_.Commit(problem);
}

}  // namespace host::sound
