// Whole-file reading and line splitting for the text assets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace formats::intro {

// Throws AssetError naming `path` when the file cannot be read.
std::string ReadTextFile(const std::string& path);

// Lines without their line ends ("\n" or "\r\n"); a final line end starts no extra line.
std::vector<std::string_view> SplitLines(std::string_view text);

// "name:line: " for messages.
std::string At(const std::string& name, size_t line_number);

}  // namespace formats::intro
