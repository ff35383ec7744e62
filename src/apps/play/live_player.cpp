#include "apps/play/live_player.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "apps/play/live_display.h"
#include "apps/play/terminal.h"
#include "host/console/input_file.h"
#include "host/console/shown_text.h"
#include "host/console/signal_inbox.h"
#include "host/console/stop_request.h"
#include "host/live/live_engine.h"
#include "host/live/live_sound.h"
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
  host::live::LiveSound sound;
  if (!sound.Open(error, chip_rate_hz, channels)) {
    err << "retrace-play: " << host::console::Shown(error) << '\n';
    return 1;
  }
  if (!sound.Audible())
    err << "retrace-play: no sound device (" << host::console::Shown(error)
        << "); playing silently\n";
  host::live::LiveEngine& engine = sound.MakeEngine(source, [&ended] { ended.Wake(); });
  sound.Start();
  RunFrontEnd(engine, board, sound.Audible(), signals, ended, err);
  sound.Finish();
  if (std::getenv("RETRACE_DEBUG") && std::string(std::getenv("RETRACE_DEBUG")) == "1") {
    err << "retrace-play: " << sound.Report() << '\n';
  }
  return LiveExitCode();
}

}  // namespace

int PlayLive(host::player::Player& player, const PlayOptions& options, std::ostream& err) {
  LiveStatus base;
  base.file_name = host::console::Shown(host::console::BaseName(options.input_path));
  if (!options.list_position.empty()) base.file_name += "  (" + options.list_position + ")";
  base.in_list = !options.list_position.empty();
  player.DescribeLive(base);
  // What the chip cannot play is said live too: on the screen's title line, and on standard error
  // where there is no screen.
  if (const std::string left_out = player.LeftOut(); !left_out.empty()) {
    base.description += (base.description.empty() ? "" : "  ") + ("(" + left_out + ")");
    if (!Terminal::ShowsScreen())
      err << "retrace-play: " << host::console::Shown(options.input_path) << ": " << left_out
          << '\n';
  }
  StatusBoard board(base, Terminal::ShowsScreen());
  std::unique_ptr<host::live::LiveSource> source = player.MakeLiveSource(board, base);
  return PlayOnEngine(*source, board, err, player.ChipRateHz(), player.Channels());
}

ListStep TakeListStep() {
  const ListStep step = host::console::StopSignal() != 0 ? ListStep::kEnd : list_step;
  list_step = ListStep::kNext;
  return step;
}

}  // namespace apps::play
