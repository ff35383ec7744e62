/*
 * Plays a RAD module offline or live through the same player program. ModulePlayer keeps the
 * module's bytes and hands them to RenderModule, in silence to measure a length or into the
 * caller's sinks. For live play, ModuleSource borrows those bytes, so the player must outlive it.
 * Its AfterInterrupt turns the player's state into a view, and OnSeekOrStop moves or ends the
 * program between two interrupts; they share previous_, live_ and stop_.
 */
#include "host/player/module_player.h"

#include <cstdio>
#include <cstdlib>

#include "formats/rad/module_check.h"
#include "host/console/input_file.h"
#include "host/console/shown_text.h"
#include "host/player/player_access.h"
#include "host/player/player_vgm.h"
#include "host/sound/output_limits.h"

namespace host::player {

using live::Control;

ModulePlayer::ModulePlayer(std::vector<uint8_t> module, std::string file_name, PlayerSetup setup)
    : module_(std::move(module)), file_name_(std::move(file_name)), setup_(setup) {
  tags_.description = formats::rad::ModuleDescription(module_);
  tags_.vgm.title = ChipLogTitle(tags_.description, console::BaseName(file_name_));
  tags_.vgm.system = "IBM PC (OPL2)";
  tags_.vgm.creator = "retrace-play";
}

bool ModulePlayer::LengthOf(const PlayLength& length, pc::TimeNs& length_ns,
                            problem::Problem& problem) {
  length_ns = length.seconds_ns;
  // A length in seconds, or no limit to check, needs no measuring; for passes the result is then
  // 0, which leaves the length to the render.
  if (length.seconds_ns > 0 || length.limit_ns == INT64_MAX) return true;
  // Passes of a module last what its own effects make them, so the length is measured first:
  // without sound the run is thousands of times faster than real time.
  const RenderSummary measured =
      RenderModule(module_, {length.loops, 0, length.limit_ns, length.stop, true}, {});
  if (measured.reached_limit) {
    problem = {.text = "--loops " + std::to_string(length.loops) + ": " + file_name_ +
                       " plays longer than " + sound::DurationInWords(measured.duration_ns) +
                       ", the most " +
                       (length.wav_limit ? "a WAV file holds (4 GiB)"
                                         : "a VGM file counts (32 bits at 44,100 Hz)"),
               .kind = problem::Kind::kTooLarge};
    return false;
  }
  // A stop while measuring also lands here, with the length up to the stop. A module that does not
  // start gives 0, and Render reports the problem.
  length_ns = measured.duration_ns;
  return true;
}

PlaySummary ModulePlayer::Render(const PlayLength& length, const PlaySinks& sinks) {
  RenderSinks render;
  render.samples = sinks.samples;
  if (sinks.writes) {
    render.writes = [&sinks](const TickedWrite& w) {
      sinks.writes({w.time_ns, w.reg, w.value, 0});
    };
  }
  render.lines = sinks.lines;
  render.progress = sinks.progress;
  const RenderSummary summary = RenderModule(
      module_,
      {length.loops, length.seconds, length.limit_ns, length.stop, length.silent, setup_.chip},
      render);
  PlaySummary played;
  if (!summary.started) {
    played.problem = {.file = file_name_, .text = "the player did not start the module"};
    return played;
  }
  played.duration_ns = summary.duration_ns;
  played.stopped = summary.stopped;
  played.reached_limit = summary.reached_limit;
  char line[160];
  // end_tick is the first interrupt not delivered, so 1 and 2305 make 2304 ticks. If the sample
  // sink refuses a block in mid-render, end_tick stays 0 and the comparison keeps the unsigned
  // difference from wrapping.
  std::snprintf(
      line, sizeof line, "%.3f s, %llu ticks, %llu chip writes", summary.duration_ns / 1e9,
      static_cast<unsigned long long>(
          summary.end_tick > summary.first_tick ? summary.end_tick - summary.first_tick : 0),
      static_cast<unsigned long long>(summary.chip_writes));
  played.facts = line;
  return played;
}

void ModulePlayer::DescribeLive(LiveStatus& status) const {
  status.is_module = true;
  status.description = console::Shown(tags_.description);
}

std::unique_ptr<live::LiveSource> ModulePlayer::MakeLiveSource(StatusBoard& board,
                                                               const LiveStatus& base) {
  return std::make_unique<ModuleSource>(module_, board, base, setup_.chip);
}

// The lambda copies the span, not the bytes. machine_ is declared before board_ and live_ and so
// is built first: the program must not run until construction is done.
ModuleSource::ModuleSource(std::span<const uint8_t> module, StatusBoard& board, LiveStatus base,
                           opl2::Profile chip)
    : machine_(
          [this, module](pc::Machine& machine) {
            RunModuleProgram(machine, module, *this);
            return pc::RunResult{};
          },
          pc::MachineConfig{.chip_profile = chip}),
      board_(board),
      live_(std::move(base)) {
  machine_.OnSeekOrStop([this](const Control& control) { OnSeekOrStop(control); });
}

bool ModuleSource::AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                                  const InterruptClock& clock) {
  if (stop_) return false;
  if (!board_.Read()) return true;
  const PlayerView view = ReadPlayerView();
  // The line pending in the previous view was played only if this interrupt ran a sequencer tick;
  // otherwise it still waits, and the new view reads it again.
  const bool line_played =
      interrupt > 0 && previous_.line_pending && InterruptRanTick(view.position);
  for (int c = 0; c < opl2::kChannelCount; ++c) {
    ChannelRow& row = live_.channels[static_cast<size_t>(c)];
    const ChannelLevel& level = view.levels[static_cast<size_t>(c)];
    const ChannelEvent& event = previous_.pending[static_cast<size_t>(c)];
    if (line_played && event.present) {
      row.last = event;
      // A note from 1 to 12 without effect 3 restarts the level from the volume, 0 to 63 becoming
      // 0 to 1: 21 gives 0.333. The decay below takes its first step at once.
      if (event.note >= 1 && event.note <= 12 && event.effect != 3) row.level = level.volume / 63.0;
    }
    row.level *= level.key_on ? kHeldDecay : kReleasedDecay;
  }
  previous_ = view;
  live_.position = view.position;
  live_.elapsed_s = static_cast<double>(machine.Now() - clock.origin_ns) / 1e9;
  board_.Put(live_, engine_ ? engine_->WallTimeOf(machine.Now()) : 0);
  return true;
}

void ModuleSource::OnSeekOrStop(const Control& control) {
  if (control.kind == Control::Kind::kStop) {
    stop_ = true;
    return;
  }
  // Each call moves by one pattern entry, so a value of -3 makes three calls backwards.
  for (int i = 0; i < std::abs(control.value); ++i) JumpToOrder(control.value < 0 ? -1 : 1);
  // The line the jump leads to is the one about to be played.
  previous_ = ReadPlayerView();
  live_.position = previous_.position;
  // The jump keys the channels off, so their levels drop to 0 instead of decaying.
  for (ChannelRow& row : live_.channels) row.level = 0;
  board_.PutNow(live_);
}

}  // namespace host::player
