// retrace-make --init: the built-in intro's sources written out for editing.
#pragma once

#include <string>
#include <vector>

namespace apps::make {

// Writes picture.png, font.txt, pages.txt, tune.radtext, tune.rad, intro.toml and README.txt into
// `dir` (created if missing; none of the files may exist yet). False with one line per problem.
bool WriteInitialSources(const std::string& dir, std::vector<std::string>& errors);

}  // namespace apps::make
