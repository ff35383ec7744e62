// retrace-play: plays RAD 1.0 modules on the intro's own player and FM chip, and YM3812 chip logs,
// live or into files. Each kind of input has its own path; this file only parses the command line
// and picks one.
#include <iostream>
#include <string>
#include <vector>

#include "apps/play/input_kind.h"
#include "apps/play/live_player.h"
#include "apps/play/module_output.h"
#include "apps/play/options.h"
#include "apps/play/vgm_input.h"
#include "formats/rad/module_file.h"
#include "host/console/command_line.h"
#include "host/console/output_file.h"
#include "host/console/program_start.h"
#include "host/console/stop_request.h"

namespace {
const char kProgram[] = "retrace-play";
}  // namespace

int main(int argc, char** argv) {
  host::StartProgram(kProgram);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const int code = host::AnswerHelpOrVersion(args, kProgram, host::play::kUsage); code >= 0)
    return code;
  host::play::PlayOptions options;
  std::string error;
  if (!host::play::ParsePlayOptions(args, options, error)) {
    std::cerr << host::UsageErrorText(kProgram, error);
    return host::kUsageErrorExit;
  }
  if (!host::play::ReadInputOnce(options, error) ||
      !host::play::DetectInputKind(options, options.input_kind, error)) {
    std::cerr << kProgram << ": " << error << '\n';
    return 1;
  }
  if (!host::play::CheckOptionsForInput(options, error)) {
    std::cerr << host::UsageErrorText(kProgram, error);
    return host::kUsageErrorExit;
  }
  // Every output path before any work; an output that is the input (or the other output) would
  // destroy what it is made from.
  std::vector<host::NamedPath> outputs;
  if (!options.wav_path.empty()) outputs.push_back({"--wav", options.wav_path});
  if (!options.vgm_path.empty()) outputs.push_back({"--vgm", options.vgm_path});
  if (!host::CheckDistinctFiles({{"", options.input_path}}, outputs, error)) {
    std::cerr << host::UsageErrorText(kProgram, error);
    return host::kUsageErrorExit;
  }
  for (const host::NamedPath& output : outputs) {
    if (!host::CheckOutputFile(output.path, error)) {
      std::cerr << kProgram << ": " << error << '\n';
      return 1;
    }
  }
  // Offline, Ctrl+C ends the render where it is; live, it ends the playing.
  host::CatchStopSignals(/*second_stops_at_once=*/!options.Live(), kProgram);
  if (options.input_kind != host::play::InputKind::kModule) {
    if (options.Live()) return host::play::PlayVgmLive(options, std::cerr);
    return host::play::RenderVgmToWav(options, std::cerr);
  }
  std::vector<uint8_t> module;
  if (options.input_bytes) module = *options.input_bytes;
  if (options.input_bytes ? !host::play::CheckModuleBytes(options.input_path, module, error)
                          : !host::play::LoadModuleFile(options.input_path, module, error)) {
    std::cerr << kProgram << ": " << error << '\n';
    return 1;
  }
  if (options.Live()) return host::play::PlayModuleLive(options, module, std::cerr);
  return host::play::RenderModuleToFiles(options, module, std::cerr);
}
