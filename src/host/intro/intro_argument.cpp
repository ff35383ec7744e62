#include "host/intro/intro_argument.h"

#include "host/console/program_module.h"

namespace host::intro {

std::string ProblemLines(const problem::Problems& problems, const std::string& program) {
  std::string out;
  for (const problem::Problem& problem : problems)
    out += program + ": " + problem::Describe(problem) + "\n";
  return out;
}

problem::Problems LoadIntroArgument(const std::string& path, formats::intro::Intro& intro) {
  std::string error;
  const auto load = reinterpret_cast<LoadIntroArgumentFunction>(
      console::ProgramModuleSymbol(RETRACE_INTRO_MODULE_NAME, RETRACE_INTRO_MODULE_BUILT,
                                   kLoadIntroArgumentSymbol, "intro sources", error));
  if (!load) return {{.text = error}};
  return load(path, intro);
}

}  // namespace host::intro
