// assetc: converts the editable picture (with its colours), font sheet, page texts and the encoded
// tune into a C++ source that defines the program's intro block. Any broken rule stops the build.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "convert.h"
#include "host/console/command_line.h"
#include "host/console/option_parser.h"
#include "host/console/output_file.h"
#include "host/console/program_start.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "source_writer.h"

namespace {

const char kProgram[] = "assetc";
const char kUsage[] =
    "usage: assetc --picture FILE.png --font FONT.txt --pages PAGES.txt --tune TUNE.rad\n"
    "              --title TITLE --output OUT.cpp\n"
    "Checks the editable assets and writes the C++ source that defines the intro block\n"
    "(tools/assetc/README.md). Inputs are read up to 16 MiB (the picture) and 1 MiB (the texts).\n"
    "  --help, --version\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  an input broke a rule (named with file and line) or the output could not be written\n"
    "     (an earlier file of that name is kept)\n"
    "  2  a usage error\n";

}  // namespace

int main(int argc, char** argv) {
  host::console::StartProgram(kProgram);
  // Drops the program name, so the parser and the help check see only the user's arguments.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A negative code means that neither help nor version was asked for and the run goes on; zero or
  // more is the exit code.
  if (const int code = host::console::AnswerHelpOrVersion(args, kProgram, kUsage); code >= 0)
    return code;
  assetc::AssetPaths paths;
  std::string output, error;
  host::console::OptionParser parser;
  parser.Text("--picture", paths.picture)
      .Text("--font", paths.font)
      .Text("--pages", paths.pages)
      .Text("--tune", paths.tune)
      .Text("--title", paths.title)
      .Text("--output", output);
  if (const auto problem = parser.Parse(args)) error = problem::Describe(*problem);
  if (error.empty()) {
    // Names the first missing option in the order listed here, and only when parsing itself
    // succeeded. The title is not in the list, so a run without --title gets past this check with
    // an empty title.
    for (const auto& [option, value] : {std::pair{"--picture", &paths.picture},
                                        {"--font", &paths.font},
                                        {"--pages", &paths.pages},
                                        {"--tune", &paths.tune},
                                        {"--output", &output}}) {
      if (value->empty() && error.empty()) error = std::string(option) + ": missing";
    }
  }
  if (error.empty()) {
    // The output replaces whatever stands at its path, so it is compared with the four inputs
    // before anything is converted. With --pages and --output naming the same file, the run ends
    // as a usage error and the page texts stay as they were.
    const std::vector<host::console::NamedPath> inputs = {{"--picture", paths.picture},
                                                          {"--font", paths.font},
                                                          {"--pages", paths.pages},
                                                          {"--tune", paths.tune}};
    const std::vector<host::console::NamedPath> outputs = {{"--output", output}};
    problem::Problem same;
    if (!host::console::CheckDistinctFiles(inputs, outputs, same)) error = problem::Describe(same);
  }
  if (!error.empty()) {
    std::cerr << host::console::UsageErrorText(kProgram, error);
    return host::console::kUsageErrorExit;
  }
  // Installed once the arguments are accepted, before the first asset is read.
  host::console::CatchStopSignals(/*second_stops_at_once=*/true, kProgram);
  formats::intro::Intro intro;
  problem::Problems problems = assetc::ConvertAssets(paths, intro);
  // The output is touched only after a conversion without problems, so an earlier file survives a
  // broken input. A failed write joins the same list and is reported and counted below like any
  // other problem.
  if (problems.empty()) {
    if (auto problem = assetc::WriteFileAtomically(output, assetc::GeneratedSource(intro)))
      problems.push_back(std::move(*problem));
  }
  for (const problem::Problem& problem : problems) {
    // The text goes through %s rather than serving as the format, so a percent sign in a path
    // prints as it is.
    std::fprintf(stderr, "assetc: error: %s\n",
                 host::console::Shown(problem::Describe(problem)).c_str());
  }
  // Usage errors have already returned above, so 1 here means a broken rule or a failed write.
  return problems.empty() ? 0 : 1;
}
