/*
 * Fetches the intro reader from a separate module on demand and passes the call on, and words
 * problems as terminal lines. A load that fails becomes a list of one problem.
 */
#include "host/intro/intro_argument.h"

#include "host/console/program_module.h"
#include "host/console/shown_text.h"

namespace host::intro {

std::string ProblemLines(const problem::Problems& problems, const std::string& program) {
  std::string out;
  for (const problem::Problem& problem : problems)
    out += program + ": " + console::Shown(problem::Describe(problem)) + "\n";
  return out;
}

problem::Problems LoadIntroArgument(const std::string& path, formats::intro::Intro& intro) {
  problem::Problem missing;
  const auto load = reinterpret_cast<LoadIntroArgumentFunction>(
      console::ProgramModuleSymbol(RETRACE_INTRO_MODULE_NAME, RETRACE_INTRO_MODULE_BUILT,
                                   kLoadIntroArgumentSymbol, "intro sources", missing));
  if (!load) return {missing};
  return load(path, intro);
}

}  // namespace host::intro
