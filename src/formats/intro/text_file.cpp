#include "formats/intro/text_file.h"

#include <vector>

#include "host/console/input_file.h"

namespace formats::intro {

// Plain reads rather than streams: the page's maker carries this code, and streams would bring
// the whole locale machinery into it (about 80 KB of WebAssembly).
std::optional<problem::Problem> ReadTextFile(const std::string& path, std::string& text) {
  // The font sheet and the page texts are a few kilobytes each.
  constexpr size_t kMaxTextFileBytes = 1u << 20;
  std::vector<uint8_t> bytes;
  if (auto problem = host::console::ReadInputFile(path, kMaxTextFileBytes, "an asset text", bytes))
    return problem;
  text.assign(bytes.begin(), bytes.end());
  return std::nullopt;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

problem::Problem AtLine(const std::string& name, size_t line_number, std::string text) {
  return {.file = name, .line = line_number, .text = std::move(text)};
}

}  // namespace formats::intro
