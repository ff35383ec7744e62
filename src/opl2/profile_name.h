// The chip profiles by name: the two the programs' --chip option takes, and the whole OPL3.
#pragma once

#include <string_view>

#include "opl2/opl2.h"

namespace opl2 {

inline constexpr std::string_view kYm3812Name = "ym3812";
inline constexpr std::string_view kOpl3Name = "opl3";
// The whole OPL3, the chip of OPL3 logs. Not a --chip choice: an OPL2 log plays on the OPL3 in
// OPL2 mode ("opl3").
inline constexpr std::string_view kYmf262Name = "ymf262";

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
