/*
 * Loads a shared object, trying a path relative to the executable before the one the build gave,
 * and looks up one symbol in it. Either step's failure comes back as a problem and a null pointer.
 */
#include "host/console/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace host::console {

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink writes no terminator, which is why one byte of the buffer was held back.
  path[n] = 0;
  std::string dir(path);
  return dir.substr(0, dir.find_last_of('/'));
}

void* ProgramModuleSymbol(const std::string& file_name, const std::string& built_path,
                          const char* symbol, const char* what, problem::Problem& problem) {
  // Never closed: a module's threads may outlive what it made.
  void* module = nullptr;
  std::string load_error;
  const std::string installed = ProgramDirectory() + "/../lib/retrace/" + file_name;
  for (const std::string& candidate : {installed, built_path}) {
    module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    const char* why = dlerror();
    // The first candidate's reason is kept, so the message speaks of the installed path even when
    // the built one failed too.
    if (load_error.empty()) load_error = why ? why : candidate + ": cannot be loaded";
  }
  if (!module) {
    problem = {.text = std::string("the ") + what + " module is missing: " + load_error,
               .kind = problem::Kind::kUnreadable};
    return nullptr;
  }
  void* address = dlsym(module, symbol);
  if (!address)
    problem = {.text = std::string("the ") + what + " module has no " + symbol,
               .kind = problem::Kind::kUnreadable};
  return address;
}

}  // namespace host::console
