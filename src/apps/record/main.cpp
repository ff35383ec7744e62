// retrace-record: runs the show headless on the deterministic clock.
#include <iostream>

#include "apps/record/recorder.h"
#include "driver/main_sequence.h"
#include "host/console/command_line.h"
#include "host/console/program_start.h"
#include "host/console/stop_request.h"
#include "host/intro/intro_argument.h"
#include "host/intro/intro_block.h"

namespace {
const char kProgram[] = "retrace-record";
// The defaults quoted here (60 seconds, 500000 bytes, 1600x1200) repeat the initial values in
// RecordOptions, and the frame rate range repeats a check in ParseRecordOptions. Nothing in the
// build compares them, so a change on one side has to be made on the other too.
const char kUsage[] =
    "usage: retrace-record [options]\n"
    "Runs the show headless on the deterministic clock and prints a summary.\n"
    "  --seconds S            end as a break request would after S virtual seconds (60)\n"
    "  --escape-down T        press Escape at T seconds (repeatable; decimals allowed)\n"
    "  --escape-up T          release Escape at T seconds\n"
    "  --key-down T:CODE      press the key with set-1 scan code CODE (e.g. 3.5:0x1c)\n"
    "  --key-up T:CODE        release it\n"
    "  --frame N=FILE.png     the frame scanned out right after retrace N (the first is 1);\n"
    "                         written as PNG, so the name ends in .png\n"
    "  --frames DIR           every frame as DIR/000001.png, ...\n"
    "  --log FILE             one line per event: <virtual ns> <what> (- for standard output)\n"
    "  --log-reads            with --log: port reads too\n"
    "  --free-memory BYTES    free heap at start (500000)\n"
    "  --wav FILE             the FM chip's sound at 48,000 Hz (--native: the chip's own rate);\n"
    "                         at most 12 h 25 min (a WAV file's 4 GiB); - for standard output\n"
    "  --vgm FILE             every chip write with its time, as a VGM 1.51 file (at most 27 h);\n"
    "                         - for standard output\n"
    "  --video FILE           the show as .mkv or .mp4 (either case): H.264 and AAC at 48,000 Hz\n"
    "  --video-size WxH       its picture size (1600x1200: every pixel a 5 x 6 block); other\n"
    "                         shapes than 4:3 get black bars (1280x720: pillarboxed)\n"
    "  --fps R                R frames per second from 1 to 70.086 (e.g. 60 or 29.97), each the\n"
    "                         newest (default: the VGA's own 70.086)\n"
    "  --lossless             FFV1 (.mkv) or x264 at quantiser 0 (.mp4), with FLAC sound\n"
    "  --look crt|sharp       the picture as a VGA monitor showed it (400 scan lines, the\n"
    "                         beam, the mask, the tube's gamma) or sharp pixels: the video's\n"
    "                         (sharp when not given), and the frames', which are then drawn\n"
    "                         at --video-size too (the VGA's own 320x200 when not given)\n"
    "  --chip ym3812          the FM chip as traced from a YM3812's die, the chip on the AdLib\n"
    "                         cards the intro was written for (the default)\n"
    "  --chip opl3            an OPL3 in OPL2 mode, as most emulators play it\n"
    "  --intro DIR|FILE       show another intro: a directory of sources (retrace-make --init)\n"
    "                         or a .intro file\n"
    "  --help, --version\n"
    "Options take their value as --opt VALUE or --opt=VALUE; outputs at most once each.\n"
    "\n"
    "Every output path is checked before the run; an output that is another is refused. Files\n"
    "are written under a temporary name and put in place when complete, so one that fails is\n"
    "named with the system's reason and an earlier file of that name is kept; the others are\n"
    "still written. The WAV and VGM hold exactly --seconds. Ctrl+C (or SIGTERM, SIGHUP) ends\n"
    "the run at that moment as the end of --seconds would and finishes every output up to\n"
    "there; a second one stops at once and names the outputs it left unwritten.\n"
    "\n"
    "Exit codes:\n"
    "  0        the run ended at the end of --seconds, or the show ended itself with 0 (Escape)\n"
    "  N        the show's own non-zero code (203: the heap was too small for it)\n"
    "  1        an output could not be written (a closed pipe too), a --frame was never shown,\n"
    "           or the --intro was refused\n"
    "  2        a usage error\n"
    "  130/143/129  interrupted by Ctrl+C (SIGINT) / SIGTERM / SIGHUP\n"
    "The summary on standard error tells how the show ended (its exit code, and a break).\n";
}  // namespace

// Goes from the command line to the intro to the run, and leaves at the first step that is
// refused, so a bad argument or intro is reported before RunRecorder touches an output. A usage
// error returns kUsageErrorExit, a refused intro 1, and otherwise the recorder's own result is the
// exit code.
int main(int argc, char** argv) {
  host::console::StartProgram(kProgram);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A negative code means that neither option was given and the program goes on; zero or above
  // ends it with that code. This has to come before ParseRecordOptions, whose parser has no entry
  // for --help or --version.
  if (const int code = host::console::AnswerHelpOrVersion(args, kProgram, kUsage); code >= 0)
    return code;
  apps::record::RecordOptions options;
  // The problem lives only as long as this if statement, and is read only when the parse returned
  // false.
  if (problem::Problem refused; !apps::record::ParseRecordOptions(args, options, refused)) {
    std::cerr << host::console::UsageErrorText(kProgram, problem::Describe(refused));
    return host::console::kUsageErrorExit;
  }
  // An empty path leaves the built-in intro in place.
  if (!options.intro_path.empty()) {
    formats::intro::Intro intro;
    // Success is an empty list, not a flag: the whole list is printed when there is anything in
    // it, and intro is used only when there is not.
    if (const problem::Problems problems =
            host::intro::LoadIntroArgument(options.intro_path, intro);
        !problems.empty()) {
      std::cerr << host::intro::ProblemLines(problems, kProgram);
      return 1;
    }
    // Must happen before the run: RetraceMain is passed on as a plain function without parameters,
    // so the intro cannot be handed to it as an argument.
    host::intro::InstallIntro(intro);
  }
  // Set up before the run because RunRecorder polls the stop signal while the machine waits, and
  // turns the first one into a break so that the outputs can still be finished. A second signal
  // does not wait for that.
  host::console::CatchStopSignals(/*second_stops_at_once=*/true, kProgram);
  // Standard output takes the show's own text and a log sent to "-". If the WAV or VGM goes there
  // instead, the recorder moves the show's text to the error stream, so both streams are needed.
  return apps::record::RunRecorder(options, RetraceMain, std::cout, std::cerr);
}
