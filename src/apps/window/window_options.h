// retrace's command line: --chip, --intro, --look, --help and --version.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/look/look.h"
#include "opl2/opl2.h"

namespace apps::window {

enum class CommandLineAction { kRun, kHelp, kVersion, kRefuse };

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  std::string
      message;  // kHelp, kVersion: for stdout; kRefuse: for stderr, in the form every program uses
  opl2::Profile chip = opl2::Profile::kYm3812;  // --chip
  std::string intro_path;                // kRun: --intro's value, empty for the built-in intro
  std::optional<host::look::Look> look;  // --look; nothing: chosen by the picture's size
};

// --help (or -h) anywhere wins, then --version anywhere; then --chip NAME, --intro PATH and --look
// NAME are taken and any other argument is refused.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

}  // namespace apps::window
