// retrace-play: plays RAD 1.0 modules on the intro's own player and FM chip, and YM3812 chip logs,
// live or into files. Each kind of input has its own path; this file only parses the command line
// and picks one.
#include <iostream>
#include <string>
#include <vector>

#include "host/play/live_player.h"
#include "host/play/module_file.h"
#include "host/play/module_output.h"
#include "host/play/options.h"
#include "host/play/vgm_input.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  host::play::PlayOptions options;
  std::string error;
  if (args.empty()) {
    std::cerr << host::play::kUsage << '\n';
    return 2;
  }
  if (!host::play::ParsePlayOptions(args, options, error)) {
    std::cerr << "retrace-play: " << error << '\n';
    return 2;
  }
  if (options.input_kind == host::play::InputKind::kVgm) {
    if (options.Live()) return host::play::PlayVgmLive(options, std::cerr);
    return host::play::RenderVgmToWav(options, std::cerr);
  }
  std::vector<uint8_t> module;
  if (!host::play::LoadModuleFile(options.input_path, module, error)) {
    std::cerr << error << '\n';
    return 1;
  }
  if (options.Live()) return host::play::PlayModuleLive(options, module, std::cerr);
  return host::play::RenderModuleToFiles(options, module, std::cerr);
}
