// The one failure of the converter: an asset file breaks a rule. The message names the file, the
// line or pixel, and the rule, so the person editing the asset can fix it without reading code.
#pragma once

#include <stdexcept>
#include <string>

namespace formats::intro {

struct AssetError : std::runtime_error {
  explicit AssetError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace formats::intro
