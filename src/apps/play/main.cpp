// retrace-play: plays RAD 1.0 modules on the intro's own player and FM chip, and chip logs of the
// OPL family, live or into files, one file or a list of them. This file parses the command line,
// walks the list and picks the player for the input's kind; live and offline are then the same
// for every kind.
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "apps/play/file_output.h"
#include "apps/play/input_kind.h"
#include "apps/play/live_player.h"
#include "apps/play/options.h"
#include "apps/play/playlist.h"
#include "formats/rad/module_file.h"
#include "host/console/command_line.h"
#include "host/console/input_file.h"
#include "host/console/output_file.h"
#include "host/console/program_start.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "host/player/chip_log_player.h"
#include "host/player/module_player.h"

namespace {

const char kProgram[] = "retrace-play";

host::player::ChipLogInput ChipLogInputOf(const apps::play::PlayOptions& options) {
  host::player::ChipLogInput input;
  input.path = options.input_path;
  input.bytes = options.input_bytes;
  input.kind = options.input_kind == apps::play::InputKind::kDro ? host::player::ChipLogKind::kDro
               : options.input_kind == apps::play::InputKind::kImf
                   ? host::player::ChipLogKind::kImf
                   : host::player::ChipLogKind::kVgm;
  input.imf_rate_hz = options.imf_rate_hz;
  return input;
}

// The player for the input's kind, its input checked; null with the problem when it is refused.
std::unique_ptr<host::player::Player> OpenPlayer(const apps::play::PlayOptions& options,
                                                 problem::Problem& problem) {
  const host::player::PlayerSetup setup{.chip = options.chip, .mono = options.mono};
  if (options.input_kind != apps::play::InputKind::kModule) {
    // Live, the log is kept in memory to seek in; offline it is read again to render it.
    return host::player::ChipLogPlayer::Open(ChipLogInputOf(options), setup, options.Live(),
                                             problem);
  }
  std::vector<uint8_t> module;
  if (options.input_bytes) module = *options.input_bytes;
  if (const auto refused = options.input_bytes
                               ? formats::rad::CheckModuleBytes(options.input_path, module)
                               : formats::rad::LoadModuleFile(options.input_path, module)) {
    problem = *refused;
    return nullptr;
  }
  return std::make_unique<host::player::ModulePlayer>(std::move(module), options.input_path, setup);
}

// One file: returns the exit code. In a list, --imf-rate is for the list's IMF logs only.
int PlayOne(apps::play::PlayOptions options, bool in_list) {
  problem::Problem refused;
  if (!apps::play::ReadInputOnce(options, refused) ||
      !apps::play::DetectInputKind(options, options.input_kind, refused)) {
    std::cerr << kProgram << ": " << host::console::Shown(problem::Describe(refused)) << '\n';
    return 1;
  }
  if (in_list && options.input_kind != apps::play::InputKind::kImf) options.imf_rate_given = false;
  if (!apps::play::CheckOptionsForInput(options, refused)) {
    std::cerr << host::console::UsageErrorText(kProgram, problem::Describe(refused));
    return host::console::kUsageErrorExit;
  }
  // Every output path before any work; an output that is the input (or the other output) would
  // destroy what it is made from.
  std::vector<host::console::NamedPath> outputs;
  if (!options.wav_path.empty()) outputs.push_back({"--wav", options.wav_path});
  if (!options.vgm_path.empty()) outputs.push_back({"--vgm", options.vgm_path});
  if (!host::console::CheckDistinctFiles({{"", options.input_path}}, outputs, refused)) {
    std::cerr << host::console::UsageErrorText(kProgram, problem::Describe(refused));
    return host::console::kUsageErrorExit;
  }
  for (const host::console::NamedPath& output : outputs) {
    if (!host::console::CheckOutputFile(output.path, refused)) {
      std::cerr << kProgram << ": " << host::console::Shown(problem::Describe(refused)) << '\n';
      return 1;
    }
  }
  if (!in_list) {
    // Offline, Ctrl+C ends the render where it is; live, it ends the playing.
    host::console::CatchStopSignals(/*second_stops_at_once=*/!options.Live(), kProgram);
  }
  try {
    std::unique_ptr<host::player::Player> player = OpenPlayer(options, refused);
    if (!player) {
      // A long check given up for Ctrl+C ends as the playing would have.
      if (options.Live() && host::console::StopSignal() != 0)
        return host::console::ExitCodeForSignal(host::console::StopSignal());
      std::cerr << kProgram << ": " << host::console::Shown(problem::Describe(refused)) << '\n';
      return 1;
    }
    if (options.Live()) return apps::play::PlayLive(*player, options, std::cerr);
    return apps::play::RenderToFiles(*player, options, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": " << host::console::InputName(options.input_path)
              << ": out of memory\n";
    return 1;
  }
}

// Several files, a folder or a playlist: each in turn, live or into --wav-dir. A file that is
// refused (or whose output fails) is named and skipped; the exit code is 1 if any was.
int PlayList(const apps::play::PlayOptions& options) {
  std::vector<std::string> files;
  if (problem::Problem refused; !apps::play::ExpandInputs(options.inputs, files, refused)) {
    std::cerr << kProgram << ": " << host::console::Shown(problem::Describe(refused)) << '\n';
    return 1;
  }
  if (files.empty()) {
    std::cerr << kProgram << ": no files to play\n";
    return 1;
  }
  std::vector<std::string> wavs;
  if (!options.wav_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.wav_dir, ec);
    if (ec) {
      std::cerr << kProgram << ": " << options.wav_dir << ": " << ec.message() << '\n';
      return 1;
    }
    wavs = apps::play::WavNamesFor(files, options.wav_dir);
    // No output may be one of the inputs.
    std::vector<host::console::NamedPath> inputs, outputs;
    for (const std::string& file : files) inputs.push_back({"", file});
    for (const std::string& wav : wavs) outputs.push_back({"--wav-dir", wav});
    if (problem::Problem refused; !host::console::CheckDistinctFiles(inputs, outputs, refused)) {
      std::cerr << host::console::UsageErrorText(kProgram, problem::Describe(refused));
      return host::console::kUsageErrorExit;
    }
  }
  host::console::CatchStopSignals(/*second_stops_at_once=*/!options.Live(), kProgram);
  std::set<size_t> skipped;
  // Live, the listener steps back and forth (p, n); a refused file is passed in the direction
  // of travel.
  int direction = 1;
  for (size_t i = 0; i < files.size();) {
    apps::play::PlayOptions one = options;
    one.inputs = {files[i]};
    one.input_path = files[i];
    one.input_bytes = nullptr;
    one.list_position = std::to_string(i + 1) + "/" + std::to_string(files.size());
    if (!wavs.empty()) {
      one.wav_path = wavs[i];
      std::cerr << kProgram << ": " << one.list_position << " " << files[i] << " -> " << wavs[i]
                << '\n';
    }
    const int code = PlayOne(one, /*in_list=*/true);
    const bool played = code == 0;
    if (!played && code != 1 && code != host::console::kUsageErrorExit) return code;  // a signal
    if (!played) skipped.insert(i);
    if (!options.Live()) {
      ++i;
      continue;
    }
    const apps::play::ListStep step = played          ? apps::play::TakeListStep()
                                      : direction > 0 ? apps::play::ListStep::kNext
                                                      : apps::play::ListStep::kPrevious;
    if (step == apps::play::ListStep::kEnd) break;
    if (step == apps::play::ListStep::kPrevious && i > 0) {
      --i;
      direction = -1;
    } else {
      direction = 1;
      // Back from the first file: it again, or on past it if it was refused.
      if (step == apps::play::ListStep::kNext || skipped.count(i) != 0) ++i;
    }
  }
  if (skipped.empty()) return 0;
  std::string names;
  for (const size_t i : skipped) names += (names.empty() ? "" : ", ") + files[i];
  std::cerr << kProgram << ": " << files.size() - skipped.size() << " of " << files.size()
            << " files played; not played: " << names << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  host::console::StartProgram(kProgram);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const int code = host::console::AnswerHelpOrVersion(args, kProgram, apps::play::kUsage);
      code >= 0)
    return code;
  apps::play::PlayOptions options;
  problem::Problem refused;
  if (!apps::play::ParsePlayOptions(args, options, refused)) {
    std::cerr << host::console::UsageErrorText(kProgram, problem::Describe(refused));
    return host::console::kUsageErrorExit;
  }
  if (!options.wav_dir.empty() || apps::play::IsPlaylist(options.inputs)) return PlayList(options);
  return PlayOne(options, /*in_list=*/false);
}
