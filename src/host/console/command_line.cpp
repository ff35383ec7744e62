#include "host/console/command_line.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/console/program_version.h"
#include "host/console/shown_text.h"

namespace host::console {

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

int AnswerHelpOrVersion(const std::vector<std::string>& args, const std::string& program,
                        const std::string& usage) {
  std::string text;
  if (AsksForHelp(args)) {
    text = usage;
  } else if (AsksForVersion(args)) {
    text = VersionText(program);
  } else {
    return -1;
  }
  return WriteToStandardOutput(program, text);
}

int WriteToStandardOutput(const std::string& program, const std::string& text) {
  // Not through std::cout: its state would not tell why it failed.
  std::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return 0;
  const int error_number = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: standard output: %s\n", program.c_str(), std::strerror(error_number));
  return 1;
}

std::string UsageErrorText(const std::string& program, const std::string& what) {
  return program + ": " + Shown(what) + "\ntry '" + program + " --help'\n";
}

}  // namespace host::console
