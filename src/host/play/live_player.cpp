#include "host/play/live_player.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include "host/console/stop_request.h"
#include "host/live/chip_sound_converter.h"
#include "host/live/live_engine.h"
#include "host/live/machine_source.h"
#include "host/live/sound_device.h"
#include "host/live/wall_clock.h"
#include "host/play/chip_view.h"
#include "host/play/live_display.h"
#include "host/play/module_check.h"
#include "host/play/module_file.h"
#include "host/play/module_program.h"
#include "host/play/opl2_target.h"
#include "host/play/player_access.h"
#include "host/play/terminal.h"
#include "host/vgm/render.h"
#include "host/vgm/vgm_file.h"
#include "host/vgm/vgm_reader.h"

namespace host::play {

namespace {

using live::Control;
using live::kChipRateHz;

// The display's refresh: 25 times a second.
constexpr int kRefreshMs = 40;
// Volume steps of about 1.5 dB up to twice the rendered level; below the quietest step, silence.
constexpr double kVolumeStep = 1.189;
constexpr double kMaxVolume = 2.0;
constexpr double kQuietestVolume = 0.01;
// Level meter: a struck note jumps to its volume, then falls by these factors per tick.
constexpr double kHeldDecay = 0.985;
constexpr double kReleasedDecay = 0.8;
// Seeking in a chip log with the arrow keys moves this far.
constexpr double kSeekSeconds = 10;
// A chip log's source waits in steps of this much (the display's view is taken after each).
constexpr pc::TimeNs kChipLogStepNs = 10'000'000;

double Louder(double volume) {
  return volume == 0 ? kQuietestVolume : std::min(kMaxVolume, volume * kVolumeStep);
}
double Softer(double volume) {
  const double v = volume / kVolumeStep;
  return v < kQuietestVolume * 0.99 ? 0 : v;
}

// What the display shows, handed from the engine's thread to the main thread with the wall time
// it is due at (when its sound reaches the device), as the window's frames are.
class StatusBoard {
 public:
  explicit StatusBoard(LiveStatus first) : shown_(std::move(first)) {}
  void Put(const LiveStatus& status, int64_t due_ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The engine runs a callback ahead of the device: a few entries at most are waiting.
    if (waiting_.size() >= 16) waiting_.pop_front();
    waiting_.push_back({due_ns, status});
  }
  // At once, in place of whatever was waiting (a seek: what was ahead no longer comes).
  void PutNow(const LiveStatus& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
    shown_ = status;
  }
  // The newest status due by `now_ns`.
  LiveStatus Due(int64_t now_ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!waiting_.empty() && waiting_.front().due_ns <= now_ns) {
      shown_ = std::move(waiting_.front().status);
      waiting_.pop_front();
    }
    return shown_;
  }

 private:
  struct Entry {
    int64_t due_ns;
    LiveStatus status;
  };
  std::mutex mutex_;
  std::deque<Entry> waiting_;
  LiveStatus shown_;
};

// Shown on a terminal: control codes (and so escape sequences) become blanks.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) out += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
  return out;
}

// 128 + the signal when SIGINT or SIGTERM ended the playing.
int LiveExitCode() {
  return StopSignal() != 0 ? ExitCodeForSignal(StopSignal()) : 0;
}

// The main thread: keys and the display until the engine ends or a key ends it. Controls go to
// the engine as messages; what is shown comes from the engine, each view when it is due.
void RunFrontEnd(live::LiveEngine& engine, StatusBoard& board, bool audible, std::ostream& err) {
  std::unique_ptr<Terminal> terminal;
  if (Terminal::ShowsScreen() || Terminal::ReadsKeys()) terminal = std::make_unique<Terminal>();
  const bool keys = Terminal::ReadsKeys();
  const std::string no_keys =
      "standard input is not a terminal: playing without keys (Ctrl+C stops)";
  if (!keys) err << "retrace-play: " << no_keys << '\n';
  bool paused = false, stopping = false;
  double volume = 1;
  while (!engine.Ended()) {
    if (StopSignal() != 0 && !stopping) {
      engine.Stop();
      stopping = true;
    }
    if (terminal) {
      for (const Key key : terminal->ReadKeys()) {
        switch (key) {
          case Key::kPause:
            paused = !paused;
            engine.SetPaused(paused);
            break;
          case Key::kPrevious:
          case Key::kNext:
            engine.Post({Control::Kind::kSeek, key == Key::kNext ? 1 : -1});
            break;
          case Key::kLouder:
          case Key::kSofter:
            volume = key == Key::kLouder ? Louder(volume) : Softer(volume);
            engine.SetVolume(volume);
            break;
          case Key::kQuit:
            if (!stopping) engine.Stop();
            stopping = true;
            break;
        }
      }
      if (Terminal::ShowsScreen()) {
        LiveStatus s = board.Due(live::WallNowNs());
        s.paused = paused;
        s.volume = volume;
        s.sound = audible;
        std::string screen = FormatLiveScreen(s);
        if (!keys) {
          // The keys' line says what to do instead.
          screen.erase(screen.find_last_of('\n', screen.size() - 2) + 1);
          screen += no_keys + "\n";
        }
        terminal->Draw(screen);
      }
    }
    // Woken by a key at once; otherwise the display's refresh (without a screen, only to look
    // for the end and the signals).
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int timeout_ms = Terminal::ShowsScreen() || keys ? kRefreshMs : 100;
    if (poll(keys ? &in : nullptr, keys ? 1 : 0, timeout_ms) > 0 && !(in.revents & POLLIN)) {
      usleep(timeout_ms * 1000);  // a terminal gone (hung up): nothing to wake for
    }
  }
}

// Opens the sound output and runs `source` on the engine until it ends; returns the exit code.
int PlayOnEngine(live::LiveSource& source, StatusBoard& board,
                 const std::function<void(live::LiveEngine&)>& attach, std::ostream& err) {
  std::string error;
  std::unique_ptr<live::SoundOutput> output = live::OpenSoundOutput(error);
  std::unique_ptr<live::ChipSoundConverter> converter =
      live::ChipSoundConverter::Create(output->RateHz(), error);
  if (!converter && output->Audible()) {
    output = std::make_unique<live::TimerDevice>();
    converter = live::ChipSoundConverter::Create(output->RateHz(), error);
  }
  if (!converter) {
    err << "retrace-play: " << error << '\n';
    return 1;
  }
  const bool audible = output->Audible();
  if (!audible) err << "retrace-play: no sound device (" << error << "); playing silently\n";
  live::LiveEngine engine(
      source, output->RateHz(), std::move(converter), [] {}, live::WallNowNs);
  attach(engine);
  output->Start(&engine);
  RunFrontEnd(engine, board, audible, err);
  engine.Join();
  output.reset();  // its thread ran the source: stopped before the source goes
  if (std::getenv("RETRACE_DEBUG") && std::string(std::getenv("RETRACE_DEBUG")) == "1") {
    err << "retrace-play: " << engine.Report(audible) << '\n';
  }
  return LiveExitCode();
}

// The module as the player program on the virtual PC, run by the engine: after each timer
// interrupt the display's view, due when the interrupt's sound reaches the device.
class LiveModuleHost final : public ModuleProgramHost {
 public:
  LiveModuleHost(StatusBoard& board, LiveStatus base) : board_(board), live_(std::move(base)) {}
  void Attach(live::LiveEngine& engine) { engine_ = &engine; }

  bool AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                      const InterruptClock& clock) override {
    if (stop_) return false;
    origin_ns_ = clock.origin_ns;
    const PlayerView view = ReadPlayerView();
    const bool line_played =
        interrupt > 0 && previous_.line_pending && InterruptRanTick(view.position);
    for (int c = 0; c < kChannels; ++c) {
      ChannelRow& row = live_.channels[static_cast<size_t>(c)];
      const ChannelLevel& level = view.levels[static_cast<size_t>(c)];
      const ChannelEvent& event = previous_.pending[static_cast<size_t>(c)];
      if (line_played && event.present) {
        row.last = event;
        if (event.note >= 1 && event.note <= 12 && event.effect != 3)
          row.level = level.volume / 63.0;
      }
      row.level *= level.key_on ? kHeldDecay : kReleasedDecay;
    }
    previous_ = view;
    live_.position = view.position;
    live_.elapsed_s = static_cast<double>(machine.Now() - clock.origin_ns) / 1e9;
    board_.Put(live_, engine_->WallTimeOf(machine.Now()));
    return true;
  }

  // At the program's wait, between two interrupts, where the arrow keys' jumps are safe.
  void OnControl(const Control& control) {
    if (control.kind == Control::Kind::kStop) {
      stop_ = true;
      return;
    }
    for (int i = 0; i < std::abs(control.value); ++i) JumpToOrder(control.value < 0 ? -1 : 1);
    // The line the jump leads to is the one about to be played; shown at once, paused or not.
    previous_ = ReadPlayerView();
    live_.position = previous_.position;
    for (ChannelRow& row : live_.channels) row.level = 0;
    board_.PutNow(live_);
  }

 private:
  StatusBoard& board_;
  LiveStatus live_;
  live::LiveEngine* engine_ = nullptr;
  PlayerView previous_;
  pc::TimeNs origin_ns_ = 0;
  bool stop_ = false;
};

// A chip log held in memory, played from its start: the reader, the chip and what the chip view
// sees of it. Seeking back starts a new one.
struct ChipLogPlayback {
  explicit ChipLogPlayback(std::span<const uint8_t> bytes)
      : source(bytes), reader(source), view(chip), renderer(reader, view) {
    reader.Begin();  // checked before playing: cannot fail here
  }
  vgm::MemorySource source;
  vgm::VgmReader reader;
  Opl2Target chip;
  ChipView view;
  vgm::LogRenderer renderer;
};

// The channel rows from the chip view: a struck note jumps to its level, which then falls as the
// module view's does, per 20 ms.
void UpdateChipRows(ChipView& view, LiveStatus& live, double elapsed_s) {
  const double ticks = elapsed_s * 50;
  for (int c = 0; c < kChannels; ++c) {
    const ChipChannelState& ch = view.channels()[static_cast<size_t>(c)];
    ChipRow& row = live.chip[static_cast<size_t>(c)];
    const bool drum = view.rhythm() && c >= 6;
    row.key_on = drum ? false : ch.key_on;
    if (!drum) row.note = ch.key_on || ch.struck ? ChipNoteText(ch.fnum, ch.block) : "...";
    if (ch.struck) row.level = ch.volume / 63.0;
    row.level *= std::pow(row.key_on ? kHeldDecay : kReleasedDecay, ticks);
  }
  live.drums.clear();
  if (view.rhythm()) {
    const uint8_t d = view.drums();
    const char* const kDrumNames[5] = {"HH", "CY", "TT", "SD", "BD"};
    for (int bit = 4; bit >= 0; --bit) {
      if (!(d >> bit & 1)) continue;
      if (!live.drums.empty()) live.drums += ' ';
      live.drums += kDrumNames[bit];
    }
    live.chip[6].note = d & 0x10 ? "BD" : "...";
    live.chip[7].note = d & 0x08 ? "SD" : d & 0x01 ? "HH" : "...";
    live.chip[8].note = d & 0x04 ? "TT" : d & 0x02 ? "CY" : "...";
  }
  view.TakeStrikes();
}

// A chip log as the engine's source: it renders the chip's samples as they are asked for and
// seeks; its time is the sound handed over, so a seek moves the log's position, not the time.
class ChipLogSource final : public live::LiveSource {
 public:
  ChipLogSource(std::span<const uint8_t> bytes, uint64_t total_samples, StatusBoard& board,
                LiveStatus live)
      : bytes_(bytes),
        total_(total_samples),
        playback_(std::make_unique<ChipLogPlayback>(bytes)),
        board_(board),
        live_(std::move(live)) {}

  void Run(live::LiveEngine& engine) override {
    engine_ = &engine;
    for (pc::TimeNs t = 0; !stop_ && !done_;) engine.WaitUntil(now_ = t += kChipLogStepNs);
  }
  void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override {
    const auto to = static_cast<uint64_t>(static_cast<double>(time_ns) * 1e-9 * kChipRateHz);
    if (to <= handed_) return;
    const size_t want = static_cast<size_t>(to - handed_);
    const size_t start = out.size();
    out.resize(start + want);
    const size_t got = playback_->renderer.Render(out.data() + start, want);
    out.resize(start + got);
    handed_ = to;
    if (got < want) done_ = true;
    live_.elapsed_s = static_cast<double>(playback_->renderer.Position()) / kChipRateHz;
    UpdateChipRows(playback_->view, live_, static_cast<double>(got) / kChipRateHz);
    board_.Put(live_, engine_->WallTimeOf(time_ns));
  }
  pc::TimeNs Now() const override { return now_; }
  void OnControl(const Control& control) override {
    if (control.kind == Control::Kind::kStop) stop_ = true;
    if (control.kind != Control::Kind::kSeek) return;
    const auto step = static_cast<int64_t>(kSeekSeconds * kChipRateHz);
    const auto here = static_cast<int64_t>(playback_->renderer.Position());
    const int64_t target =
        std::clamp<int64_t>(here + control.value * step, 0, static_cast<int64_t>(total_));
    if (target < here) playback_ = std::make_unique<ChipLogPlayback>(bytes_);
    playback_->renderer.SkipTo(static_cast<uint64_t>(target));
    playback_->view.TakeStrikes();
    live_.elapsed_s = static_cast<double>(playback_->renderer.Position()) / kChipRateHz;
    UpdateChipRows(playback_->view, live_, 0);
    board_.PutNow(live_);
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t total_;
  std::unique_ptr<ChipLogPlayback> playback_;
  StatusBoard& board_;
  LiveStatus live_;
  live::LiveEngine* engine_ = nullptr;
  uint64_t handed_ = 0;  // chip samples asked for so far
  pc::TimeNs now_ = 0;
  bool stop_ = false, done_ = false;
};

int PlayChipLog(const PlayOptions& options, std::ostream& err) {
  // Checked whole while it is read (the length, the tag, any damage) before a sound is made, and
  // kept in memory, within the reader's bound, for seeking.
  std::string error;
  std::vector<uint8_t> bytes;
  uint64_t total_vgm_time = 0;
  vgm::Gd3Tag tag;
  {
    std::unique_ptr<vgm::ByteSource> file = vgm::OpenVgmFile(options.input_path, error);
    if (!file) {
      err << "retrace-play: " << options.input_path << ": " << error << '\n';
      return 1;
    }
    vgm::KeepingSource source(*file, bytes);
    vgm::VgmReader check(source);
    if (check.Begin()) {
      vgm::LogWrite write;
      while (check.Next(write)) {
      }
    }
    if (!check.Ended()) {
      err << "retrace-play: " << options.input_path << ": " << check.error() << '\n';
      return 1;
    }
    total_vgm_time = check.EndVgmTime();
    check.ReadGd3(tag);
  }
  LiveStatus live;
  live.file_name = Printable(BaseName(options.input_path));
  live.description = Printable(tag.title);
  live.is_module = false;
  live.total_s = static_cast<double>(total_vgm_time) / vgm::kVgmRateHz;
  StatusBoard board(live);
  ChipLogSource source(bytes, vgm::ChipSampleAtVgmTime(total_vgm_time), board, live);
  return PlayOnEngine(
      source, board, [](live::LiveEngine&) {}, err);
}

}  // namespace

int PlayModuleLive(const PlayOptions& options, const std::vector<uint8_t>& module,
                   std::ostream& err) {
  LiveStatus base;
  base.file_name = Printable(BaseName(options.input_path));
  base.description = Printable(ModuleDescription(module));
  StatusBoard board(base);
  LiveModuleHost host(board, base);
  live::MachineSource source([&](pc::Machine& machine) {
    RunModuleProgram(machine, module, host);
    return pc::RunResult{};
  });
  source.OnSeekOrStop([&host](const Control& control) { host.OnControl(control); });
  return PlayOnEngine(
      source, board, [&host](live::LiveEngine& engine) { host.Attach(engine); }, err);
}

int PlayVgmLive(const PlayOptions& options, std::ostream& err) {
  try {
    return PlayChipLog(options, err);
  } catch (const std::bad_alloc&) {
    err << "retrace-play: " << options.input_path << ": out of memory\n";
    return 1;
  }
}

}  // namespace host::play
