/*
 * Renders a song once into a WAV file, a VGM file or both. The length and limits are settled
 * first, then the files are opened, and the player's single Render call feeds them through
 * callbacks: samples to the WAV, chip writes and lines to the VGM. Finishing comes last, through
 * an OutputSet that gathers each file's success or failure and makes the exit code. The callbacks
 * and the finishing steps refer to local variables of the one function, so they must not outlive
 * it.
 */
#include "apps/play/file_output.h"

#include <cstdio>
#include <optional>

#include "host/console/input_file.h"
#include "host/console/output_file.h"
#include "host/console/output_set.h"
#include "host/console/progress_bar.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "host/player/player_vgm.h"
#include "host/sound/output_limits.h"
#include "host/sound/wav_output.h"

namespace apps::play {

namespace {
// A ready prefix for messages, with its colon and space; the OutputSet below gets the bare name
// instead.
constexpr const char* kProgram = "retrace-play: ";
}  // namespace

int RenderToFiles(host::player::Player& player, const PlayOptions& options, std::ostream& err) {
  const std::string path = host::console::InputName(options.input_path);
  const bool want_wav = !options.wav_path.empty();
  const bool want_vgm = !options.vgm_path.empty();
  if (const std::string left_out = player.LeftOut(); !left_out.empty())
    err << kProgram << host::console::Shown(path) << ": " << left_out << '\n';
  // Told only when the user asked for several passes, so a default loop count above one gives no
  // warning.
  if (options.loops_given && options.loops > 1 && !player.HasLoop())
    err << kProgram << host::console::Shown(path)
        << ": the log has no loop point; it is played once\n";

  host::player::PlayLength length;
  length.loops = options.loops;
  length.seconds_ns = options.seconds_ns;
  length.seconds = options.seconds;
  length.limit_ns = RenderLimitNs(options);
  // Tells the player whether the limit in force is the WAV's own.
  length.wav_limit = want_wav && length.limit_ns == WavLimitNs(options);
  length.stop = [] { return host::console::StopSignal() != 0; };
  // A chip log alone needs no samples: rendered silently, thousands of times faster.
  length.silent = !want_wav;
  // The sound's exact length, when it is known before the render.
  pc::TimeNs length_ns = 0;
  problem::Problem refused;
  // Asked before a file is opened, so a refusal here leaves nothing to clean up. length_ns still 0
  // afterwards is taken as a length not known in advance.
  if (!player.LengthOf(length, length_ns, refused)) {
    err << kProgram << host::console::Shown(problem::Describe(refused)) << '\n';
    return 1;
  }

  host::sound::WavOutput wav;
  if (want_wav && !wav.Open(options.wav_path, options.native_rate, refused, player.ChipRateHz(),
                            player.Channels())) {
    err << kProgram << host::console::Shown(problem::Describe(refused)) << '\n';
    return 1;
  }
  // The fade is counted back from the end, so it is handed over together with a known length,
  // before the first sample.
  if (want_wav && length_ns > 0) wav.SetLength(length_ns, options.fade_ns);
  host::player::PlayerVgm vgm;
  if (player.Opl3()) vgm.SetOpl3();
  if (want_vgm && !vgm.Open(options.vgm_path, options.seconds, refused)) {
    err << kProgram << host::console::Shown(problem::Describe(refused)) << '\n';
    // The WAV is already open at this point and has to be given up by hand.
    wav.Abandon();
    return 1;
  }

  // Each file is its own: a WAV that fails is given up and the VGM still made, and the other
  // way round.
  std::optional<problem::Problem> wav_failure;
  host::player::PlaySinks sinks;
  if (want_wav) {
    sinks.samples = [&](std::span<const int16_t> s) {
      // After a failure the remaining samples are dropped but the render goes on for the VGM.
      // False, which ends the render, is returned only when no VGM is wanted.
      if (wav_failure) return true;
      if (problem::Problem failed; !wav.Append(s, failed)) {
        wav_failure = failed;
        return want_vgm;  // nothing left to render for otherwise
      }
      return true;
    };
  }
  if (want_vgm) {
    sinks.writes = [&](const host::player::PlayedWrite& w) {
      vgm.OnWrite(w.time_ns, w.reg, w.value, w.chip);
    };
    sinks.lines = [&](const host::player::LineAhead& line) { vgm.OnLine(line); };
  }
  host::player::PlaySummary summary;
  {
    // The block ends the bar before the messages below are printed. sinks.progress refers to the
    // bar, so `sinks` must not be used for another render after it.
    host::console::ProgressBar bar(stderr);
    sinks.progress = [&](double fraction, double done_s) { bar.Update(fraction, done_s); };
    summary = player.Render(length, sinks);
  }
  if (summary.problem) {
    wav.Abandon();
    err << kProgram << host::console::Shown(problem::Describe(*summary.problem)) << '\n';
    return 1;
  }

  host::console::OutputSet outputs("retrace-play");
  bool wav_written = false;
  if (want_wav && wav_failure) {
    // Failed during the render: the file is not put in place.
    wav.Abandon();
    wav_failure->text += host::console::kNotWritten;
    outputs.Fail(*wav_failure);
  } else if (want_wav) {
    outputs.Add([&](problem::Problem& p) {
      // Stopped early, the file ends where the render did.
      if (summary.stopped || length_ns == 0) wav.SetLength(summary.duration_ns);
      // The assignment is meant: the result is both returned to the set and kept, as the summary
      // line mentions samples only for a WAV that was really written.
      return wav_written = wav.Finish(p);
    });
  }
  if (want_vgm)
    outputs.Add(
        [&](problem::Problem& p) { return vgm.Finish(summary.duration_ns, player.Tags().vgm, p); });
  outputs.FinishAll();

  std::string line = summary.facts;
  if (wav_written) {
    char samples[80];
    // Gives for example ", 480000 samples at 48000 Hz". Even 20 digits of samples and 10 of rate
    // make 47 characters, within the 80.
    std::snprintf(samples, sizeof samples, ", %llu samples at %u Hz",
                  static_cast<unsigned long long>(wav.SamplesWritten()), wav.RateHz());
    line += samples;
  }
  line += '\n';
  if (summary.reached_limit) {
    outputs.FallShort("stopped at " + host::sound::DurationInWords(summary.duration_ns) +
                      ", before " + std::to_string(options.loops) +
                      (options.loops == 1 ? " pass" : " passes") + " ended: the most that " +
                      (want_wav ? "a WAV file holds" : "a VGM file counts"));
  }
  char interrupted[100];
  // 12,345,678,900 ns reads "at 12.346 s".
  std::snprintf(interrupted, sizeof interrupted, "at %.3f s; the files hold the render up to there",
                static_cast<double>(summary.duration_ns) / 1e9);
  // The signal is passed on only if the render itself was stopped; one that arrives after a
  // complete render does not make the files count as cut short.
  return outputs.Report(err, summary.stopped ? host::console::StopSignal() : 0, interrupted, line,
                        0);
}

}  // namespace apps::play
