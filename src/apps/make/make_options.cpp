/*
 * Turns the command line into a MakeOptions and holds the usage text. The option parser fills the
 * fields first; the checks after it look at how the options fit together, which no single option
 * can tell. A successful parse leaves one of two modes: an --init directory with no outputs, or a
 * source with at least one output. main relies on this and tests init_dir alone to choose between
 * them.
 */
#include "apps/make/make_options.h"

#include "host/console/option_parser.h"
#include "host/console/output_file.h"

namespace apps::make {

// A const at namespace scope would be private to this file; the extern declaration in the included
// header is what lets main.cpp link to it.
const char kMakeUsage[] =
    "usage: retrace-make --init DIR\n"
    "       retrace-make DIR|FILE.intro -o FILE [-o FILE ...]\n"
    "Makes an intro of your own: your picture, your pages, your tune in the Retrace show.\n"
    "  --init DIR     write the built-in intro's sources into DIR (new or empty) to edit\n"
    "  DIR            the sources: picture.png, pages.txt, tune.radtext or tune.rad, and\n"
    "                 optionally font.txt and intro.toml (see DIR/README.txt)\n"
    "  FILE.intro     an intro made before, to write as a .com or an .html\n"
    "  -o FILE        an output, chosen by its suffix:\n"
    "                   .intro  the intro's data, for retrace --intro and retrace-record --intro\n"
    "                   .com    a DOS program (the build's RETRACE.COM with the intro in place)\n"
    "                   .html   one web page (the build's page with the intro in it; .htm too)\n"
    "  --com FILE     the RETRACE.COM to make .com files from (found beside the program)\n"
    "  --page FILE    the retrace.html to make .html files from\n"
    "  --help, --version\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE (-o FILE or -o=FILE).\n"
    "\n"
    "Every problem is told on one line, FILE[:LINE[:COL]]: what is wrong and what would be\n"
    "right, all at once; then nothing is written.\n"
    "\n"
    "Exit codes:\n"
    "  0  done: every output written\n"
    "  1  a source or an output was refused (nothing is written), or --help or --version could\n"
    "     not be written to standard output\n"
    "  2  a usage error (two outputs of one name among them)\n";

// Options are stored as they are parsed, so after a false return `options` may be partly filled
// and is not to be used.
bool ParseMakeOptions(const std::vector<std::string>& args, MakeOptions& options,
                      problem::Problem& problem) {
  std::vector<std::string> sources;
  host::console::OptionParser parser;
  parser.Text("--init", options.init_dir)
      .Each("-o",
            [&](const std::string& value, std::string& why) {
              // An empty value can be given as `-o=`; it is refused here, before it can reach the
              // path checks.
              if (value.empty()) {
                why = "expected an output file name";
                return false;
              }
              options.outputs.push_back(value);
              return true;
            })
      .Text("--com", options.com_base)
      .Text("--page", options.page_base)
      .Operands(sources, 1, "source directory or .intro file");
  if (const auto refused = parser.Parse(args)) {
    problem = *refused;
    return false;
  }
  if (!sources.empty()) options.source_dir = sources.front();
  // Two outputs of one name (or one file under two names) would be written over each other.
  std::vector<host::console::NamedPath> outputs;
  for (const std::string& output : options.outputs) outputs.push_back({"-o", output});
  // What is read goes into the check as well: with --com A.COM -o A.COM the output would replace
  // the very program it is made from.
  std::vector<host::console::NamedPath> inputs;
  if (!options.com_base.empty()) inputs.push_back({"--com", options.com_base});
  if (!options.page_base.empty()) inputs.push_back({"--page", options.page_base});
  if (!options.source_dir.empty())
    for (const host::console::NamedPath& file :
         host::console::InputsOf("the source", options.source_dir))
      inputs.push_back(file);
  if (!host::console::CheckDistinctFiles(inputs, outputs, problem)) return false;
  // Equal means both empty or both given, and each is an error: exactly one of the two must be
  // set. Which message fits follows from init_dir alone, as the other is then in the same state.
  if (options.init_dir.empty() == options.source_dir.empty()) {
    problem = {.text = options.init_dir.empty()
                           ? "give a source DIR (or a FILE.intro) with -o FILE, or --init DIR"
                           : "--init DIR takes no source directory"};
    return false;
  }
  if (!options.init_dir.empty() && !options.outputs.empty()) {
    problem = {.text = "--init DIR writes sources only; make outputs from them in a second run"};
    return false;
  }
  // Past the check above, a source means that --init was not given, so an output is required.
  if (!options.source_dir.empty() && options.outputs.empty()) {
    problem = {.text = "give at least one output: -o FILE.intro, -o FILE.com or -o FILE.html"};
    return false;
  }
  return true;
}

}  // namespace apps::make
