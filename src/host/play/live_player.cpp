#include "host/play/live_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "host/console/stop_request.h"
#include "host/play/chip_view.h"
#include "host/play/live_display.h"
#include "host/play/module_check.h"
#include "host/play/module_file.h"
#include "host/play/module_program.h"
#include "host/play/opl2_target.h"
#include "host/play/player_access.h"
#include "host/play/terminal.h"
#include "host/play/vgm_input.h"
#include "host/vgm/looped_log.h"
#include "host/vgm/render.h"
#include "host/vgm/vgm_file.h"
#include "host/vgm/vgm_reader.h"
#include "host/window/real_time_pacer.h"
#include "host/window/sound_device.h"

namespace host::play {

namespace {

// The display's refresh: 25 times a second.
constexpr auto kRefresh = std::chrono::milliseconds(40);
constexpr auto kPausePoll = std::chrono::milliseconds(10);
// Volume steps of about 1.5 dB, from silence up to twice the rendered level.
constexpr double kVolumeStep = 1.189;
constexpr double kMaxVolume = 2.0;
constexpr double kMinVolume = 0.05;
// Level meter: a struck note jumps to its volume, then falls by these factors per tick.
constexpr double kHeldDecay = 0.985;
constexpr double kReleasedDecay = 0.8;

// What the keys ask for, read by the thread that plays.
struct Controls {
  std::atomic<bool> quit{false};
  std::atomic<bool> paused{false};
  std::atomic<int> order_steps{0};
  std::atomic<double> volume{1.0};
};

void ApplyVolume(std::vector<int16_t>& samples, double volume) {
  if (volume == 1.0) return;
  for (int16_t& s : samples) {
    const double v = s * volume;
    s = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
}

// The status the display shows, written by the playing thread, copied by the display's.
class SharedStatus {
 public:
  void Put(const LiveStatus& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = s;
  }
  LiveStatus Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }

 private:
  mutable std::mutex mutex_;
  LiveStatus status_;
};

// The main thread: keys and the display until the playing thread ends or a key ends it.
void RunFrontEnd(Controls& controls, SharedStatus& status, const std::atomic<bool>& ended,
                 std::ostream& err) {
  std::unique_ptr<Terminal> terminal;
  if (Terminal::ShowsScreen() || Terminal::ReadsKeys()) terminal = std::make_unique<Terminal>();
  const bool keys = Terminal::ReadsKeys();
  const std::string no_keys =
      "standard input is not a terminal: playing without keys (Ctrl+C stops)";
  if (!keys) err << "retrace-play: " << no_keys << '\n';
  while (!ended) {
    if (StopSignal() != 0) controls.quit = true;
    if (terminal) {
      for (const Key key : terminal->ReadKeys()) {
        switch (key) {
          case Key::kPause:
            controls.paused = !controls.paused;
            break;
          case Key::kPrevious:
            --controls.order_steps;
            break;
          case Key::kNext:
            ++controls.order_steps;
            break;
          case Key::kLouder:
            controls.volume = std::min(kMaxVolume, controls.volume * kVolumeStep);
            break;
          case Key::kSofter:
            controls.volume = std::max(kMinVolume, controls.volume / kVolumeStep);
            break;
          case Key::kQuit:
            controls.quit = true;
            break;
        }
      }
      if (Terminal::ShowsScreen()) {
        LiveStatus s = status.Get();
        s.paused = controls.paused;
        s.volume = controls.volume;
        std::string screen = FormatLiveScreen(s);
        if (!keys) {
          // The keys' line says what to do instead.
          screen.erase(screen.find_last_of('\n', screen.size() - 2) + 1);
          screen += no_keys + "\n";
        }
        terminal->Draw(screen);
      }
    }
    std::this_thread::sleep_for(kRefresh);
  }
}

// The module as the player program on a real-time virtual PC.
class LiveModuleHost final : public ModuleProgramHost {
 public:
  LiveModuleHost(Controls& controls, SharedStatus& status, LiveStatus base,
                 window::PacerState& pacer)
      : controls_(controls), status_(status), live_(std::move(base)), pacer_(pacer) {}

  bool AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                      const InterruptClock& clock) override {
    if (controls_.quit) return false;
    if (controls_.paused) {
      while (controls_.paused && !controls_.quit) std::this_thread::sleep_for(kPausePoll);
      // Virtual time stood still: start the wall clock's tie afresh instead of catching up.
      pacer_ = window::PacerState{};
      if (controls_.quit) return false;
    }
    const int steps = controls_.order_steps.exchange(0);
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) JumpToOrder(steps < 0 ? -1 : 1);

    const PlayerView view = ReadPlayerView();
    const bool line_played =
        interrupt > 0 && previous_.line_pending && steps == 0 && InterruptRanTick(view.position);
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
    status_.Put(live_);
    return true;
  }

 private:
  Controls& controls_;
  SharedStatus& status_;
  LiveStatus live_;
  window::PacerState& pacer_;
  PlayerView previous_;
};

std::unique_ptr<window::SoundDevice> OpenSound(std::ostream& err) {
  std::string error;
  auto device = window::SoundDevice::Open(error);
  if (!device) err << "retrace-play: no sound device: " << error << '\n';
  return device;
}

// 128 + the signal when SIGINT or SIGTERM ended the playing.
int LiveExitCode() {
  return StopSignal() != 0 ? ExitCodeForSignal(StopSignal()) : 0;
}

// Seeking with the arrow keys moves this far.
constexpr double kSeekSeconds = 10;
// The renderer's output goes on in slices of about 10 ms.
constexpr size_t kChipSlice = 497;

// Shown on a terminal: control codes become blanks.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) out += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
  return out;
}

// A chip log held in memory, played from its start and round its loop point for ever: the reader,
// the chip and what the chip view sees of it. Seeking back starts a new one.
struct ChipLogPlayback {
  ChipLogPlayback(const PlayOptions& in_memory, const vgm::ChipLogInfo& info)
      : log(
            Open(in_memory), [&in_memory] { return Open(in_memory); }, /*passes=*/0),
        chip({.profile = in_memory.chip}, info.chips),
        view(chip),
        renderer(log, view, info.clock_hz) {}
  static std::unique_ptr<vgm::LogReader> Open(const PlayOptions& in_memory) {
    std::string ignored;  // checked before playing: cannot fail here
    return OpenChipLogReader(in_memory, ignored);
  }
  vgm::LoopedLog log;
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

int PlayChipLog(const PlayOptions& options, std::ostream& err) {
  // Checked whole while it is read (the length, the tag, any damage) before a sound is made, and
  // kept in memory, within the reader's bound, for seeking.
  std::string error;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  uint64_t total_vgm_time = 0;
  vgm::Gd3Tag tag;
  vgm::ChipLogInfo info;
  PlayOptions in_memory = options;
  {
    std::unique_ptr<vgm::ByteSource> file = OpenChipLogInput(options, error);
    if (!file) {
      err << "retrace-play: " << options.input_path << ": " << error << '\n';
      return 1;
    }
    // Kept as read (a .vgz inflated), to be played from memory.
    vgm::KeepingSource source(*file, *bytes);
    std::unique_ptr<vgm::LogReader> reader = MakeChipLogReader(options, source);
    if (reader->Begin()) {
      vgm::LogWrite write;
      while (reader->Next(write)) {
      }
    }
    if (!reader->Ended()) {
      err << "retrace-play: " << options.input_path << ": " << reader->error() << '\n';
      return 1;
    }
    total_vgm_time = reader->EndVgmTime();
    info = reader->info();
    if (auto* vgm_reader = dynamic_cast<vgm::VgmReader*>(reader.get())) vgm_reader->ReadGd3(tag);
  }
  in_memory.input_bytes = bytes;
  auto sound = OpenSound(err);
  if (!sound) return 1;
  Controls controls;
  SharedStatus status;
  LiveStatus live;
  live.file_name = BaseName(options.input_path);
  live.description = Printable(tag.title);
  live.is_module = false;
  live.total_s = static_cast<double>(total_vgm_time) / vgm::kVgmRateHz;
  status.Put(live);

  std::atomic<bool> ended{false};
  std::thread player([&] {
    window::AudioPath& audio = sound->Path();
    window::PacerState pacer;
    const uint64_t total = vgm::ChipSampleAtVgmTime(total_vgm_time, info.clock_hz);
    const auto seek_step = static_cast<int64_t>(kSeekSeconds * window::kChipRateHz);
    auto playback = std::make_unique<ChipLogPlayback>(in_memory, info);
    uint64_t produced = 0;
    std::vector<int16_t> block(kChipSlice);
    for (;;) {
      while (controls.paused && !controls.quit) {
        std::this_thread::sleep_for(kPausePoll);
        pacer = window::PacerState{};
      }
      if (controls.quit) break;
      if (const int steps = controls.order_steps.exchange(0); steps != 0) {
        const int64_t here = static_cast<int64_t>(playback->renderer.Position());
        const int64_t target =
            std::clamp<int64_t>(here + steps * seek_step, 0, static_cast<int64_t>(total));
        if (target < here) playback = std::make_unique<ChipLogPlayback>(in_memory, info);
        playback->renderer.SkipTo(static_cast<uint64_t>(target));
        playback->view.TakeStrikes();
      }
      block.resize(kChipSlice);
      const size_t count = playback->renderer.Render(block.data(), kChipSlice);
      if (count == 0) break;
      block.resize(count);
      ApplyVolume(block, controls.volume);
      audio.Produce(block);
      produced += count;
      const auto t =
          static_cast<pc::TimeNs>(static_cast<double>(produced) / window::kChipRateHz * 1e9);
      const int64_t now = window::WallNowNs();
      const int64_t deadline = window::WallDeadline(pacer, t, now);
      if (deadline > now) window::SleepUntilWall(deadline);
      live.elapsed_s = static_cast<double>(playback->renderer.Position()) / window::kChipRateHz;
      UpdateChipRows(playback->view, live, static_cast<double>(count) / window::kChipRateHz);
      status.Put(live);
    }
    ended = true;
  });
  RunFrontEnd(controls, status, ended, err);
  player.join();
  return LiveExitCode();
}

}  // namespace

int PlayModuleLive(const PlayOptions& options, const std::vector<uint8_t>& module,
                   std::ostream& err) {
  auto sound = OpenSound(err);
  if (!sound) return 1;
  Controls controls;
  SharedStatus status;
  LiveStatus base;
  base.file_name = BaseName(options.input_path);
  base.description = ModuleDescription(module);
  status.Put(base);

  std::atomic<bool> ended{false};
  window::PacerState pacer;
  std::thread player([&] {
    pc::Machine machine(pc::MachineConfig{.chip_profile = options.chip});
    window::AudioPath& audio = sound->Path();
    std::vector<int16_t> samples;
    machine.SetTimeWaiter([&](pc::TimeNs target_ns) {
      // The sound for the coming stretch goes out before the wait, so the device has it in time.
      samples.clear();
      machine.RenderChip(target_ns, samples);
      ApplyVolume(samples, controls.volume);
      audio.Produce(samples);
      const int64_t now = window::WallNowNs();
      const int64_t deadline = window::WallDeadline(pacer, target_ns, now);
      if (window::WorthSleeping(deadline, now)) window::SleepUntilWall(deadline);
    });
    LiveModuleHost host(controls, status, base, pacer);
    RunModuleProgram(machine, module, host);
    ended = true;
  });
  RunFrontEnd(controls, status, ended, err);
  player.join();
  return LiveExitCode();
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
