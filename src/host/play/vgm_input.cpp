#include "host/play/vgm_input.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "host/console/progress_bar.h"
#include "host/play/opl2_target.h"
#include "host/play/wav_output.h"
#include "host/vgm/render.h"
#include "host/vgm/vgm_file.h"
#include "host/vgm/vgm_reader.h"

namespace host::play {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Clock(double seconds) {
  const auto s = static_cast<unsigned long long>(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// One reading of the file: a source and a reader past the header.
struct VgmPass {
  std::unique_ptr<vgm::ByteSource> source;
  std::unique_ptr<vgm::VgmReader> reader;
  bool Start(const std::string& path, std::string& error) {
    source = vgm::OpenVgmFile(path, error);
    if (!source) return false;
    reader = std::make_unique<vgm::VgmReader>(*source);
    if (reader->Begin()) return true;
    error = reader->error();
    return false;
  }
};

int Render(const PlayOptions& options, std::ostream& err) {
  const std::string& path = options.input_path;
  std::string error;
  // A file that can be read twice is checked whole first (cheap, small buffers): a damaged one is
  // refused before any output exists, and the length is known for the progress bar.
  uint64_t total_vgm_time = 0;
  if (IsRegularFile(path)) {
    VgmPass check;
    if (check.Start(path, error)) {
      vgm::LogWrite write;
      while (check.reader->Next(write)) {
      }
      if (!check.reader->Ended()) error = check.reader->error();
      total_vgm_time = check.reader->EndVgmTime();
    }
    if (!error.empty()) {
      err << path << ": " << error << '\n';
      return 1;
    }
  }
  // The length is known now: a log longer than a WAV file can hold is refused before the work.
  const double rate_hz = options.native_rate ? kChipRateRoundedHz : kOutputRateHz;
  const double seconds = static_cast<double>(total_vgm_time) / vgm::kVgmRateHz;
  if (seconds * rate_hz > static_cast<double>(sound::kWavMaxSamples)) {
    err << options.wav_path << ": the chip log lasts " << Clock(seconds)
        << ", longer than a WAV file can hold (4 GiB: " << Clock(sound::kWavMaxSamples / rate_hz)
        << " at " << static_cast<uint32_t>(rate_hz) << " Hz)\n";
    return 1;
  }
  VgmPass pass;
  if (!pass.Start(path, error)) {
    err << path << ": " << error << '\n';
    return 1;
  }
  WavOutput output;
  if (!output.Open(options.wav_path, options.native_rate, error)) {
    err << error << '\n';
    return 1;
  }
  Opl2Target chip;
  const uint64_t total_samples = vgm::ChipSampleAtVgmTime(total_vgm_time);
  uint64_t done = 0;
  bool rendered;
  {
    ProgressBar bar(stderr);
    rendered = vgm::RenderWrites(*pass.reader, chip, [&](std::span<const int16_t> samples) {
      done += samples.size();
      if (total_samples > 0)
        bar.Update(static_cast<double>(done) / static_cast<double>(total_samples),
                   static_cast<double>(done) / kChipRateHz);
      return output.Append(samples, error);
    });
  }
  if (rendered && !pass.reader->Ended()) {
    // Read once only (a pipe or a device): the damage shows during the render.
    std::string ignored;
    output.Finish(ignored);
    if (IsRegularFile(options.wav_path)) std::remove(options.wav_path.c_str());
    err << path << ": " << pass.reader->error() << '\n';
    return 1;
  }
  if (!rendered || !output.Finish(error)) {
    err << error << '\n';
    return 1;
  }
  char line[200];
  std::snprintf(line, sizeof line, "%llu chip writes, %.3f s, %llu samples at %u Hz\n",
                static_cast<unsigned long long>(pass.reader->writes_read()),
                static_cast<double>(pass.reader->EndVgmTime()) / vgm::kVgmRateHz,
                static_cast<unsigned long long>(output.SamplesWritten()), output.RateHz());
  err << line;
  return 0;
}

}  // namespace

int RenderVgmToWav(const PlayOptions& options, std::ostream& err) {
  try {
    return Render(options, err);
  } catch (const std::bad_alloc&) {
    err << options.input_path << ": out of memory\n";
    return 1;
  }
}

}  // namespace host::play
