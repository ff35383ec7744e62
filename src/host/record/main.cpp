// retrace-record: runs the show headless on the deterministic clock.
#include <iostream>

#include "driver/main_sequence.h"
#include "host/record/recorder.h"

namespace {
// Printed only on request; a wrong command line gets a one-line message on stderr instead.
const char kUsage[] =
    "usage: retrace-record [options]\n"
    "Runs the show headless on the deterministic clock and prints a summary.\n"
    "  --seconds S            end as a break request would after S virtual seconds (60)\n"
    "  --escape-down T        press Escape at T seconds (repeatable; decimals allowed)\n"
    "  --escape-up T          release Escape at T seconds\n"
    "  --key-down T:CODE      press the key with set-1 scan code CODE (e.g. 3.5:0x1c)\n"
    "  --key-up T:CODE        release it\n"
    "  --frame N=FILE.png     the frame scanned out right after retrace N (the first is 1)\n"
    "  --frames DIR           every frame as DIR/000001.png, ...\n"
    "  --log FILE             one line per event: <virtual ns> <what>\n"
    "  --log-reads            with --log: port reads too\n"
    "  --free-memory BYTES    free heap at start (500000)\n"
    "  --wav FILE             the FM chip's sound at 48,000 Hz (--native: the chip's own rate)\n"
    "  --vgm FILE             every chip write with its time, as a VGM 1.51 file\n"
    "  --video FILE           the show as .mkv or .mp4: H.264 and AAC at 48,000 Hz\n"
    "  --video-size WxH       its picture size (1600x1200: every pixel a 5 x 6 block)\n"
    "  --fps 60               60 frames per second, each the newest (default: the VGA's 70.086)\n"
    "  --lossless             FFV1 (.mkv) or x264 at quantiser 0 (.mp4), with FLAC sound\n";
}  // namespace

// The exit status is 0 after help, 2 for a bad command line, and otherwise what RunRecorder
// returns: 1 for a failed output, or else the program's own code.
int main(int argc, char** argv) {
  // Help counts only as the sole argument; beside others it goes to the parser, which has no such
  // option.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  host::RecordOptions options;
  std::string error;
  // The list leaves out the program's name; when it is empty, the defaults in RecordOptions stand.
  if (!host::ParseRecordOptions({argv + 1, argv + argc}, options, error)) {
    std::cerr << "retrace-record: " << error << '\n';
    return 2;
  }
  // The show is handed over as a plain function for the machine to run; its text goes to stdout,
  // the summary and errors to stderr.
  return host::RunRecorder(options, RetraceMain, std::cout, std::cerr);
}
