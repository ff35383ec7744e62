/*
 * Turns the command line into a PlayOptions and refuses combinations that cannot work, each with a
 * one-line problem. ParsePlayOptions comes first and judges what the arguments alone can tell.
 * CheckOptionsForInput needs `input_kind`, so it has to wait until the input has been looked at.
 * The limit functions turn the chosen output files into a longest render in nanoseconds, used here
 * to refuse a long --seconds and by the module render to cap its passes.
 */
#include "apps/play/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "host/console/chip_option.h"
#include "host/console/option_parser.h"
#include "host/sound/output_limits.h"
#include "pc/schedule.h"

namespace apps::play {

namespace {

// A day of sound is far more than anyone renders; the bound keeps the numbers sane.
constexpr int64_t kMaxSecondsNs = 86400 * int64_t{1'000'000'000};
constexpr uint64_t kMaxLoops = 1000;
// The resampler's last samples and rounding: a render stops this far short of a file's limit.
constexpr int64_t kLimitSlackNs = 1'000'000'000;

}  // namespace

// The parser writes some values straight into `options` and others into locals that are copied
// after it succeeds, so after a false return `options` may be partly filled and should not be
// used.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& options,
                      problem::Problem& problem) {
  options = PlayOptions{};
  std::vector<std::string> inputs;
  // Zero means "not given": both durations are parsed with a lower bound of 1 ns, so a typed value
  // cannot be 0.
  int64_t seconds_ns = 0, fade_ns = 0;
  host::console::OptionParser parser;
  parser.Text("--wav", options.wav_path)
      .Text("--vgm", options.vgm_path)
      .Flag("--native", options.native_rate)
      .Flag("--mono", options.mono)
      .Once("--loops",
            [&](const std::string& v, std::string& why) {
              uint64_t n;
              if (!host::console::ParseWholeNumber(v, 1, kMaxLoops, n)) {
                why = host::console::ExpectedWhole(1, kMaxLoops);
                return false;
              }
              // The bound of kMaxLoops keeps this cast within an int.
              options.loops = static_cast<int>(n);
              return true;
            })
      .Once("--seconds",
            [&](const std::string& v, std::string& why) {
              if (host::console::ParseDuration(v, 1, kMaxSecondsNs, seconds_ns)) return true;
              why = host::console::ExpectedSeconds(0, kMaxSecondsNs) + ", above 0";
              return false;
            })
      .Once("--fade",
            [&](const std::string& v, std::string& why) {
              if (host::console::ParseDuration(v, 1, 600 * int64_t{1'000'000'000}, fade_ns))
                return true;
              why = host::console::ExpectedSeconds(0, 600 * int64_t{1'000'000'000}) + ", above 0";
              return false;
            })
      .Once("--imf-rate",
            [&](const std::string& v, std::string& why) {
              uint64_t hz;
              if (host::console::ParseWholeNumber(v, 1, 100000, hz) &&
                  (hz == 280 || hz == 560 || hz == 700)) {
                options.imf_rate_hz = static_cast<uint32_t>(hz);
                return true;
              }
              why =
                  "expected 280, 560 or 700 (the IMF rates of the games: Duke Nukem II, "
                  "Commander Keen, Wolfenstein 3-D)";
              return false;
            })
      .Once("--chip", host::console::ChipProfileOption(options.chip))
      .Text("--wav-dir", options.wav_dir)
      .Operands(inputs, 100000, "input file");
  if (const auto refused = parser.Parse(args)) {
    problem = *refused;
    return false;
  }
  // `loops` is 1 by default, so its value cannot tell a typed "--loops 1" from no option at all;
  // the parser has to be asked. The same holds for --imf-rate and its default of 560.
  const bool loops_given = parser.Given("--loops");
  options.seconds_ns = seconds_ns;
  // Derived from the whole nanoseconds so that the two fields agree: 1,500,000,000 ns gives 1.5.
  options.seconds = static_cast<double>(seconds_ns) / 1e9;
  options.fade_ns = fade_ns;
  options.imf_rate_given = parser.Given("--imf-rate");
  if (inputs.empty()) {
    problem = {.text = "FILE: missing the file to play"};
    return false;
  }
  options.input_path = inputs[0];
  options.inputs = inputs;
  if (!options.wav_dir.empty() && (!options.wav_path.empty() || !options.vgm_path.empty())) {
    problem = {.text = "--wav-dir: not with --wav or --vgm (each file's WAV goes into the folder)"};
    return false;
  }
  if (inputs.size() > 1 && (!options.wav_path.empty() || !options.vgm_path.empty())) {
    problem = {.text = "FILE: several files: give --wav-dir DIR for their WAVs, or play them live"};
    return false;
  }
  if (loops_given && options.seconds > 0) {
    problem = {.text = "--loops: give either --loops or --seconds, not both"};
    return false;
  }
  if (options.native_rate && options.wav_path.empty() && options.wav_dir.empty()) {
    problem = {.text = "--native: only with --wav or --wav-dir"};
    return false;
  }
  // Live() looks at the output paths, so this works only after the parse. --loops and --seconds
  // together were refused above, so the message names the one that was given.
  if (options.Live() && (loops_given || options.seconds > 0)) {
    problem = {.text = std::string(loops_given ? "--loops" : "--seconds") +
                       ": only with --wav or --vgm"};
    return false;
  }
  if (fade_ns > 0 && options.wav_path.empty() && options.wav_dir.empty()) {
    problem = {.text = "--fade: only with --wav or --wav-dir"};
    return false;
  }
  // Compares the paths as typed; the first test keeps two empty paths from counting as the same
  // file.
  if (!options.wav_path.empty() && options.wav_path == options.vgm_path) {
    problem = {.text = "--vgm: " + options.vgm_path + " is the --wav file too"};
    return false;
  }
  options.loops_given = loops_given;
  // Only --seconds can be judged this early: how long N loops last depends on the input.
  if (options.seconds > 0 && !FitsOutputs(options, options.seconds, problem)) return false;
  return true;
}

// Declared ahead because FitsOutputs calls it before its definition and the header does not offer
// it.
int64_t VgmLimitNs();
int64_t WavLimitNs(const PlayOptions& options);

bool FitsOutputs(const PlayOptions& options, double seconds, problem::Problem& problem) {
  // A day is 8.64e13 ns, well inside int64_t; a caller with a larger `seconds` must keep the
  // product in range too. A length equal to a limit still fits.
  const int64_t ns = static_cast<int64_t>(seconds * 1e9);
  if (!options.wav_path.empty() && ns > WavLimitNs(options)) {
    problem = {.text = "--seconds: a WAV file holds at most " +
                       host::sound::DurationInWords(WavLimitNs(options)) + " of sound at " +
                       std::to_string(options.native_rate ? pc::kOplSampleRateRoundedHz : 48000) +
                       " Hz (4 GiB)"};
    return false;
  }
  if (!options.vgm_path.empty() && ns > VgmLimitNs()) {
    problem = {.text = "--seconds: a VGM file counts at most " +
                       host::sound::DurationInWords(VgmLimitNs()) +
                       " (its 32-bit count of 1/44,100 s)"};
    return false;
  }
  return true;
}

int64_t VgmLimitNs() {
  return host::sound::VgmLimitNs() - kLimitSlackNs;
}

// The higher native rate fills the same bytes sooner, so its limit is shorter than the one at
// 48,000 Hz.
int64_t WavLimitNs(const PlayOptions& options) {
  return host::sound::WavLimitNs(options.native_rate ? pc::kOplSampleRateRoundedHz : 48000) -
         kLimitSlackNs;
}

// The tightest limit wins: with both files at 48,000 Hz the WAV's roughly 12 hours undercut the
// VGM's roughly 27. INT64_MAX is also a signal: RenderModuleToFiles skips measuring the passes
// when it sees it.
int64_t RenderLimitNs(const PlayOptions& options) {
  int64_t limit = INT64_MAX;
  if (!options.wav_path.empty()) limit = std::min(limit, WavLimitNs(options));
  if (!options.vgm_path.empty()) limit = std::min(limit, VgmLimitNs());
  return limit;
}

bool CheckOptionsForInput(const PlayOptions& options, problem::Problem& problem) {
  if (options.input_kind == InputKind::kVgm && !options.vgm_path.empty()) {
    problem = {
        .text = "--vgm: only for modules, DRO and IMF logs (the input is already a VGM chip log)"};
    return false;
  }
  // In a list, PlayOne clears `imf_rate_given` for files of other kinds first, so one --imf-rate
  // can serve a mixed list.
  if (options.imf_rate_given && options.input_kind != InputKind::kImf) {
    problem = {.text = "--imf-rate: only for IMF logs"};
    return false;
  }
  return true;
}

}  // namespace apps::play
