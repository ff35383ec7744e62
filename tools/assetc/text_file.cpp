/*
 * Loads a text asset whole and cuts it into lines, with a helper that builds message prefixes. The
 * lines are views into the caller's text, which must outlive them.
 */
#include "text_file.h"

#include <fstream>
#include <sstream>

#include "asset_error.h"

namespace assetc {

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetError(path + ": cannot be opened for reading");
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // An empty text gives no lines, while "a\n\nb" gives "a", an empty line and "b".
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

std::string At(const std::string& name, size_t line_number) {
  return name + ":" + std::to_string(line_number) + ": ";
}

}  // namespace assetc
