#include "apps/play/live_player.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "apps/play/live_display.h"
#include "apps/play/live_sources.h"
#include "apps/play/terminal.h"
#include "apps/play/vgm_input.h"
#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/looped_log.h"
#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "formats/rad/module_check.h"
#include "formats/rad/module_file.h"
#include "host/console/input_file.h"
#include "host/console/shown_text.h"
#include "host/console/signal_inbox.h"
#include "host/console/stop_request.h"
#include "host/live/chip_sound_converter.h"
#include "host/live/live_engine.h"
#include "host/live/live_sound.h"
#include "host/live/sound_device.h"
#include "host/live/wall_clock.h"
#include "pc/schedule.h"

namespace apps::play {

namespace {

using host::live::Control;
using pc::kOplSampleRateHz;

// The display's refresh: 25 times a second.
constexpr int kRefreshMs = 40;
// Volume steps of about 1.5 dB up to twice the rendered level; below the quietest step, silence.
constexpr double kVolumeStep = 1.189;
constexpr double kMaxVolume = 2.0;
constexpr double kQuietestVolume = 0.01;
double Louder(double volume) {
  return volume == 0 ? kQuietestVolume : std::min(kMaxVolume, volume * kVolumeStep);
}
double Softer(double volume) {
  const double v = volume / kVolumeStep;
  return v < kQuietestVolume * 0.99 ? 0 : v;
}

ListStep list_step = ListStep::kNext;

// A descriptor that poll() sees readable once Wake is called, from any thread.
class Wakeup {
 public:
  Wakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Wakeup() {
    if (fd_ >= 0) close(fd_);
  }
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  int fd() const { return fd_; }
  void Wake() const {
    const uint64_t one = 1;
    if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

// Another source's bytes until a stop signal comes; then its end, with an error.
class StoppableSource final : public formats::chiplog::ByteSource {
 public:
  explicit StoppableSource(formats::chiplog::ByteSource& from) : from_(from) {}
  size_t Read(uint8_t* out, size_t max, std::string& error) override {
    if (host::console::StopSignal() != 0) {
      error = "interrupted";
      return 0;
    }
    return from_.Read(out, max, error);
  }

 private:
  formats::chiplog::ByteSource& from_;
};

// 128 + the signal when SIGINT or SIGTERM ended the playing.
int LiveExitCode() {
  return host::console::StopSignal() != 0
             ? host::console::ExitCodeForSignal(host::console::StopSignal())
             : 0;
}

// The main thread: keys and the display until the engine ends or a key ends it. Controls go to
// the engine as messages; what is shown comes from the engine, each view when it is due.
void RunFrontEnd(host::live::LiveEngine& engine, StatusBoard& board, bool audible,
                 host::console::SignalInbox& signals, const Wakeup& ended, std::ostream& err) {
  std::unique_ptr<Terminal> terminal;
  if (Terminal::ShowsScreen() || Terminal::ReadsKeys()) terminal = std::make_unique<Terminal>();
  const bool keys = Terminal::ReadsKeys();
  const std::string no_keys =
      "standard input is not a terminal: playing without keys (Ctrl+C stops)";
  if (!keys) err << "retrace-play: " << no_keys << '\n';
  bool paused = false, stopping = false;
  double volume = 1;
  while (!engine.Ended()) {
    for (int s; (s = signals.Take()) != 0;) {
      if (s == SIGTSTP) {
        if (terminal) terminal->Suspend();
        signals.StopAsByCtrlZ();
        if (terminal) terminal->Resume();
      } else if (s == SIGCONT) {
        if (terminal) terminal->Resume();  // stopped and continued from elsewhere: drawn anew
      } else {
        host::console::NoteStopRequest(s);
      }
    }
    if (host::console::StopSignal() != 0 && !stopping) {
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
          case Key::kPreviousFile:
          case Key::kNextFile:
            list_step = key == Key::kQuit           ? ListStep::kEnd
                        : key == Key::kPreviousFile ? ListStep::kPrevious
                                                    : ListStep::kNext;
            if (!stopping) engine.Stop();
            stopping = true;
            break;
        }
      }
      if (Terminal::ShowsScreen()) {
        LiveStatus s = board.Due(host::live::WallNowNs());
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
    // Woken by a key or a signal at once; otherwise the display's refresh (without a screen or
    // keys, only to look for the end).
    const int timeout_ms = Terminal::ShowsScreen() || keys ? kRefreshMs : 250;
    if (terminal) {
      terminal->Wait(timeout_ms, {signals.fd(), ended.fd()});
    } else {
      pollfd wake[2] = {{signals.fd(), POLLIN, 0}, {ended.fd(), POLLIN, 0}};
      poll(wake, 2, timeout_ms);
    }
  }
}

// Opens the sound output and runs `source` on the engine until it ends; returns the exit code.
// `chip_rate_hz`: the rate of the source's samples (a chip log's chip may run at another clock).
int PlayOnEngine(host::live::LiveSource& source, StatusBoard& board, std::ostream& err,
                 double chip_rate_hz = kOplSampleRateHz, int channels = 1) {
  // Ctrl+Z, `fg` and the stop signals go to this thread, which owns the terminal: blocked from here
  // on, before the sound library and the engine start threads of their own, which inherit that.
  host::console::SignalInbox signals({SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP});
  const Wakeup ended;  // the engine's end wakes the front end at once
  std::string error;
  host::live::LiveSound sound = host::live::OpenLiveSound(error, chip_rate_hz, channels);
  std::unique_ptr<host::live::SoundOutput> output = std::move(sound.output);
  std::unique_ptr<host::live::ChipSoundConverter> converter = std::move(sound.converter);
  if (!converter) {
    err << "retrace-play: " << host::console::Shown(error) << '\n';
    return 1;
  }
  const bool audible = output->Audible();
  if (!audible)
    err << "retrace-play: no sound device (" << host::console::Shown(error)
        << "); playing silently\n";
  host::live::LiveEngine engine(
      source, output->RateHz(), std::move(converter), [&ended] { ended.Wake(); },
      host::live::WallNowNs);
  output->Start(&engine);
  RunFrontEnd(engine, board, audible, signals, ended, err);
  engine.Join();
  output.reset();  // its thread ran the source: stopped before the source goes
  if (std::getenv("RETRACE_DEBUG") && std::string(std::getenv("RETRACE_DEBUG")) == "1") {
    err << "retrace-play: " << engine.Report(audible) << '\n';
  }
  return LiveExitCode();
}

int PlayChipLog(const PlayOptions& options, std::ostream& err) {
  // Checked whole while it is read (the length, the tag, any damage) before a sound is made, and
  // kept in memory, within the reader's bound, for seeking.
  std::string error;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  uint64_t total_vgm_time = 0;
  formats::chiplog::Gd3Tag tag;
  formats::chiplog::ChipLogInfo info;
  PlayOptions in_memory = options;
  {
    std::unique_ptr<formats::chiplog::ByteSource> file = OpenChipLogInput(options, error);
    if (!file) {
      err << "retrace-play: " << host::console::Shown(options.input_path) << ": "
          << host::console::Shown(error) << '\n';
      return 1;
    }
    // Kept as read (a .vgz inflated), to be played from memory. A long log's check gives way to
    // Ctrl+C or SIGTERM.
    StoppableSource stoppable(*file);
    formats::chiplog::KeepingSource source(stoppable, *bytes);
    std::unique_ptr<formats::chiplog::LogReader> reader = MakeChipLogReader(options, source);
    if (reader->Begin()) {
      formats::chiplog::LogWrite write;
      while (reader->Next(write)) {
      }
    }
    if (host::console::StopSignal() != 0) return LiveExitCode();
    if (!reader->Ended()) {
      err << "retrace-play: " << host::console::Shown(options.input_path) << ": " << reader->error()
          << '\n';
      return 1;
    }
    total_vgm_time = reader->EndVgmTime();
    info = reader->info();
    reader->ReadTag(tag);
  }
  in_memory.input_bytes = bytes;
  LiveStatus live;
  live.file_name = Printable(host::console::BaseName(options.input_path));
  if (!options.list_position.empty()) live.file_name += "  (" + options.list_position + ")";
  live.in_list = !options.list_position.empty();
  live.description = Printable(tag.title);
  // What the chip cannot play is said live too: on the screen's title line, and on standard error
  // where there is no screen.
  if (const std::string left_out = formats::chiplog::LeftOutLine(info); !left_out.empty()) {
    live.description += (live.description.empty() ? "" : "  ") + ("(" + left_out + ")");
    if (!Terminal::ShowsScreen())
      err << "retrace-play: " << host::console::Shown(options.input_path) << ": " << left_out
          << '\n';
  }
  live.is_module = false;
  live.chip_screen = ChipScreenFor(info);
  live.total_s = static_cast<double>(total_vgm_time) / formats::chiplog::kVgmRateHz;
  StatusBoard board(live, Terminal::ShowsScreen());
  ChipLogSource source(in_memory, info,
                       formats::chiplog::ChipSampleAtVgmTime(total_vgm_time, info.clock_hz), board,
                       live);
  return PlayOnEngine(source, board, err, source.ChipRateHz(), source.Channels());
}

}  // namespace

int PlayModuleLive(const PlayOptions& options, const std::vector<uint8_t>& module,
                   std::ostream& err) {
  LiveStatus base;
  base.file_name = Printable(host::console::BaseName(options.input_path));
  if (!options.list_position.empty()) base.file_name += "  (" + options.list_position + ")";
  base.in_list = !options.list_position.empty();
  base.description = Printable(formats::rad::ModuleDescription(module));
  StatusBoard board(base, Terminal::ShowsScreen());
  ModuleSource source(module, board, base, options.chip);
  return PlayOnEngine(source, board, err);
}

int PlayVgmLive(const PlayOptions& options, std::ostream& err) {
  try {
    return PlayChipLog(options, err);
  } catch (const std::bad_alloc&) {
    err << "retrace-play: " << options.input_path << ": out of memory\n";
    return 1;
  }
}

ListStep TakeListStep() {
  const ListStep step = host::console::StopSignal() != 0 ? ListStep::kEnd : list_step;
  list_step = ListStep::kNext;
  return step;
}

}  // namespace apps::play
