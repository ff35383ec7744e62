// retrace-play's command line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opl2/opl2.h"
#include "problem/problem.h"

namespace apps::play {

enum class InputKind {
  kVgm,     // a chip log, plain ("Vgm ") or gzip-compressed
  kModule,  // a RAD 1.0 module ("RAD ")
  kDro,     // DOSBox's raw OPL capture ("DBRAWOPL")
  kImf,     // a game's IMF music (no mark: told by the name, .imf or .wlf)
};

struct PlayOptions {
  std::string input_path;  // "-": standard input
  // Every FILE operand: several, a folder or a playlist make a list (playlist.h), played in order.
  std::vector<std::string> inputs;
  std::string wav_dir;        // a list rendered offline: one WAV per file in this folder
  std::string list_position;  // in a list: "2/5", shown live beside the file's name
  // An input that cannot be read twice (standard input, a pipe, a device), read once, whole and
  // within its bound, by ReadInputOnce; null for a regular file, which each path reads itself.
  std::shared_ptr<const std::vector<uint8_t>> input_bytes;
  InputKind input_kind = InputKind::kModule;  // from the file's content (DetectInputKind)
  std::string wav_path;                       // empty: no WAV file
  std::string vgm_path;                       // empty: no chip log (modules only)
  bool native_rate = false;                   // the chip's own rate instead of kOutputRateHz
  bool mono = false;   // a stereo chip log (an OPL3's, two OPL2s') mixed to one channel
  int loops = 1;       // passes of a module's order list, or of a chip log by its loop point
  double seconds = 0;  // above 0: render this long instead of `loops` passes
  int64_t seconds_ns = 0;
  int64_t fade_ns = 0;  // the WAV's last stretch of this length fades out
  bool loops_given = false;
  opl2::Profile chip = opl2::Profile::kYm3812;  // --chip
  uint32_t imf_rate_hz = 560;                   // an IMF log's ticks per second
  bool imf_rate_given = false;

  // No output file: play through the sound card.
  bool Live() const { return wav_path.empty() && vgm_path.empty() && wav_dir.empty(); }
};

// Parses the arguments after the program name. On failure returns false with a one-line message
// naming the argument. What depends on the input's kind is checked by CheckOptionsForInput.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& options,
                      problem::Problem& problem);

// The options that only one kind of input takes (--vgm, --loops and --seconds: modules only).
bool CheckOptionsForInput(const PlayOptions& options, problem::Problem& problem);

// The longest render the output files can hold (INT64_MAX without files), a little short of the
// WAV's 4 GiB and the VGM's 32-bit sample counter; and whether `seconds` fits it.
int64_t RenderLimitNs(const PlayOptions& options);
int64_t WavLimitNs(const PlayOptions& options);
bool FitsOutputs(const PlayOptions& options, double seconds, problem::Problem& problem);

inline constexpr const char* kUsage =
    "usage: retrace-play FILE [--chip NAME]   play a module or a chip log live\n"
    "       retrace-play FILE --wav OUT.wav [--native] [--loops N | --seconds S] [--fade S]\n"
    "                         [--vgm OUT.vgm] [--chip NAME] [--mono]  render offline\n"
    "       retrace-play FILE... [--wav-dir DIR]  a list, live or each into DIR\n"
    "\n"
    "FILE (- for standard input) is told apart by its content: a RAD 1.0 module starts with\n"
    "\"RAD \", a VGM chip log with \"Vgm \" (or gzip's mark, for .vgz), a DOSBox capture with\n"
    "\"DBRAWOPL\"; an IMF log has no mark and is known by its name (.imf, .wlf). Chip logs of\n"
    "the YM3812 (OPL2), YM3526 (OPL) and Y8950 are played, one chip (mono) or two (left and\n"
    "right), and of the YMF262 (OPL3, one or two) on the whole chip, ymf262, in stereo, at any\n"
    "clock; what is not (other chips, the Y8950's ADPCM) is named in one line. Modules are read\n"
    "up to 16 MiB, chip logs up to 64 MiB, as stored and once inflated.\n"
    "  --wav OUT.wav    the sound at 48,000 Hz (at most 12 h 25 min: a WAV file's 4 GiB);\n"
    "                   - for standard output\n"
    "  --native         at the chip's own rate, 49,716 Hz (at most 11 h 59 min)\n"
    "  --vgm OUT.vgm    the chip writes as a VGM file (at most 27 h): modules, DRO, IMF (an\n"
    "                   OPL3 capture gives an OPL3 log)\n"
    "  --mono           a stereo chip log (OPL3, two OPL2s) mixed to one channel\n"
    "  --wav-dir DIR    several files, a folder (its files in name order) or an .m3u/.m3u8\n"
    "                   playlist: each file's WAV in DIR, named after it (name.wav, then\n"
    "                   \"name (2).wav\" for a name taken); refused files are named and skipped\n"
    "  --loops N        passes, 1 to 1000 (1): of a module's order list, or of a chip log from\n"
    "                   its loop point (a log without one plays once); passes that would not\n"
    "                   fit a file are refused before the render\n"
    "  --seconds S      exactly this long instead, above 0 and up to 86400 (a chip log loops\n"
    "                   by its loop point, or the chip sounds on after its end)\n"
    "  --fade S         the WAV's last S seconds fade out\n"
    "  --imf-rate HZ    an IMF log's ticks per second: 280, 560 (the default) or 700\n"
    "  --chip ym3812    the FM chip as traced from a YM3812's die, the chip on the AdLib cards\n"
    "                   the music was written for (the default)\n"
    "  --chip opl3      an OPL3 in OPL2 mode, as most emulators play it (an OPL3 log always\n"
    "                   plays on the whole OPL3, ymf262)\n"
    "  --help, --version\n"
    "Options take their value as --opt VALUE or --opt=VALUE, each at most once.\n"
    "\n"
    "Live: the sound card, with the screen on a terminal and keys when standard input is one;\n"
    "modules and chip logs with a loop point play until stopped\n"
    "(space pause, left/right order, +/- volume, n/p next/previous file of a list, q or Escape\n"
    "quit). Offline, Ctrl+C (or SIGTERM, SIGHUP) ends the render at that moment and finishes\n"
    "the files up to there; a second one stops at once and names the files it left unwritten.\n"
    "\n"
    "Exit codes:\n"
    "  0        done\n"
    "  1        the input was refused, an output could not be written (named with the system's\n"
    "           reason; an earlier file of that name is kept, the other output still written),\n"
    "           or the render would not fit a file; of a list: some file was\n"
    "  2        a usage error (an output that is the input or the other output too)\n"
    "  130/143/129  interrupted by Ctrl+C (SIGINT) / SIGTERM / SIGHUP, live or offline\n";

}  // namespace apps::play
