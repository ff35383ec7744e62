// retrace-play's command line.
#pragma once

#include <string>
#include <vector>

#include "pc/opl2/opl2.h"

namespace host::play {

enum class InputKind {
  kVgm,     // a YM3812 chip log, plain ("Vgm ") or gzip-compressed
  kModule,  // a RAD 1.0 module ("RAD ")
};

struct PlayOptions {
  std::string input_path;
  InputKind input_kind = InputKind::kModule;  // from the file's content (DetectInputKind)
  std::string wav_path;                       // empty: no WAV file
  std::string vgm_path;                       // empty: no chip log (modules only)
  bool native_rate = false;                   // the chip's own rate instead of kOutputRateHz
  int loops = 1;                              // passes of a module's order list to render
  double seconds = 0;                         // above 0: render this long instead of `loops` passes
  bool loops_given = false;
  opl2::Profile chip = opl2::Profile::kYm3812;  // --chip

  // No output file: play through the sound card.
  bool Live() const { return wav_path.empty() && vgm_path.empty(); }
};

// Parses the arguments after the program name. On failure returns false with a one-line message
// naming the argument. What depends on the input's kind is checked by CheckOptionsForInput.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& options,
                      std::string& error);

// The options that only one kind of input takes (--vgm, --loops and --seconds: modules only).
bool CheckOptionsForInput(const PlayOptions& options, std::string& error);

// The longest render the output files can hold (INT64_MAX without files), a little short of the
// WAV's 4 GiB and the VGM's 32-bit sample counter; and whether `seconds` fits it.
int64_t RenderLimitNs(const PlayOptions& options);
int64_t WavLimitNs(const PlayOptions& options);
bool FitsOutputs(const PlayOptions& options, double seconds, std::string& error);

inline constexpr const char* kUsage =
    "usage: retrace-play FILE [--chip NAME]   play a RAD module or a VGM chip log live\n"
    "       retrace-play FILE --wav OUT.wav [--native] [--loops N | --seconds S] [--vgm OUT.vgm]\n"
    "                         [--chip NAME]\n"
    "                                         render offline (--vgm: modules only)\n"
    "\n"
    "FILE is told apart by its content: a RAD 1.0 module starts with \"RAD \", a VGM chip log\n"
    "with \"Vgm \" (or gzip's mark, for .vgz); the name does not matter. Modules are read up to\n"
    "16 MiB, chip logs up to 64 MiB, as stored and once inflated.\n"
    "  --wav OUT.wav    the sound at 48,000 Hz (at most 12 h 25 min: a WAV file's 4 GiB)\n"
    "  --native         at the chip's own rate, 49,716 Hz (at most 11 h 59 min)\n"
    "  --vgm OUT.vgm    the module's chip writes as a VGM file (at most 27 h)\n"
    "  --loops N        passes of the module's order list, 1 to 1000 (1); passes that would not\n"
    "                   fit a file are refused before the render\n"
    "  --seconds S      this long instead, above 0 and up to 86400\n"
    "  --chip ym3812    the FM chip as traced from a YM3812's die, the chip on the AdLib cards\n"
    "                   the music was written for (the default)\n"
    "  --chip opl3      an OPL3 in OPL2 mode, as most emulators play it\n"
    "  --help, --version\n"
    "\n"
    "Live: the sound card, with the screen on a terminal and keys when standard input is one\n"
    "(space pause, left/right order, +/- volume, q or Escape quit). Offline, Ctrl+C (or SIGTERM)\n"
    "ends the render at that moment and finishes the files up to there; a second one stops at\n"
    "once.\n"
    "\n"
    "Exit codes:\n"
    "  0        done\n"
    "  1        the input was refused, an output could not be written (named with the system's\n"
    "           reason; the file is removed, the other output still written), or the render\n"
    "           would not fit a file\n"
    "  2        a usage error\n"
    "  130/143  interrupted by Ctrl+C (SIGINT) / SIGTERM, live or offline\n";

}  // namespace host::play
