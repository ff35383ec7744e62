#include "host/play/vgm_input.h"

#include <cstdio>

#include "host/console/output_file.h"
#include "host/console/output_limits.h"
#include "host/console/stop_request.h"
#include "host/play/opl2_target.h"
#include "host/play/wav_output.h"
#include "host/vgm/render.h"
#include "host/vgm/vgm_file.h"

namespace host::play {

int RenderVgmToWav(const PlayOptions& options, std::ostream& err) {
  std::string error;
  vgm::ChipLog log;
  if (!vgm::LoadVgmFile(options.input_path, log, error)) {
    err << "retrace-play: " << error << '\n';
    return 1;
  }
  // The log's length is known before the render: one too long for the WAV is refused at once.
  const int64_t length_ns = LimitDurationNs(log.total_vgm_time, vgm::kVgmRateHz);
  if (length_ns > WavLimitNs(options)) {
    err << "retrace-play: " << options.input_path << ": " << DurationInWords(length_ns)
        << " long; a WAV file holds at most " << DurationInWords(WavLimitNs(options))
        << " (4 GiB)\n";
    return 1;
  }
  WavOutput output;
  if (!output.Open(options.wav_path, options.native_rate, error)) {
    err << "retrace-play: " << error << '\n';
    return 1;
  }
  Opl2Target chip;
  bool stopped = false;
  const bool rendered = vgm::RenderChipLog(log, chip, [&](std::span<const int16_t> samples) {
    if (!output.Append(samples, error)) return false;
    stopped = StopSignal() != 0;  // Ctrl+C: the file is finished up to here
    return !stopped;
  });
  if (stopped) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "retrace-play: interrupted by %s at %.3f s; the file holds the render up to "
                  "there\n",
                  SignalName(StopSignal()),
                  static_cast<double>(output.SamplesWritten()) / output.RateHz());
    err << line;
  }
  if ((!rendered && !stopped) || !output.Finish(error)) {
    output.Abandon();
    DiscardFailedOutput(options.wav_path, error);
    err << "retrace-play: " << error << '\n';
    return 1;
  }
  char line[200];
  std::snprintf(line, sizeof line, "%zu chip writes, %.3f s, %llu samples at %u Hz\n",
                log.writes.size(), static_cast<double>(log.total_vgm_time) / vgm::kVgmRateHz,
                static_cast<unsigned long long>(output.SamplesWritten()), output.RateHz());
  err << line;
  return stopped ? ExitCodeForSignal(StopSignal()) : 0;
}

}  // namespace host::play
