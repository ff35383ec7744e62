// retrace-make's command line, kept in one place.
#pragma once

#include <string>
#include <vector>

#include "problem/problem.h"

namespace apps::make {

struct MakeOptions {
  std::string init_dir;              // --init DIR
  std::string source_dir;            // DIR
  std::vector<std::string> outputs;  // -o FILE, in order
  std::string com_base;              // --com FILE: the DOS program to make .com files from
  std::string page_base;             // --page FILE: the page to make .html files from
};

// The arguments after the program name. False with a one-line message on a usage error.
bool ParseMakeOptions(const std::vector<std::string>& args, MakeOptions& options,
                      problem::Problem& problem);

extern const char kMakeUsage[];

}  // namespace apps::make
