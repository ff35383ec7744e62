/*
 * Turns the program's arguments into one CommandLine value that tells the caller whether to run
 * the show, print a text or refuse. A first pass over the raw arguments looks just for help and
 * version requests; without one, an option parser fills in the settings of the show. Nothing is
 * printed here and the process is not ended: texts travel back in the message field, with the
 * action saying which kind they are.
 */
#include "apps/window/window_options.h"

#include "host/console/chip_option.h"
#include "host/console/command_line.h"

#include <vector>

#include "host/console/option_parser.h"

namespace apps::window {

namespace {

// The defaults named in this text are set elsewhere, so a change there needs one here: the chip's,
// for example, is the initial value of CommandLine::chip.
constexpr const char* kUsage =
    "Usage: retrace [--chip ym3812|opl3] [--intro DIR|FILE.intro] [--look crt|sharp] [--help]\n"
    "               [--version]\n"
    "Shows the Retrace intro full screen, with its music, until you press Escape.\n"
    "\n"
    "Keys:\n"
    "  Escape              end the show, after its closing effects\n"
    "  F11, Alt+Enter      switch between full screen and a window\n"
    "  Ctrl+C              break off at once (so does closing the window)\n"
    "\n"
    "Options:\n"
    "  --chip ym3812       the FM chip as traced from a YM3812's die, the chip on the AdLib\n"
    "                      cards the intro was written for (the default)\n"
    "  --chip opl3         an OPL3 in OPL2 mode, as most emulators play it\n"
    "  --intro DIR|FILE    show another intro: a directory of sources (retrace-make --init)\n"
    "                      or a .intro file (retrace-make DIR -o FILE.intro)\n"
    "  --look crt          the picture as a VGA monitor showed it: 400 scan lines, the beam's\n"
    "                      profile, the mask, the tube's gamma\n"
    "  --look sharp        square pixels, the frame exactly as the VGA made it\n"
    "                      (default: crt where the picture is at least 1200 pixels high, 3 for\n"
    "                      each scan line, sharp below; chosen again at each size and full "
    "screen)\n"
    "  -h, --help          print this and exit\n"
    "  --version           print the version and exit\n"
    "\n"
    "Environment:\n"
    "  RETRACE_PICTURE_PATH=gpu|cpu   who scales the picture (chosen by itself otherwise; any\n"
    "                                 other value is warned about and ignored)\n"
    "  RETRACE_DEBUG=1                report the renderer, the pacing and the sound at the end\n"
    "  RETRACE_DEBUG=present          the same, and a line for each frame: when it was due,\n"
    "                                 the refresh it was shown at and when it was handed over,\n"
    "                                 or that it was never shown\n"
    "  RETRACE_DISPLAY_HZ=RATE|adaptive  the display's refresh rate where it does not say\n"
    "                                 (60 then), or adaptive sync: each frame at its own time\n"
    "  SDL_AUDIODRIVER, SDL_VIDEODRIVER, SDL_RENDER_DRIVER   as for every SDL program\n"
    "\n"
    "Exit status:\n"
    "  0    the show ended by Escape\n"
    "  255  it was broken off (Ctrl+C, closing the window, SIGTERM)\n"
    "  1    no display to show it on (retrace-record runs the show without one), or the\n"
    "       --intro was refused\n"
    "  2    a bad command line\n"
    "  1    also: --help or --version could not be written to standard output\n";

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  bool version = false;
  // This pass compares whole arguments without knowing which are option values, so "--intro
  // --help" prints the help instead of taking "--help" as a path.
  for (const std::string_view a : arguments) {
    if (a == "--help" || a == "-h") return {CommandLineAction::kHelp, kUsage};
    // Only noted, not returned at once, because a help request may still follow: "--version
    // --help" gives the help.
    if (a == "--version") version = true;
  }
  if (version) {
    return {CommandLineAction::kVersion, host::console::VersionText("retrace")};
  }
  // Declared before the parser, whose --look handler keeps a reference to it, so it outlives that
  // handler.
  CommandLine run;
  std::vector<std::string> args(arguments.begin(), arguments.end());
  host::console::OptionParser parser;
  parser.Once("--chip", host::console::ChipProfileOption(run.chip))
      .Text("--intro", run.intro_path)
      .Once("--look", [&run](const std::string& v, std::string& why) {
        // The result is stored before it is checked. A name that is not known leaves it empty, and
        // the handler then reports failure with the reason in `why`.
        run.look = host::look::ParseLook(v);
        if (!run.look) why = "expected crt or sharp";
        return run.look.has_value();
      });
  if (const auto problem = parser.Parse(args)) {
    // Builds a fresh result, so settings already taken from earlier arguments are dropped with
    // `run`. The name before :: is looked up among namespaces and types only, so the local
    // variable `problem` does not hide it.
    return {CommandLineAction::kRefuse,
            host::console::UsageErrorText("retrace", problem::Describe(*problem))};
  }
  // The action is still its initial kRun and the message is empty.
  return run;
}

}  // namespace apps::window
