// retrace-play's command line.
#pragma once

#include <string>
#include <vector>

namespace host::play {

enum class InputKind {
  kVgm,     // .vgm or .vgz: a YM3812 chip log
  kModule,  // anything else: a RAD 1.0 module
};

struct PlayOptions {
  std::string input_path;
  InputKind input_kind = InputKind::kModule;
  std::string wav_path;      // empty: no WAV file
  std::string vgm_path;      // empty: no chip log (modules only)
  bool native_rate = false;  // the chip's own rate instead of kOutputRateHz
  int loops = 1;             // passes of a module's order list to render
  double seconds = 0;        // above 0: render this long instead of `loops` passes

  // No output file: play through the sound card.
  bool Live() const { return wav_path.empty() && vgm_path.empty(); }
};

// Parses the arguments after the program name. On failure returns false with a one-line message
// naming the argument.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& options,
                      std::string& error);

inline constexpr const char* kUsage =
    "usage: retrace-play FILE                 play a RAD module or a .vgm/.vgz chip log live\n"
    "       retrace-play FILE --wav OUT.wav [--native] [--loops N | --seconds S] [--vgm OUT.vgm]\n"
    "                                         render offline (--vgm: modules only)\n"
    "limits: modules up to 16 MiB; chip logs up to 64 MiB, as stored and once inflated";

}  // namespace host::play
