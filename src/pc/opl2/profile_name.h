// The chip profiles by the names the programs' --chip option takes.
#pragma once

#include <string_view>

#include "pc/opl2/opl2.h"

namespace opl2 {

inline constexpr std::string_view kYm3812Name = "ym3812";
inline constexpr std::string_view kOpl3Name = "opl3";

// False for any other name.
inline bool ProfileFromName(std::string_view name, Profile& profile) {
  if (name == kYm3812Name) {
    profile = Profile::kYm3812;
    return true;
  }
  if (name == kOpl3Name) {
    profile = Profile::kOpl3;
    return true;
  }
  return false;
}

}  // namespace opl2
