// BaseName (input_file.h) in a file of its own: input_file.cpp is compiled into the page's maker
// too.
#include "host/console/input_file.h"

namespace host::console {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace host::console
