// retrace-make --init: the built-in intro's sources written out for editing.
#pragma once

#include <string>

#include "problem/problem.h"

namespace apps::make {

// Writes picture.png, font.txt, pages.txt, tune.radtext, tune.rad, intro.toml and README.txt into
// `dir` (created if missing; none of the files may exist yet). Every problem, none when written.
problem::Problems WriteInitialSources(const std::string& dir);

}  // namespace apps::make
