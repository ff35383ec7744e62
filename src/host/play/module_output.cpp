/*
 * Renders a module once and feeds that single pass to a WAV file, a VGM chip log or both. Outputs
 * are opened first, so a failed open costs no render; RenderModule then pushes samples, chip
 * writes and lines through the sinks, and the outputs are finished last, before one summary line
 * goes to `err`. The outputs share one error string, and failures return 1.
 */
#include "host/play/module_output.h"

#include <algorithm>
#include <cstdio>

#include "host/console/progress_bar.h"
#include "host/play/module_check.h"
#include "host/play/module_render.h"
#include "host/play/module_vgm.h"
#include "host/play/wav_output.h"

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
  ModuleVgm vgm;
  const bool want_vgm = !options.vgm_path.empty();
  if (want_vgm && !vgm.Open(options.vgm_path, options.seconds, error)) {
    err << error << '\n';
    return 1;
  }
  RenderSinks sinks;
  if (want_wav) {
    sinks.samples = [&](std::span<const int16_t> s) { return wav.Append(s, error); };
  }
  if (want_vgm) {
    sinks.writes = [&](const TickedWrite& w) { vgm.OnWrite(w); };
    sinks.lines = [&](const LineAhead& line) { vgm.OnLine(line); };
  }
  RenderSummary summary;
  {
    // The scope destroys the bar before any message goes to `err`. The progress sink refers to the
    // bar, so `sinks` must not serve another render after this block.
    ProgressBar bar(stderr);
    sinks.progress = [&](double fraction, double done_s) { bar.Update(fraction, done_s); };
    summary = RenderModule(module, {options.loops, options.seconds}, sinks);
  }
  if (!summary.started) {
    err << options.input_path << ": the player did not start the module\n";
    return 1;
  }
  // A failed samples sink has already filled `error` through Append, so Finish is skipped and that
  // message stands.
  if (summary.sink_failed || (want_wav && !wav.Finish(error))) {
    err << error << '\n';
    return 1;
  }
  if (want_vgm && !vgm.Finish(summary.duration_ns, ModuleDescription(module), error)) {
    err << error << '\n';
    return 1;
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
