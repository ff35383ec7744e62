#include "host/play/vgm_input.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "host/console/output_file.h"
#include "host/console/output_limits.h"
#include "host/console/progress_bar.h"
#include "host/console/stop_request.h"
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
  constexpr const char* kProgram = "retrace-play: ";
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
      err << kProgram << path << ": " << error << '\n';
      return 1;
    }
  }
  // The length is known now: a log longer than a WAV file can hold is refused before the work.
  const int64_t length_ns = LimitDurationNs(total_vgm_time, vgm::kVgmRateHz);
  if (length_ns > WavLimitNs(options)) {
    err << kProgram << path << ": " << DurationInWords(length_ns)
        << " long; a WAV file holds at most " << DurationInWords(WavLimitNs(options))
        << " (4 GiB)\n";
    return 1;
  }
  VgmPass pass;
  if (!pass.Start(path, error)) {
    err << kProgram << path << ": " << error << '\n';
    return 1;
  }
  WavOutput output;
  if (!output.Open(options.wav_path, options.native_rate, error)) {
    err << kProgram << error << '\n';
    return 1;
  }
  Opl2Target chip;
  const uint64_t total_samples = vgm::ChipSampleAtVgmTime(total_vgm_time);
  uint64_t done = 0;
  bool rendered;
  bool stopped = false;
  {
    ProgressBar bar(stderr);
    rendered = vgm::RenderWrites(*pass.reader, chip, [&](std::span<const int16_t> samples) {
      done += samples.size();
      if (total_samples > 0)
        bar.Update(static_cast<double>(done) / static_cast<double>(total_samples),
                   static_cast<double>(done) / kChipRateHz);
      if (!output.Append(samples, error)) return false;
      stopped = StopSignal() != 0;  // Ctrl+C: the file is finished up to here
      return !stopped;
    });
  }
  if (rendered && !stopped && !pass.reader->Ended()) {
    // Read once only (a pipe or a device): the damage shows during the render.
    output.Abandon();
    err << kProgram << path << ": " << pass.reader->error() << '\n';
    return 1;
  }
  if (stopped) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "retrace-play: interrupted by %s at %.3f s; the file holds the render up to "
                  "there\n",
                  SignalName(StopSignal()),
                  static_cast<double>(output.SamplesWritten()) / output.RateHz());
    err << line;
  }
  if (!rendered && !stopped) {
    output.Abandon();
    err << kProgram << error << kNotWritten << '\n';
    return 1;
  }
  if (!output.Finish(error)) {
    err << kProgram << error << '\n';
    return 1;
  }
  char line[200];
  std::snprintf(line, sizeof line, "%llu chip writes, %.3f s, %llu samples at %u Hz\n",
                static_cast<unsigned long long>(pass.reader->writes_read()),
                static_cast<double>(pass.reader->EndVgmTime()) / vgm::kVgmRateHz,
                static_cast<unsigned long long>(output.SamplesWritten()), output.RateHz());
  err << line;
  return stopped ? ExitCodeForSignal(StopSignal()) : 0;
}

}  // namespace

int RenderVgmToWav(const PlayOptions& options, std::ostream& err) {
  try {
    return Render(options, err);
  } catch (const std::bad_alloc&) {
    err << "retrace-play: " << options.input_path << ": out of memory\n";
    return 1;
  }
}

}  // namespace host::play
