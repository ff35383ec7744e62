// Whole-file reading and line splitting for the text assets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problem/problem.h"

namespace formats::intro {

// The file's bytes in `text`, or why they cannot be read (naming `path`).
std::optional<problem::Problem> ReadTextFile(const std::string& path, std::string& text);

// Lines without their line ends ("\n" or "\r\n"); a final line end starts no extra line.
std::vector<std::string_view> SplitLines(std::string_view text);

// A problem at a line of the text file `name`.
problem::Problem AtLine(const std::string& name, size_t line_number, std::string text);

}  // namespace formats::intro
