#include "host/play/options.h"

#include <algorithm>
#include <cctype>

namespace host::play {

namespace {

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& options,
                      std::string& error) {
  options = PlayOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--wav") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--wav: needs an output file name";
        return false;
      }
      options.wav_path = args[++i];
    } else if (arg == "--native") {
      options.native_rate = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = arg + ": unknown option";
      return false;
    } else if (!options.input_path.empty()) {
      error = arg + ": only one input file can be played";
      return false;
    } else {
      const std::string ext = LowerExtension(arg);
      if (ext != ".vgm" && ext != ".vgz") {
        error = arg + ": not a .vgm or .vgz file";
        return false;
      }
      options.input_path = arg;
      options.input_kind = InputKind::kVgm;
    }
  }
  if (options.input_path.empty()) {
    error = "FILE: missing the file to play";
    return false;
  }
  if (options.wav_path.empty()) {
    // Playback through the sound card comes later; until then a WAV file is the only output.
    error = "--wav: needed (give the file to write)";
    return false;
  }
  return true;
}

}  // namespace host::play
