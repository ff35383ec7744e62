#include "host/play/module_output.h"

#include <algorithm>
#include <cstdio>

#include "host/console/progress_bar.h"
#include "host/play/module_render.h"
#include "host/play/wav_output.h"
#include "host/vgm/vgm_writer.h"

namespace host::play {

int RenderModuleToFiles(const PlayOptions& options, const std::vector<uint8_t>& module,
                        std::ostream& err) {
  std::string error;
  WavOutput wav;
  const bool want_wav = !options.wav_path.empty();
  if (want_wav && !wav.Open(options.wav_path, options.native_rate, error)) {
    err << error << '\n';
    return 1;
  }
  std::vector<vgm::TimedWrite> writes;
  RenderSinks sinks;
  if (want_wav) {
    sinks.samples = [&](std::span<const int16_t> s) { return wav.Append(s, error); };
  }
  if (!options.vgm_path.empty()) {
    sinks.writes = [&](const TickedWrite& w) { writes.push_back({w.time_ns, w.reg, w.value}); };
  }
  RenderSummary summary;
  {
    ProgressBar bar(stderr);
    sinks.progress = [&](double fraction, double done_s) { bar.Update(fraction, done_s); };
    summary = RenderModule(module, {options.loops, options.seconds}, sinks);
  }
  if (!summary.started) {
    err << options.input_path << ": the player did not start the module\n";
    return 1;
  }
  if (summary.sink_failed || (want_wav && !wav.Finish(error))) {
    err << error << '\n';
    return 1;
  }
  if (!options.vgm_path.empty()) {
    // The chip takes a few microseconds per write: the last ones can lie just past the end.
    for (auto& w : writes) w.time_ns = std::min(w.time_ns, summary.duration_ns);
    if (!vgm::WriteVgmFile(options.vgm_path, writes, summary.duration_ns, error)) {
      err << error << '\n';
      return 1;
    }
  }
  char line[200];
  std::snprintf(line, sizeof line, "%.3f s, %llu ticks, %llu chip writes",
                summary.duration_ns / 1e9,
                static_cast<unsigned long long>(summary.end_tick - summary.first_tick),
                static_cast<unsigned long long>(summary.chip_writes));
  err << line;
  if (want_wav) {
    std::snprintf(line, sizeof line, ", %llu samples at %u Hz",
                  static_cast<unsigned long long>(wav.SamplesWritten()), wav.RateHz());
    err << line;
  }
  err << '\n';
  return 0;
}

}  // namespace host::play
