/*
 * Turns the command line into MakeOptions in two stages: a loop sorts the arguments into fields,
 * then checks after it refuse combinations that make no sense. The first problem found ends the
 * parse with one message in `error`. By then `options` may be partly filled, so it counts only
 * when true is returned.
 */
#include "host/make/make_options.h"

namespace host::make {

const char kMakeUsage[] =
    "usage: retrace-make --init DIR\n"
    "       retrace-make DIR -o FILE [-o FILE ...]\n"
    "Makes an intro of your own: your picture, your pages, your tune in the Retrace show.\n"
    "  --init DIR     write the built-in intro's sources into DIR (new or empty) to edit\n"
    "  DIR            the sources: picture.png, pages.txt, tune.radtext or tune.rad, and\n"
    "                 optionally font.txt and intro.toml (see DIR/README.txt)\n"
    "  -o FILE        an output, chosen by its suffix:\n"
    "                   .intro  the intro's data, for retrace --intro and retrace-record --intro\n"
    "                   .com    a DOS program (the build's RETRACE.COM with the intro in place)\n"
    "                   .html   one web page (the build's page with the intro in it)\n"
    "  --com FILE     the RETRACE.COM to make .com files from (found beside the program)\n"
    "  --page FILE    the retrace.html to make .html files from\n"
    "  --help, --version\n"
    "\n"
    "Every problem is told on one line, FILE[:LINE[:COL]]: what is wrong and what would be\n"
    "right, all at once; then nothing is written and the exit code is 1 (2: a usage error).\n";

bool ParseMakeOptions(const std::vector<std::string>& args, MakeOptions& options,
                      std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takes_value = arg == "--init" || arg == "-o" || arg == "--com" || arg == "--page";
    // Tested before the branches below, so that their args[++i] never reads past the end. The
    // value is taken as it stands, even when it starts with a dash.
    if (takes_value && i + 1 >= args.size()) {
      error = arg + ": needs a value";
      return false;
    }
    if (arg == "--init") {
      options.init_dir = args[++i];
    } else if (arg == "-o") {
      // Outputs add up, while a repeated --init, --com or --page replaces the earlier value.
      options.outputs.push_back(args[++i]);
    } else if (arg == "--com") {
      options.com_base = args[++i];
    } else if (arg == "--page") {
      options.page_base = args[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option '" + arg + "'";
      return false;
    } else if (options.source_dir.empty()) {
      options.source_dir = arg;
    } else {
      error = "unexpected argument '" + arg + "' (one source directory)";
      return false;
    }
  }
  // Equal means both are missing or both are given, and exactly one is wanted; init_dir then tells
  // which of the two messages fits. An empty argument counts as not given.
  if (options.init_dir.empty() == options.source_dir.empty()) {
    error = options.init_dir.empty() ? "give a source DIR with -o FILE, or --init DIR"
                                     : "--init DIR takes no source directory";
    return false;
  }
  if (!options.init_dir.empty() && !options.outputs.empty()) {
    error = "--init DIR writes sources only; make outputs from them in a second run";
    return false;
  }
  // Only a build needs an output; with --init the source directory is empty here, so this check
  // passes it by.
  if (!options.source_dir.empty() && options.outputs.empty()) {
    error = "give at least one output: -o FILE.intro, -o FILE.com or -o FILE.html";
    return false;
  }
  return true;
}

}  // namespace host::make
