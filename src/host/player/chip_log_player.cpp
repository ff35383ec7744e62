/*
 * Plays logs of OPL chip writes (DRO, IMF or VGM), offline into sinks or live. ChipLogPlayer::Open
 * reads a log once from end to end to check it and to learn its length, loop and chips; playing
 * then opens it afresh and runs it through a LoopedLog, a LogRenderer and the emulated chip. Live,
 * ChipLogPlayback bundles that chain with a ChipView, and ChipLogSource hands its samples to the
 * engine and the view's state to the status board. Seeking back restarts the log from its
 * beginning, so live play works on bytes kept in memory.
 */
#include "host/player/chip_log_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "formats/chiplog/dro_reader.h"
#include "formats/chiplog/imf_reader.h"
#include "formats/chiplog/looped_log.h"
#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "host/console/input_file.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "host/player/chip_view.h"
#include "host/player/opl2_target.h"
#include "host/sound/output_limits.h"
#include "pc/schedule.h"

namespace host::player {

namespace {

using live::Control;

// Seeking in a chip log with the arrow keys moves this far.
constexpr double kSeekSeconds = 10;
// A chip log's source waits in steps of this much (the display's view is taken after each).
constexpr pc::TimeNs kChipLogStepNs = 10'000'000;
// Offline, samples are made this many at a time.
constexpr size_t kBlockSamples = 1024;

// The first nanosecond at VGM time `vgm_time`: the VGM writer puts a write at that moment back
// at `vgm_time` exactly.
int64_t VgmTimeNs(uint64_t vgm_time) {
  // Whole seconds are split off to keep the products small, and the rest is rounded up. At 44,100
  // Hz, time 1 is 22,675.7 ns and gives 22,676; rounded down to 22,675 it would lie just before
  // time 1 and read back as 0.
  return static_cast<int64_t>(
      vgm_time / formats::chiplog::kVgmRateHz * 1'000'000'000 +
      (vgm_time % formats::chiplog::kVgmRateHz * 1'000'000'000 + formats::chiplog::kVgmRateHz - 1) /
          formats::chiplog::kVgmRateHz);
}

// Another source's bytes until a stop signal comes; then its end, with an error.
class StoppableSource final : public formats::chiplog::ByteSource {
 public:
  explicit StoppableSource(formats::chiplog::ByteSource& from) : from_(from) {}
  size_t Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) override {
    // Asked before each read, so a stop takes effect within one read. The reader then meets a
    // problem instead of an end, and Open gives up with "interrupted".
    if (console::StopSignal() != 0) {
      problem = problem::Problem{.text = "interrupted"};
      return 0;
    }
    return from_.Read(out, max, problem);
  }

 private:
  // Borrowed: the wrapped source must outlive this one.
  formats::chiplog::ByteSource& from_;
};

// The drums sounding in rhythm mode, by name ("BD SD HH").
std::string DrumsText(uint8_t drums) {
  // Indexed by bit number and walked from the top bit down: 0x19 has bits 4, 3 and 0 set and gives
  // "BD SD HH".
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

// The reader works on a source it is only lent, so the caller must keep that alive. A VGM leaves
// the switch and is made at the end, which gives every path a return.
std::unique_ptr<formats::chiplog::LogReader> MakeChipLogReader(
    const ChipLogInput& input, formats::chiplog::ByteSource& source) {
  switch (input.kind) {
    case ChipLogKind::kDro:
      return std::make_unique<formats::chiplog::DroReader>(source);
    case ChipLogKind::kImf:
      return std::make_unique<formats::chiplog::ImfReader>(source, input.imf_rate_hz);
    case ChipLogKind::kVgm:
      break;
  }
  return std::make_unique<formats::chiplog::VgmReader>(source);
}

// The reader returned owns its source and is already past Begin. On null, `problem` says why but
// may lack the file's name, which Render adds.
std::unique_ptr<formats::chiplog::LogReader> OpenChipLogReader(const ChipLogInput& input,
                                                               problem::Problem& problem) {
  std::unique_ptr<formats::chiplog::ByteSource> source = OpenChipLogInput(input, problem);
  if (!source) return nullptr;
  auto reader = std::make_unique<formats::chiplog::OwningReader>(
      std::move(source),
      [&input](formats::chiplog::ByteSource& s) { return MakeChipLogReader(input, s); });
  if (reader->Begin()) return reader;
  problem = *reader->problem();
  return nullptr;
}

std::unique_ptr<formats::chiplog::ByteSource> OpenChipLogInput(const ChipLogInput& input,
                                                               problem::Problem& problem) {
  const bool compressed_ok = input.kind == ChipLogKind::kVgm;
  // Bytes in memory go before the path, which is then used only for names. Compressed input is
  // accepted for VGM alone; the other kinds are read as they are.
  if (!input.bytes) {
    std::optional<problem::Problem> refused;
    std::unique_ptr<formats::chiplog::ByteSource> source;
    if (compressed_ok) {
      source = formats::chiplog::OpenVgmFile(input.path, refused);
    } else {
      auto file = std::make_unique<formats::chiplog::FileSource>();
      refused = file->Open(input.path, formats::chiplog::kMaxChipLogBytes);
      if (!refused) source = std::move(file);
    }
    if (refused) problem = *refused;
    return source;
  }
  problem = {};
  if (!compressed_ok) return std::make_unique<formats::chiplog::MemorySource>(*input.bytes);
  return formats::chiplog::OpenVgmBytes(*input.bytes);
}

std::unique_ptr<ChipLogPlayer> ChipLogPlayer::Open(const ChipLogInput& input, PlayerSetup setup,
                                                   bool keep_in_memory, problem::Problem& problem) {
  const std::string name = console::InputName(input.path);
  std::unique_ptr<formats::chiplog::ByteSource> file = OpenChipLogInput(input, problem);
  if (!file) {
    problem.file = name;
    return nullptr;
  }
  // Kept as read (a .vgz inflated), to be played from memory; a long log's check then gives way to
  // Ctrl+C or SIGTERM. Otherwise the file is read again to play it (pipes and devices were read
  // into memory before).
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  std::optional<StoppableSource> stoppable;
  std::optional<formats::chiplog::KeepingSource> keeping;
  formats::chiplog::ByteSource* source = file.get();
  // Reads now go from the file through the stop check into the keeper, which fills `bytes`. The
  // wrappers refer to `file` and `bytes`, so they are declared after them.
  if (keep_in_memory) source = &keeping.emplace(stoppable.emplace(*file), *bytes);
  std::unique_ptr<formats::chiplog::LogReader> reader = MakeChipLogReader(input, *source);
  if (reader->Begin()) {
    formats::chiplog::LogWrite write;
    while (reader->Next(write)) {
    }
  }
  // Next returns false at the end and on damage alike; Ended tells the two apart, and also catches
  // a Begin that failed.
  if (!reader->Ended()) {
    problem = *reader->problem();
    problem.file = name;
    return nullptr;
  }
  ChipLogFacts facts;
  facts.end_vgm_time = reader->EndVgmTime();
  // A loop point that the log names but the reading did not reach is not counted as a loop.
  facts.has_loop = reader->has_loop() && reader->loop_reached();
  facts.loop_vgm_time = reader->loop_vgm_time();
  facts.info = reader->info();
  facts.writes = reader->writes_read();
  ChipLogInput kept = input;
  if (keep_in_memory) {
    formats::chiplog::Gd3Tag tag;
    reader->ReadTag(tag);
    facts.title = tag.title;
    // From here on the player reads these bytes and does not open the path again.
    kept.bytes = bytes;
  }
  return std::unique_ptr<ChipLogPlayer>(new ChipLogPlayer(kept, setup, facts));
}

ChipLogPlayer::ChipLogPlayer(ChipLogInput input, PlayerSetup setup, ChipLogFacts facts)
    : input_(std::move(input)), setup_(setup), facts_(std::move(facts)) {
  // The parameters were moved from above, so the members are read here. The title is empty unless
  // the log was kept in memory.
  tags_.description = facts_.title;
  tags_.vgm.title = console::BaseName(input_.path);
  tags_.vgm.system = Opl3() ? "IBM PC (OPL3)" : "IBM PC (OPL2)";
  tags_.vgm.creator = "retrace-play";
}

double ChipLogPlayer::ChipRateHz() const {
  return facts_.info.clock_hz / static_cast<double>(pc::kOplClocksPerSample);
}

int ChipLogPlayer::Channels() const {
  // A throwaway chip with Render's chip count and layout answers, so an output set up from this
  // number matches the blocks Render hands over.
  return Opl2Target({}, facts_.info.chips, LayoutFor(facts_.info, setup_.mono)).Channels();
}

std::string ChipLogPlayer::LeftOut() const {
  return formats::chiplog::LeftOutLine(facts_.info);
}

bool ChipLogPlayer::LengthOf(const PlayLength& length, pc::TimeNs& length_ns,
                             problem::Problem& problem) {
  // Exact seconds, or the passes by the loop point.
  const uint64_t passes = length.seconds_ns > 0 ? 0 : static_cast<uint64_t>(length.loops);
  length_ns = length.seconds_ns > 0
                  ? length.seconds_ns
                  : VgmTimeNs(formats::chiplog::LoopedLog::LengthOf(
                        facts_.end_vgm_time, facts_.has_loop, facts_.loop_vgm_time, passes));
  if (length_ns <= length.limit_ns) return true;
  problem = {.file = console::InputName(input_.path),
             .text = sound::DurationInWords(length_ns) + " long; " +
                     (length.wav_limit
                          ? "a WAV file holds at most " + sound::DurationInWords(length.limit_ns) +
                                " (4 GiB)"
                          : "a VGM file counts at most " + sound::DurationInWords(length.limit_ns)),
             .kind = problem::Kind::kTooLarge};
  return false;
}

PlaySummary ChipLogPlayer::Render(const PlayLength& length, const PlaySinks& sinks) {
  PlaySummary summary;
  pc::TimeNs length_ns = 0;
  problem::Problem refused;
  if (!LengthOf(length, length_ns, refused)) {
    summary.problem = refused;
    return summary;
  }
  const uint64_t passes = length.seconds_ns > 0 ? 0 : static_cast<uint64_t>(length.loops);
  const double chip_rate_hz = ChipRateHz();
  const uint64_t total_samples = sound::SamplesFor(length_ns, chip_rate_hz);
  Opl2Target chip({.profile = setup_.chip}, facts_.info.chips, LayoutFor(facts_.info, setup_.mono));
  const auto channels = static_cast<size_t>(chip.Channels());

  std::unique_ptr<formats::chiplog::LogReader> first = OpenChipLogReader(input_, refused);
  if (!first) {
    refused.file = console::InputName(input_.path);
    summary.problem = refused;
    return summary;
  }
  formats::chiplog::LoopedLog log(
      std::move(first),
      [this] {
        problem::Problem ignored;
        return OpenChipLogReader(input_, ignored);
      },
      passes);
  // The writes are handed on as the renderer takes them. It holds one write ahead, so writes
  // past the length asked for are left out; the last one taken can lie past an interruption, so
  // a chip log made of them ends at the later of the two.
  struct Tap final : formats::chiplog::WriteStream {
    formats::chiplog::LoopedLog& log;
    const PlaySinks& sinks;
    int64_t limit_ns;
    Tap(formats::chiplog::LoopedLog& l, const PlaySinks& s, int64_t limit)
        : log(l), sinks(s), limit_ns(limit) {}
    bool Next(formats::chiplog::LogWrite& w) override {
      if (!log.Next(w)) return false;
      const int64_t at = VgmTimeNs(w.vgm_time);
      // Only the sink's copy is cut off; the renderer gets the write either way. With a length of
      // 1 s, a write at VGM time 44,100 falls on 1,000,000,000 ns and is kept, and one at 44,101
      // is left out.
      if (sinks.writes && at <= limit_ns) sinks.writes({at, w.reg, w.value, w.chip});
      return true;
    }
    uint64_t EndVgmTime() const override { return log.EndVgmTime(); }
  } tap(log, sinks, length_ns);

  formats::chiplog::LogRenderer renderer(tap, chip, facts_.info.clock_hz);
  uint64_t done = 0;
  bool sink_failed = false;
  // Room for two channels. `want`, `n` and `done` count samples per channel, so the values handed
  // on are `n * channels`.
  int16_t block[2 * kBlockSamples];
  while (done < total_samples) {
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(kBlockSamples, total_samples - done));
    size_t n = renderer.Render(block, want);
    if (n == 0) {
      // No samples means either the log's end or damage. Damage leaves the loop here and is
      // reported below.
      if (log.problem()) break;
      // After the log's end the chip sounds on (its notes' release) up to the length asked.
      chip.Generate(block, want);
      n = want;
    }
    done += n;
    if (sinks.progress)
      sinks.progress(static_cast<double>(done) / static_cast<double>(total_samples),
                     static_cast<double>(done) / chip_rate_hz);
    if (sinks.samples && !sinks.samples(std::span<const int16_t>(block, n * channels))) {
      sink_failed = true;
      break;
    }
    // Asked after the block has been handed on, so `done` matches what the samples sink received.
    if (length.stop && length.stop()) {
      summary.stopped = true;  // the outputs are finished up to here
      break;
    }
  }
  // With 0 passes a looped log has no end and this drain would not finish, so it runs only for a
  // counted number of passes.
  if (!sink_failed && !summary.stopped && sinks.writes && passes != 0) {
    // Writes due at the very end still reach the file (a log of passes has an end).
    formats::chiplog::LogWrite w;
    while (tap.Next(w)) {
    }
  }
  // Checked after the drain, which can meet damage too.
  if (log.problem()) {
    // Read once only: the damage shows during the render.
    summary.problem = *log.problem();
    summary.problem->file = console::InputName(input_.path);
    return summary;
  }
  summary.duration_ns = summary.stopped
                            ? static_cast<int64_t>(static_cast<double>(done) / chip_rate_hz * 1e9)
                            : length_ns;
  char line[120];
  // The count comes from Open's single reading of the log, whatever the number of passes.
  std::snprintf(line, sizeof line, "%llu chip writes, %.3f s",
                static_cast<unsigned long long>(facts_.writes),
                static_cast<double>(length_ns) / 1e9);
  summary.facts = line;
  return summary;
}

void ChipLogPlayer::DescribeLive(LiveStatus& status) const {
  status.is_module = false;
  status.description = console::Shown(tags_.description);
  status.chip_screen = ChipScreenFor(facts_.info);
  status.total_s = static_cast<double>(facts_.end_vgm_time) / formats::chiplog::kVgmRateHz;
}

// The player must have been opened with keep_in_memory. The length is passed in chip samples, the
// unit in which the source clamps its seeks.
std::unique_ptr<live::LiveSource> ChipLogPlayer::MakeLiveSource(StatusBoard& board,
                                                                const LiveStatus& base) {
  return std::make_unique<ChipLogSource>(
      input_, setup_, facts_.info,
      formats::chiplog::ChipSampleAtVgmTime(facts_.end_vgm_time, facts_.info.clock_hz), board,
      base);
}

ChipScreen ChipScreenFor(const formats::chiplog::ChipLogInfo& info) {
  if (info.kind == formats::chiplog::ChipKind::kYmf262) return ChipScreen::kOpl3;
  return info.chips == 2 ? ChipScreen::kDualOpl2 : ChipScreen::kOpl2;
}

void UpdateChipRows(ChipView& view, LiveStatus& live, double elapsed_s) {
  using Pair = ChipChannelState::Pair;
  // The decay factors apply per 1/50 s, so the fade does not depend on how often this runs: two
  // updates of 10 ms are half a tick each and multiply to one full tick.
  const double ticks = elapsed_s * 50;
  const bool opl3 = live.chip_screen == ChipScreen::kOpl3;
  for (int c = 0; c < kChipViewChannels; ++c) {
    const ChipChannelState& ch = view.channels()[static_cast<size_t>(c)];
    ChipRow& row = live.chip[static_cast<size_t>(c)];
    // In rhythm mode a unit's channels 6 to 8 play drums. Row 15, for example, is channel 6 of
    // unit 1. Their notes are filled in by the second loop.
    const bool drum = view.rhythm(c / opl2::kChannelCount) && c % opl2::kChannelCount >= 6;
    row.key_on = drum ? false : ch.key_on;
    // A note struck and released since the last update still shows its name, thanks to `struck`.
    if (!drum) row.note = ch.key_on || ch.struck ? ChipNoteText(ch.fnum, ch.block) : "...";
    if (ch.struck) row.level = ch.volume / 63.0;
    row.level *= std::pow(row.key_on ? kHeldDecay : kReleasedDecay, ticks);
    row.pan = !opl3 ? "" : ch.left ? (ch.right ? "LR" : "L") : (ch.right ? "R" : "--");
    row.connection = ch.pair == Pair::kFirst ? FourOpConnectionText(ch.connection) : "";
    row.in_pair = ch.pair == Pair::kSecond;
  }
  for (int unit = 0; unit < 2; ++unit) {
    std::string& drums = unit == 0 ? live.drums : live.drums_right;
    drums.clear();
    if (!view.rhythm(unit)) continue;
    const uint8_t d = view.drums(unit);
    drums = DrumsText(d);
    ChipRow* rows = &live.chip[static_cast<size_t>(unit * opl2::kChannelCount)];
    rows[6].note = d & 0x10 ? "BD" : "...";
    // Two drums share this channel and two the next, and one name fits a row: the snare goes
    // before the hi-hat, the tom before the cymbal. With 0x19 the rows read BD, SD and "...",
    // while `drums` still lists all three.
    rows[7].note = d & 0x08 ? "SD" : d & 0x01 ? "HH" : "...";
    rows[8].note = d & 0x04 ? "TT" : d & 0x02 ? "CY" : "...";
  }
  // Last, because the rows above are built from the strikes.
  view.TakeStrikes();
}

namespace {}  // namespace

// A chip log held in memory, played from its start and round its loop point for ever: the reader,
// the chip and what the chip view sees of it. Seeking back starts a new one.
struct ChipLogPlayback {
  // The reopening lambda keeps a reference to `in_memory`, so that must outlive this object;
  // ChipLogSource passes its own member.
  ChipLogPlayback(const ChipLogInput& in_memory, PlayerSetup setup,
                  const formats::chiplog::ChipLogInfo& info)
      : log(
            Open(in_memory), [&in_memory] { return Open(in_memory); }, /*passes=*/0),
        chip({.profile = setup.chip}, info.chips, LayoutFor(info, setup.mono)),
        view(chip, ChipScreenFor(info) == ChipScreen::kDualOpl2 ? 2 : 1),
        renderer(log, view, info.clock_hz) {}
  static std::unique_ptr<formats::chiplog::LogReader> Open(const ChipLogInput& in_memory) {
    problem::Problem ignored;  // checked before playing: cannot fail here
    return OpenChipLogReader(in_memory, ignored);
  }
  // The order of these members matters: the view is built on the chip, and the renderer on the log
  // and the view, through which it drives the chip.
  formats::chiplog::LoopedLog log;
  Opl2Target chip;
  ChipView view;
  formats::chiplog::LogRenderer renderer;
};

// playback_ is built from in_memory_, setup_ and info_, so the class must declare these before it.
ChipLogSource::ChipLogSource(const ChipLogInput& in_memory, PlayerSetup setup,
                             const formats::chiplog::ChipLogInfo& info, uint64_t total_samples,
                             StatusBoard& board, LiveStatus live)
    : in_memory_(in_memory),
      setup_(setup),
      info_(info),
      total_(total_samples),
      playback_(std::make_unique<ChipLogPlayback>(in_memory_, setup_, info_)),
      board_(board),
      live_(std::move(live)) {}

// Defined here because deleting playback_ needs the complete ChipLogPlayback, which only this file
// has.
ChipLogSource::~ChipLogSource() = default;

void ChipLogSource::Run(live::LiveEngine& engine) {
  engine_ = &engine;
  // q, Ctrl+C or SIGTERM ends even a render that would take for ever (a loop of millions of
  // writes at one moment).
  playback_->log.EndWhen(engine.StopRequested());
  // Asks for 10 ms more each time round. The flags are set elsewhere: stop_ by OnControl, done_ by
  // RenderChip.
  for (pc::TimeNs t = 0; !stop_ && !done_;) engine.WaitUntil(now_ = t += kChipLogStepNs);
}

int ChipLogSource::Channels() const {
  return playback_->chip.Channels();
}

void ChipLogSource::RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) {
  // The total due since play began, not the size of this block, so rounding does not pile up. At
  // about 49,716 Hz, 60 ms makes 2,982 samples and 70 ms 3,480: this call adds 498, where most
  // steps add 497.
  const auto to = static_cast<uint64_t>(static_cast<double>(time_ns) * 1e-9 * ChipRateHz());
  if (to <= handed_) return;
  const size_t want = static_cast<size_t>(to - handed_);
  const size_t start = out.size();
  const auto channels = static_cast<size_t>(Channels());
  out.resize(start + want * channels);
  const size_t got = playback_->renderer.Fill(out.data() + start, want);
  out.resize(start + got * channels);
  // Counts playing time handed over. A seek leaves it alone and moves only the renderer's
  // position.
  handed_ = to;
  // A short fill means the log has ended, which lets Run leave its loop.
  if (got < want) done_ = true;
  // When this is false the rows are not updated and the strikes are not taken, so they remain for
  // a later update.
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
  // In chip samples, held between the start and the log's end: 10 s back from second 4 lands on 0.
  const int64_t target =
      std::clamp<int64_t>(here + control.value * step, 0, static_cast<int64_t>(total_));
  // SkipTo is used only to go forward, so an earlier target needs a new playback that skips up
  // from 0.
  if (target < here) {
    playback_ = std::make_unique<ChipLogPlayback>(in_memory_, setup_, info_);
    // A new log does not know the stop flag that Run set on the old one. Without it, a skip
    // through endless writes could not be ended.
    if (engine_) playback_->log.EndWhen(engine_->StopRequested());
  }
  playback_->renderer.SkipTo(static_cast<uint64_t>(target));
  // Notes struck during the skip were not heard, so they must not light up the rows.
  playback_->view.TakeStrikes();
  live_.elapsed_s = static_cast<double>(playback_->renderer.Position()) / ChipRateHz();
  // No time has passed, so the decay factor is 1 and the levels stay as they are.
  UpdateChipRows(playback_->view, live_, 0);
  board_.PutNow(live_);
}

}  // namespace host::player
