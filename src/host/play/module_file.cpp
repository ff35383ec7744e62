/*
 * Reads a module into memory block by block and passes the complete bytes to CheckModule. After a
 * false return the vector may still hold partial or rejected data, so only a true result makes it
 * playable.
 */
#include "host/play/module_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/play/module_check.h"

namespace host::play {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool LoadModuleFile(const std::string& path, std::vector<uint8_t>& module, std::string& error) {
  const std::string& name = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  module.clear();
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and fails the stream, so gcount says how many bytes are
    // real.
    module.insert(module.end(), buffer, buffer + in.gcount());
    if (module.size() > kMaxModuleFileBytes) {
      error = name + ": " + std::to_string(module.size()) + "+ bytes, too large for a module";
      return false;
    }
  }
  if (in.bad()) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  if (const auto problem = CheckModule(module)) {
    error = DescribeProblem(name, *problem);
    return false;
  }
  return true;
}

}  // namespace host::play
