// A module of the program's own: a shared object loaded only when a feature asks for it, so that
// a run without that feature starts without the feature's libraries.
#pragma once

#include <string>

#include "problem/problem.h"

namespace host::console {

// The directory the running program is in (installed: bin/, its data in ../share/retrace).
std::string ProgramDirectory();

// Opens `file_name` from ../lib/retrace beside the running program (as installed), else at
// `built_path` (where the build left it). Loaded once for the rest of the process. Returns the
// address of `symbol` in it, or nullptr with the problem ("the WHAT module is missing: why",
// kUnreadable; it names no file of the user's).
void* ProgramModuleSymbol(const std::string& file_name, const std::string& built_path,
                          const char* symbol, const char* what, problem::Problem& problem);

}  // namespace host::console
