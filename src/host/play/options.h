// retrace-play's command line.
#pragma once

#include <string>
#include <vector>

namespace host::play {

enum class InputKind { kVgm };  // .vgm or .vgz: a YM3812 chip log

struct PlayOptions {
  std::string input_path;
  InputKind input_kind = InputKind::kVgm;
  std::string wav_path;
  bool native_rate = false;  // the chip's own rate instead of kOutputRateHz
};

// Parses the arguments after the program name. On failure returns false with a one-line message
// naming the argument.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& options,
                      std::string& error);

inline constexpr const char* kUsage =
    "usage: retrace-play FILE.vgm|FILE.vgz --wav OUT.wav [--native]";

}  // namespace host::play
