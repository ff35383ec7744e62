// retrace-play: renders music for the emulated FM chip. Each kind of input has its own path;
// this file only parses the command line and picks one.
#include <iostream>
#include <string>
#include <vector>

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
  switch (options.input_kind) {
    case host::play::InputKind::kVgm:
      return host::play::RenderVgmToWav(options, std::cerr);
  }
  return 2;
}
