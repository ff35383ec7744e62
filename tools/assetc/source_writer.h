// The generated C++ source that defines the built-in intro block of assets/intro_data.h.
#pragma once

#include <optional>
#include <string>

#include "formats/intro/intro_file.h"
#include "problem/problem.h"

namespace assetc {

std::string GeneratedSource(const formats::intro::Intro& intro);

// Writes `contents` to `path` through a temporary file, so that a failed run never leaves a
// half-written file that the build would take as up to date. The problem's text names the file.
std::optional<problem::Problem> WriteFileAtomically(const std::string& path,
                                                    const std::string& contents);

}  // namespace assetc
