// An --intro argument of retrace or retrace-record: a directory of sources or a .intro file.
// Read by a module of its own, loaded only when an --intro is given, so that the programs hold
// none of the sources' readers (libpng, libimagequant, the notation) otherwise.
#pragma once

#include <string>

#include "formats/intro/intro_file.h"
#include "problem/problem.h"

namespace host::intro {

// The intro at `path`, or its problems (at least one): every problem of a directory of sources,
// the first of a .intro file.
problem::Problems LoadIntroArgument(const std::string& path, formats::intro::Intro& intro);

// Each problem in the programs' one-line form, "PROGRAM: problem\n", shown safe for a terminal.
std::string ProblemLines(const problem::Problems& problems, const std::string& program);

// The module's entry point, LoadIntroArgument itself.
using LoadIntroArgumentFunction = problem::Problems (*)(const std::string& path,
                                                        formats::intro::Intro& intro);
inline constexpr const char* kLoadIntroArgumentSymbol = "retrace_load_intro_argument";

}  // namespace host::intro
