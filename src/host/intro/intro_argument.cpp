#include "host/intro/intro_argument.h"

#include "host/console/program_module.h"

namespace host::intro {

std::string JoinLines(const std::string& lines, const std::string& program) {
  std::string out;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    out += (out.empty() ? "" : program + ": ") + lines.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

bool LoadIntroArgument(const std::string& path, formats::intro::Intro& intro, std::string& error) {
  const auto load = reinterpret_cast<LoadIntroArgumentFunction>(
      console::ProgramModuleSymbol(RETRACE_INTRO_MODULE_NAME, RETRACE_INTRO_MODULE_BUILT,
                                   kLoadIntroArgumentSymbol, "intro sources", error));
  return load && load(path, intro, error);
}

}  // namespace host::intro
