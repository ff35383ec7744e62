// Several files written as one: each through host::OutputFile (a regular file under a temporary
// name beside it), all put in place only once every one is complete, so a failed write leaves
// nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace apps::make {

struct PendingFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Whether `path`'s directory exists and `path` is not itself a directory: "PATH: reason; what
// would be right" otherwise.
bool CheckOutputPath(const std::string& path, problem::Problem& problem);

// Writes all files or none. On failure `error` names the file and the system's reason: "PATH:
// reason (not written)".
bool WriteAll(const std::vector<PendingFile>& files, problem::Problem& problem);

}  // namespace apps::make
