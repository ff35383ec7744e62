/*
 * Brings a module into memory and reports the first thing wrong with it: a failed read ends the
 * work at once, and otherwise the check shared by both entry points tests the size, walks the
 * bytes and puts the input's name on the problem found.
 */
#include "formats/rad/module_file.h"

#include "formats/rad/module_check.h"
#include "host/console/input_file.h"

namespace formats::rad {

std::optional<problem::Problem> LoadModuleFile(const std::string& path,
                                               std::vector<uint8_t>& module) {
  if (auto problem = host::console::ReadInputFile(path, kMaxModuleFileBytes, "a module", module))
    return problem;
  return CheckModuleBytes(path, module);
}

std::optional<problem::Problem> CheckModuleBytes(const std::string& name,
                                                 const std::vector<uint8_t>& module) {
  // A caller that comes here directly has not passed the limit given to ReadInputFile; exactly 16
  // MiB still goes on.
  if (module.size() > kMaxModuleFileBytes) {
    return problem::Problem{.file = host::console::InputName(name),
                            .text = "more than " + host::console::SizeInWords(kMaxModuleFileBytes) +
                                    ", too large for a module",
                            .kind = problem::Kind::kTooLarge};
  }
  std::optional<problem::Problem> problem = CheckModule(module);
  if (problem) problem->file = host::console::InputName(name);
  return problem;
}

}  // namespace formats::rad
