#include "host/play/vgm_input.h"

#include <cstdio>

#include "host/play/opl2_target.h"
#include "host/play/wav_output.h"
#include "host/vgm/render.h"
#include "host/vgm/vgm_file.h"

namespace host::play {

int RenderVgmToWav(const PlayOptions& options, std::ostream& err) {
  std::string error;
  vgm::ChipLog log;
  if (!vgm::LoadVgmFile(options.input_path, log, error)) {
    err << error << '\n';
    return 1;
  }
  WavOutput output;
  if (!output.Open(options.wav_path, options.native_rate, error)) {
    err << error << '\n';
    return 1;
  }
  Opl2Target chip;
  const bool rendered = vgm::RenderChipLog(
      log, chip, [&](std::span<const int16_t> samples) { return output.Append(samples, error); });
  if (!rendered || !output.Finish(error)) {
    err << error << '\n';
    return 1;
  }
  char line[200];
  std::snprintf(line, sizeof line, "%zu chip writes, %.3f s, %llu samples at %u Hz\n",
                log.writes.size(), static_cast<double>(log.total_vgm_time) / vgm::kVgmRateHz,
                static_cast<unsigned long long>(output.SamplesWritten()), output.RateHz());
  err << line;
  return 0;
}

}  // namespace host::play
