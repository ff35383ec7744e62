/*
 * Turns the argument list into PlayOptions and holds the rules on which options go together.
 * ParsePlayOptions reads the arguments left to right, then checks the combinations, and last asks
 * FitsOutputs whether a length in seconds fits the files. CheckOptionsForInput depends on
 * input_kind, which parsing leaves at its default, so it belongs after the kind has been set. The
 * WAV and VGM limits have the same slack taken off.
 */
#include "host/play/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "host/console/output_limits.h"
#include "pc/opl2/profile_name.h"

namespace host::play {

namespace {

// A day of sound is far more than anyone renders; the bound keeps the numbers sane.
constexpr double kMaxSeconds = 86400;
constexpr long kMaxLoops = 1000;
// The resampler's last samples and rounding: a render stops this far short of a file's limit.
constexpr int64_t kLimitSlackNs = 1'000'000'000;

// Moves `i` onto the value, so the caller's loop steps past it and does not read it as an
// argument. An empty value counts as missing, so the number parsing below gets no empty string.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const char* what,
               std::string& value, std::string& error) {
  if (i + 1 >= args.size() || args[i + 1].empty()) {
    error = args[i] + ": needs " + what;
    return false;
  }
  value = args[++i];
  return true;
}

}  // namespace

bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& options,
                      std::string& error) {
  options = PlayOptions{};
  bool loops_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "--wav") {
      if (!TakeValue(args, i, "an output file name", options.wav_path, error)) return false;
    } else if (arg == "--vgm") {
      if (!TakeValue(args, i, "an output file name", options.vgm_path, error)) return false;
    } else if (arg == "--native") {
      options.native_rate = true;
    } else if (arg == "--loops") {
      if (!TakeValue(args, i, "a number of passes", value, error)) return false;
      char* end = nullptr;
      const long loops = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "3x" leaves `end` at the x and is
      // refused. A number too large for a long comes back as the largest long and fails the range.
      if (*end != 0 || loops < 1 || loops > kMaxLoops) {
        error = "--loops: " + value + " is not a whole number from 1 to 1000";
        return false;
      }
      options.loops = static_cast<int>(loops);
      loops_given = true;
    } else if (arg == "--seconds") {
      if (!TakeValue(args, i, "a duration", value, error)) return false;
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      // strtod also takes "inf" and "nan", and turns 1e999 into infinity. The isfinite test is
      // needed for nan, which would pass both comparisons.
      if (*end != 0 || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxSeconds) {
        error = "--seconds: " + value + " is not a duration above 0 and up to 86400";
        return false;
      }
      options.seconds = seconds;
    } else if (arg == "--chip") {
      if (!TakeValue(args, i, "ym3812 or opl3", value, error)) return false;
      if (!opl2::ProfileFromName(value, options.chip)) {
        error = "--chip: " + value + " is not ym3812 or opl3";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not come here: it is taken as a file name.
      error = arg + ": unknown option";
      return false;
    } else if (!options.input_path.empty()) {
      error = arg + ": only one input file can be played";
      return false;
    } else {
      options.input_path = arg;
    }
  }
  if (options.input_path.empty()) {
    error = "FILE: missing the file to play";
    return false;
  }
  // Above 0 means --seconds was given, since parsing refuses 0. Loops need a flag of their own
  // because the default, 1, is also a value the user can give.
  if (loops_given && options.seconds > 0) {
    error = "--loops: give either --loops or --seconds, not both";
    return false;
  }
  if (options.native_rate && options.wav_path.empty()) {
    error = "--native: only with --wav";
    return false;
  }
  if (options.Live() && (loops_given || options.seconds > 0)) {
    error = std::string(loops_given ? "--loops" : "--seconds") + ": only with --wav or --vgm";
    return false;
  }
  // In live play both paths are empty and would compare equal, hence the first test.
  if (!options.wav_path.empty() && options.wav_path == options.vgm_path) {
    error = "--vgm: " + options.vgm_path + " is the --wav file too";
    return false;
  }
  options.loops_given = loops_given;
  if (options.seconds > 0 && !FitsOutputs(options, options.seconds, error)) return false;
  return true;
}

int64_t VgmLimitNs();
int64_t WavLimitNs(const PlayOptions& options);

bool FitsOutputs(const PlayOptions& options, double seconds, std::string& error) {
  // The parser's 86,400 s make 8.64e13 ns, well within 64 bits. For example, --seconds 50000 with
  // --wav is 13 h 53 min, over the 12 h 25 min of a 48,000 Hz file, and is refused.
  const int64_t ns = static_cast<int64_t>(seconds * 1e9);
  if (!options.wav_path.empty() && ns > WavLimitNs(options)) {
    error = "--seconds: a WAV file holds at most " + DurationInWords(WavLimitNs(options)) +
            " of sound at " + std::to_string(options.native_rate ? 49716 : 48000) + " Hz (4 GiB)";
    return false;
  }
  if (!options.vgm_path.empty() && ns > VgmLimitNs()) {
    error = "--seconds: a VGM file counts at most " + DurationInWords(VgmLimitNs()) +
            " (its 32-bit count of 1/44,100 s)";
    return false;
  }
  return true;
}

int64_t VgmLimitNs() {
  return host::VgmLimitNs() - kLimitSlackNs;
}

int64_t WavLimitNs(const PlayOptions& options) {
  return host::WavLimitNs(options.native_rate ? 49716 : 48000) - kLimitSlackNs;
}

int64_t RenderLimitNs(const PlayOptions& options) {
  int64_t limit = INT64_MAX;
  // The tighter file decides: with both outputs at 48,000 Hz that is the WAV's 12 h 25 min, not
  // the VGM's 27 h.
  if (!options.wav_path.empty()) limit = std::min(limit, WavLimitNs(options));
  if (!options.vgm_path.empty()) limit = std::min(limit, VgmLimitNs());
  return limit;
}

bool CheckOptionsForInput(const PlayOptions& options, std::string& error) {
  const bool loops_given = options.loops_given;
  if (options.input_kind == InputKind::kVgm) {
    if (!options.vgm_path.empty()) {
      error = "--vgm: only for modules (the input is already a chip log)";
      return false;
    }
    if (loops_given || options.seconds > 0) {
      error = std::string(loops_given ? "--loops" : "--seconds") + ": only for modules";
      return false;
    }
  }
  return true;
}

}  // namespace host::play
