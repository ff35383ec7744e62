/*
 * Feeds the live engine from a module or a chip log and keeps the status the screen shows.
 * ModuleSource runs the module program on a virtual machine and reads the player's state after
 * interrupts; ChipLogSource moves time on in fixed steps, renders the log's samples up to the time
 * asked for and reads the chip view. Both decay the level meters themselves, put timed snapshots
 * on the status board and, after a seek, replace them at once with PutNow. A stop only sets a
 * flag, which ends the playing when it is next looked at.
 */
#include "apps/play/live_sources.h"

#include <algorithm>
#include <cmath>

#include "apps/play/vgm_input.h"
#include "formats/chiplog/looped_log.h"
#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_reader.h"
#include "host/console/shown_text.h"
#include "host/player/chip_view.h"
#include "host/player/opl2_target.h"
#include "pc/schedule.h"

namespace apps::play {

namespace {

using host::live::Control;
using pc::kOplSampleRateHz;

// Level meter: a struck note jumps to its volume, then falls by these factors per tick.
constexpr double kHeldDecay = 0.985;
// Far quicker than a held note: ten ticks leave about 0.11 of the level here, against 0.86 while
// held.
constexpr double kReleasedDecay = 0.8;
// Seeking in a chip log with the arrow keys moves this far.
constexpr double kSeekSeconds = 10;
// A chip log's source waits in steps of this much (the display's view is taken after each).
constexpr pc::TimeNs kChipLogStepNs = 10'000'000;

}  // namespace

std::string Printable(const std::string& text) {
  return host::console::Shown(text);
}

// The program's lambda holds a span, not a copy, so the module's bytes must outlive the source.
ModuleSource::ModuleSource(std::span<const uint8_t> module, StatusBoard& board, LiveStatus base,
                           opl2::Profile chip)
    : machine_(
          [this, module](pc::Machine& machine) {
            host::player::RunModuleProgram(machine, module, *this);
            return pc::RunResult{};
          },
          pc::MachineConfig{.chip_profile = chip}),
      board_(board),
      live_(std::move(base)) {
  machine_.OnSeekOrStop([this](const Control& control) { OnSeekOrStop(control); });
}

// The stop flag is tested before the board, so a stop works even when no status is wanted. The
// rest compares two views: what was pending after the previous interrupt is what this one has
// played.
bool ModuleSource::AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                                  const host::player::InterruptClock& clock) {
  if (stop_) return false;
  if (!board_.Read()) return true;
  const host::player::PlayerView view = host::player::ReadPlayerView();
  const bool line_played =
      interrupt > 0 && previous_.line_pending && host::player::InterruptRanTick(view.position);
  for (int c = 0; c < opl2::kChannelCount; ++c) {
    ChannelRow& row = live_.channels[static_cast<size_t>(c)];
    const host::player::ChannelLevel& level = view.levels[static_cast<size_t>(c)];
    const host::player::ChannelEvent& event = previous_.pending[static_cast<size_t>(c)];
    if (line_played && event.present) {
      row.last = event;
      // A key off, or a note with effect 3, does not strike the meter again; the old level goes on
      // falling. Volume 63 is a full meter.
      if (event.note >= 1 && event.note <= 12 && event.effect != 3) row.level = level.volume / 63.0;
    }
    row.level *= level.key_on ? kHeldDecay : kReleasedDecay;
  }
  // Replaced only after the loop, which still needs the old view's pending events.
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
  // JumpToOrder is called once for each order, so a value of -3 makes three calls with -1.
  for (int i = 0; i < std::abs(control.value); ++i)
    host::player::JumpToOrder(control.value < 0 ? -1 : 1);
  // The line the jump leads to is the one about to be played.
  previous_ = host::player::ReadPlayerView();
  live_.position = previous_.position;
  // Without this the notes from before the jump would go on fading on the screen.
  for (ChannelRow& row : live_.channels) row.level = 0;
  board_.PutNow(live_);
}

// A chip log held in memory, played from its start and round its loop point for ever: the reader,
// the chip and what the chip view sees of it. Seeking back starts a new one.
struct ChipLogPlayback {
  // The reopening lambda refers to the options and does not copy them, so they must outlive the
  // playback.
  ChipLogPlayback(const PlayOptions& in_memory, const formats::chiplog::ChipLogInfo& info)
      : log(
            Open(in_memory), [&in_memory] { return Open(in_memory); }, /*passes=*/0),
        chip({.profile = in_memory.chip}, info.chips,
             host::player::LayoutFor(info, in_memory.mono)),
        view(chip, ChipScreenFor(info) == ChipScreen::kDualOpl2 ? 2 : 1),
        renderer(log, view, info.clock_hz) {}
  static std::unique_ptr<formats::chiplog::LogReader> Open(const PlayOptions& in_memory) {
    std::string ignored;  // checked before playing: cannot fail here
    return OpenChipLogReader(in_memory, ignored);
  }
  // The order of these members matters: the view is built on the chip, and the renderer on the log
  // and the view.
  formats::chiplog::LoopedLog log;
  host::player::Opl2Target chip;
  host::player::ChipView view;
  formats::chiplog::LogRenderer renderer;
};

namespace {

// The drums sounding in rhythm mode, by name ("BD SD HH").
std::string DrumsText(uint8_t drums) {
  // Indexed by bit, and read from bit 4 down: 0x19 gives "BD SD HH".
  static const char* const kDrumNames[5] = {"HH", "CY", "TT", "SD", "BD"};
  std::string text;
  for (int bit = 4; bit >= 0; --bit) {
    if (!(drums >> bit & 1)) continue;
    if (!text.empty()) text += ' ';
    text += kDrumNames[bit];
  }
  return text;
}

}  // namespace

// The chip's kind is tested first, so an OPL3 log gets its own screen whatever its chip count.
ChipScreen ChipScreenFor(const formats::chiplog::ChipLogInfo& info) {
  if (info.kind == formats::chiplog::ChipKind::kYmf262) return ChipScreen::kOpl3;
  return info.chips == 2 ? ChipScreen::kDualOpl2 : ChipScreen::kOpl2;
}

// Brings the rows up to date with the chip view. The elapsed time serves only the meters' decay,
// and 0 leaves them where they are, as after a seek.
void UpdateChipRows(host::player::ChipView& view, LiveStatus& live, double elapsed_s) {
  using Pair = host::player::ChipChannelState::Pair;
  // Counted in fiftieths of a second, so the fall does not depend on how often this is called: 10
  // ms is half a tick.
  const double ticks = elapsed_s * 50;
  const bool opl3 = live.chip_screen == ChipScreen::kOpl3;
  for (int c = 0; c < host::player::kChipViewChannels; ++c) {
    const host::player::ChipChannelState& ch = view.channels()[static_cast<size_t>(c)];
    ChipRow& row = live.chip[static_cast<size_t>(c)];
    // In rhythm mode the last three of a unit's nine channels are drums: channel 16 is number 7 of
    // unit 1. Their notes are filled in further down.
    const bool drum = view.rhythm(c / opl2::kChannelCount) && c % opl2::kChannelCount >= 6;
    row.key_on = drum ? false : ch.key_on;
    if (!drum)
      row.note = ch.key_on || ch.struck ? host::player::ChipNoteText(ch.fnum, ch.block) : "...";
    // A note struck and released between two calls still shows on the meter.
    if (ch.struck) row.level = ch.volume / 63.0;
    row.level *= std::pow(row.key_on ? kHeldDecay : kReleasedDecay, ticks);
    row.pan = !opl3 ? "" : ch.left ? (ch.right ? "LR" : "L") : (ch.right ? "R" : "--");
    row.connection =
        ch.pair == Pair::kFirst ? host::player::FourOpConnectionText(ch.connection) : "";
    row.in_pair = ch.pair == Pair::kSecond;
  }
  for (int unit = 0; unit < 2; ++unit) {
    std::string& drums = unit == 0 ? live.drums : live.drums_right;
    drums.clear();
    if (!view.rhythm(unit)) continue;
    const uint8_t d = view.drums(unit);
    drums = DrumsText(d);
    ChipRow* rows = &live.chip[static_cast<size_t>(unit * opl2::kChannelCount)];
    // Rows 7 and 8 each stand for two drums and name only the first when both sound: 0x09 shows
    // "SD" here, while the drums text has "SD HH".
    rows[6].note = d & 0x10 ? "BD" : "...";
    rows[7].note = d & 0x08 ? "SD" : d & 0x01 ? "HH" : "...";
    rows[8].note = d & 0x04 ? "TT" : d & 0x02 ? "CY" : "...";
  }
  // Comes last, because the rows above still read the strikes.
  view.TakeStrikes();
}

namespace {}  // namespace

// The playback is built from the members in_memory_ and info_, so both have to be declared ahead
// of it.
ChipLogSource::ChipLogSource(const PlayOptions& in_memory,
                             const formats::chiplog::ChipLogInfo& info, uint64_t total_samples,
                             StatusBoard& board, LiveStatus live)
    : in_memory_(in_memory),
      info_(info),
      total_(total_samples),
      playback_(std::make_unique<ChipLogPlayback>(in_memory_, info_)),
      board_(board),
      live_(std::move(live)) {}

// Defined here, where ChipLogPlayback is complete, as deleting it through the unique_ptr requires.
ChipLogSource::~ChipLogSource() = default;

void ChipLogSource::Run(host::live::LiveEngine& engine) {
  engine_ = &engine;
  // q, Ctrl+C or SIGTERM ends even a render that would take for ever (a loop of millions of
  // writes at one moment).
  playback_->log.EndWhen(engine.StopRequested());
  // OnControl sets stop_ and RenderChip sets done_; either one ends the loop. The first wait is
  // for 10 ms, not 0.
  for (pc::TimeNs t = 0; !stop_ && !done_;) engine.WaitUntil(now_ = t += kChipLogStepNs);
}

int ChipLogSource::Channels() const {
  return playback_->chip.Channels();
}

void ChipLogSource::RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) {
  // Worked out from the absolute time, so that rounding does not add up. At 49,716 samples a
  // second, 70 ms gives 3480, while seven steps of 497 would give 3479.
  const auto to = static_cast<uint64_t>(static_cast<double>(time_ns) * 1e-9 * ChipRateHz());
  if (to <= handed_) return;
  const size_t want = static_cast<size_t>(to - handed_);
  const size_t start = out.size();
  const auto channels = static_cast<size_t>(Channels());
  // Appends after what is already in out, with one value per channel for each sample; a short fill
  // is trimmed back below.
  out.resize(start + want * channels);
  const size_t got = playback_->renderer.Fill(out.data() + start, want);
  out.resize(start + got * channels);
  // Counts samples handed to the engine, not the place in the log, so a seek leaves it alone.
  handed_ = to;
  if (got < want) done_ = true;
  if (!board_.Read()) return;
  live_.elapsed_s = static_cast<double>(playback_->renderer.Position()) / ChipRateHz();
  UpdateChipRows(playback_->view, live_, static_cast<double>(got) / ChipRateHz());
  board_.Put(live_, engine_ ? engine_->WallTimeOf(time_ns) : 0);
}

void ChipLogSource::OnControl(const Control& control) {
  if (control.kind == Control::Kind::kStop) stop_ = true;
  if (control.kind != Control::Kind::kSeek) return;
  const auto step = static_cast<int64_t>(kSeekSeconds * ChipRateHz());
  const auto here = static_cast<int64_t>(playback_->renderer.Position());
  // Kept within the log: stepping back from 4 s lands on 0.
  const int64_t target =
      std::clamp<int64_t>(here + control.value * step, 0, static_cast<int64_t>(total_));
  // Going back means starting a new playback and skipping forward from 0. The new log has to be
  // given the stop request again, or a long skip could not be ended.
  if (target < here) {
    playback_ = std::make_unique<ChipLogPlayback>(in_memory_, info_);
    if (engine_) playback_->log.EndWhen(engine_->StopRequested());
  }
  playback_->renderer.SkipTo(static_cast<uint64_t>(target));
  // Strikes passed over while skipping are taken here, so that they do not make the meters jump.
  playback_->view.TakeStrikes();
  live_.elapsed_s = static_cast<double>(playback_->renderer.Position()) / ChipRateHz();
  UpdateChipRows(playback_->view, live_, 0);
  board_.PutNow(live_);
}

}  // namespace apps::play
