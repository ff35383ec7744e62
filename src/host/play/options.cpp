#include "host/play/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace host::play {

namespace {

// A day of sound is far more than anyone renders; the bound keeps the numbers sane.
constexpr double kMaxSeconds = 86400;
constexpr long kMaxLoops = 1000;

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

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
      if (*end != 0 || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxSeconds) {
        error = "--seconds: " + value + " is not a duration above 0 and up to 86400";
        return false;
      }
      options.seconds = seconds;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = arg + ": unknown option";
      return false;
    } else if (!options.input_path.empty()) {
      error = arg + ": only one input file can be played";
      return false;
    } else {
      const std::string ext = LowerExtension(arg);
      options.input_path = arg;
      options.input_kind = (ext == ".vgm" || ext == ".vgz") ? InputKind::kVgm : InputKind::kModule;
    }
  }
  if (options.input_path.empty()) {
    error = "FILE: missing the file to play";
    return false;
  }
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
