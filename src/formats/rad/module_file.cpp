#include "formats/rad/module_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "formats/rad/module_check.h"
#include "host/console/input_file.h"

namespace formats::rad {

bool LoadModuleFile(const std::string& path, std::vector<uint8_t>& module, std::string& error) {
  if (!host::console::ReadInputFile(path, kMaxModuleFileBytes, "a module", module, error))
    return false;
  return CheckModuleBytes(path, module, error);
}

bool CheckModuleBytes(const std::string& name, std::vector<uint8_t>& module, std::string& error) {
  if (module.size() > kMaxModuleFileBytes) {
    error = host::console::InputName(name) + ": more than " +
            host::console::SizeInWords(kMaxModuleFileBytes) + ", too large for a module";
    return false;
  }
  if (const auto problem = CheckModule(module)) {
    error = DescribeProblem(host::console::InputName(name), *problem);
    return false;
  }
  return true;
}

}  // namespace formats::rad
