// --chip NAME, as every program that plays the FM chip takes it.
#pragma once

#include <string>

#include "host/console/option_parser.h"
#include "opl2/profile_name.h"

namespace host::console {

inline OptionParser::Take ChipProfileOption(opl2::Profile& target) {
  return [&target](const std::string& value, std::string& why) {
    if (opl2::ProfileFromName(value, target)) return true;
    why = "expected ym3812 or opl3";
    return false;
  };
}

}  // namespace host::console
