/*
 * Searches the arguments for the shared options and builds the version and usage texts. Nothing
 * here prints or exits; that is left to the caller.
 */
#include "host/console/command_line.h"

#include <algorithm>

#include "host/console/program_version.h"

namespace host {

bool AsksForHelp(const std::vector<std::string>& args) {
  // Whole arguments are compared, so "-hv" or "--help=x" does not count.
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

bool AsksForVersion(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--version") != args.end();
}

std::string VersionText(const std::string& program) {
  return program + " " + kProgramVersion + "\n";
}

std::string UsageErrorText(const std::string& program, const std::string& what) {
  return program + ": " + what + "\ntry '" + program + " --help'\n";
}

}  // namespace host
