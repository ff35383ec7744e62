#include "apps/play/module_output.h"

#include <algorithm>
#include <cstdio>

#include "apps/play/wav_output.h"
#include "formats/rad/module_check.h"
#include "formats/rad/module_file.h"
#include "host/console/input_file.h"
#include "host/console/output_file.h"
#include "host/console/progress_bar.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "host/player/module_render.h"
#include "host/player/module_vgm.h"
#include "host/sound/output_limits.h"

namespace apps::play {

namespace {
constexpr const char* kProgram = "retrace-play: ";
}  // namespace

int RenderModuleToFiles(const PlayOptions& options, const std::vector<uint8_t>& module,
                        std::ostream& err) {
  std::string error;
  WavOutput wav;
  const bool want_wav = !options.wav_path.empty();
  const bool want_vgm = !options.vgm_path.empty();
  const auto stop = [] { return host::console::StopSignal() != 0; };
  // The sound's exact length, when it is known before the render.
  int64_t length_ns = options.seconds_ns;
  if (options.seconds == 0 && RenderLimitNs(options) != INT64_MAX) {
    // Passes of a module last what its own effects make them, so the length is measured first:
    // without sound the run is thousands of times faster than real time.
    const host::player::RenderSummary measured = host::player::RenderModule(
        module, {options.loops, 0, RenderLimitNs(options), stop, true}, {});
    if (measured.reached_limit) {
      err << kProgram << "--loops " << options.loops << ": " << options.input_path
          << " plays longer than " << host::sound::DurationInWords(measured.duration_ns)
          << ", the most "
          << (want_wav && RenderLimitNs(options) == WavLimitNs(options)
                  ? "a WAV file holds (4 GiB)"
                  : "a VGM file counts (32 bits at 44,100 Hz)")
          << "\n";
      return 1;
    }
    length_ns = measured.duration_ns;
  }
  if (want_wav && !wav.Open(options.wav_path, options.native_rate, error)) {
    err << kProgram << host::console::Shown(error) << '\n';
    return 1;
  }
  if (want_wav && length_ns > 0) wav.SetLength(length_ns, options.fade_ns);
  // Each file is its own: a WAV that fails is given up and the VGM still made, and the other
  // way round.
  std::string wav_error, vgm_error;
  host::player::ModuleVgm vgm;
  if (want_vgm && !vgm.Open(options.vgm_path, options.seconds, error)) {
    err << kProgram << host::console::Shown(error) << '\n';
    wav.Abandon();
    return 1;
  }
  host::player::RenderSinks sinks;
  if (want_wav) {
    sinks.samples = [&](std::span<const int16_t> s) {
      if (!wav_error.empty()) return true;
      if (!wav.Append(s, wav_error)) return want_vgm;  // nothing left to render for otherwise
      return true;
    };
  }
  if (want_vgm) {
    sinks.writes = [&](const host::player::TickedWrite& w) { vgm.OnWrite(w); };
    sinks.lines = [&](const host::player::LineAhead& line) { vgm.OnLine(line); };
  }
  // A chip log alone needs no samples: rendered silently, thousands of times faster.
  const host::player::RenderLength length{options.loops, options.seconds, RenderLimitNs(options),
                                          stop,          !want_wav,       options.chip};
  host::player::RenderSummary summary;
  {
    host::console::ProgressBar bar(stderr);
    sinks.progress = [&](double fraction, double done_s) { bar.Update(fraction, done_s); };
    summary = host::player::RenderModule(module, length, sinks);
  }
  if (!summary.started) {
    err << kProgram << options.input_path << ": the player did not start the module\n";
    wav.Abandon();
    return 1;
  }
  const int stop_signal = host::console::StopSignal();
  if (summary.stopped) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "retrace-play: interrupted by %s at %.3f s; the files hold the render up to "
                  "there\n",
                  host::console::SignalName(stop_signal), summary.duration_ns / 1e9);
    err << line;
  }
  if (want_wav && !wav_error.empty()) {
    // Failed during the render: the file is not put in place.
    wav.Abandon();
    wav_error += host::console::kNotWritten;
  } else if (want_wav) {
    // Stopped early, the file ends where the render did.
    if (summary.stopped || length_ns == 0) wav.SetLength(summary.duration_ns);
    wav.Finish(wav_error);  // says itself when it could not finish the file
  }
  // The writer, too, says itself when it could not finish its file.
  if (want_vgm)
    vgm.Finish(summary.duration_ns, formats::rad::ModuleDescription(module),
               host::console::BaseName(options.input_path), vgm_error);
  char line[200];
  std::snprintf(
      line, sizeof line, "%.3f s, %llu ticks, %llu chip writes", summary.duration_ns / 1e9,
      static_cast<unsigned long long>(
          summary.end_tick > summary.first_tick ? summary.end_tick - summary.first_tick : 0),
      static_cast<unsigned long long>(summary.chip_writes));
  err << line;
  if (want_wav && wav_error.empty()) {
    std::snprintf(line, sizeof line, ", %llu samples at %u Hz",
                  static_cast<unsigned long long>(wav.SamplesWritten()), wav.RateHz());
    err << line;
  }
  err << '\n';
  if (summary.reached_limit) {
    err << kProgram << "stopped at " << host::sound::DurationInWords(summary.duration_ns)
        << ", before " << options.loops << (options.loops == 1 ? " pass" : " passes")
        << " ended: the most that " << (want_wav ? "a WAV file holds" : "a VGM file counts")
        << '\n';
  }
  if (!wav_error.empty()) err << kProgram << wav_error << '\n';
  if (!vgm_error.empty()) err << kProgram << vgm_error << '\n';
  if (!wav_error.empty() || !vgm_error.empty()) return 1;
  if (summary.stopped) return host::console::ExitCodeForSignal(stop_signal);
  return summary.reached_limit ? 1 : 0;
}

}  // namespace apps::play
