// retrace: the show in a window, with sound, until Escape.
#include <SDL2/SDL.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/window/display.h"
#include "apps/window/event_check.h"
#include "apps/window/frame_queue.h"
#include "apps/window/present_log.h"
#include "apps/window/refresh_clock.h"
#include "apps/window/scan_codes.h"
#include "apps/window/signal_watch.h"
#include "apps/window/steady_due.h"
#include "apps/window/window_options.h"
#include "driver/main_sequence.h"
#include "host/console/command_line.h"
#include "host/console/program_start.h"
#include "host/console/shown_text.h"
#include "host/intro/intro_argument.h"
#include "host/intro/intro_block.h"
#include "host/live/live_engine.h"
#include "host/live/live_sound.h"
#include "host/live/machine_source.h"
#include "host/live/wall_clock.h"

namespace {

using apps::window::Display;
using apps::window::FrameQueue;
using host::live::Control;
using host::live::LiveEngine;
using host::live::WallNowNs;

constexpr const char* kNoDisplay = "; retrace-record runs the show without a display\n";

// RETRACE_DEBUG=1: a report at the end; =present: a line for each frame besides.
bool DebugWanted() {
  const char* v = std::getenv("RETRACE_DEBUG");
  return v && (std::string(v) == "1" || std::string(v) == "present");
}

bool PresentLinesWanted() {
  const char* v = std::getenv("RETRACE_DEBUG");
  return v && std::string(v) == "present";
}

void SleepUntil(int64_t t_ns) {
  timespec at{static_cast<time_t>(t_ns / 1'000'000'000), static_cast<long>(t_ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

bool IsFullscreenToggle(const SDL_KeyboardEvent& key) {
  if (key.repeat) return false;
  if (key.keysym.scancode == SDL_SCANCODE_F11) return true;
  return (key.keysym.scancode == SDL_SCANCODE_RETURN ||
          key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
         (key.keysym.mod & KMOD_ALT);
}

// Ctrl+C and Ctrl+Break (Ctrl+Pause) typed in the window: the break request they are on the PC,
// as Ctrl+C in the terminal is.
bool IsBreakKey(const SDL_KeyboardEvent& key) {
  if (key.type != SDL_KEYDOWN || key.repeat || !(key.keysym.mod & KMOD_CTRL)) return false;
  return key.keysym.sym == SDLK_c || key.keysym.sym == SDLK_PAUSE ||
         key.keysym.scancode == SDL_SCANCODE_PAUSE;
}

// SDL's video drivers that show nothing: with no display server SDL would fall back to them and
// run the show invisibly. The dummy ones are for measurements, when asked for by name.
bool ShowsNothing(const std::string& driver, bool asked_for) {
  if (driver == "offscreen") return true;
  return (driver == "dummy" || driver == "evdev") && !asked_for;
}

// Unless the user names SDL's video driver, the ones that can show something, in SDL's order.
// Wayland is left out when it cannot be reached anyway (without XDG_RUNTIME_DIR its library
// prints a complaint of its own).
std::string DriversToTry() {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  const bool wayland_reachable = runtime_dir && *runtime_dir;
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (ShowsNothing(name, false) || (name == "wayland" && !wayland_reachable)) continue;
    list += (list.empty() ? "" : ",") + name;
  }
  return list;
}

// Whether a window event may have cost the window its contents.
bool MayLoseContents(Uint8 event) {
  switch (event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      return true;
    default:
      return false;
  }
}

void PostKeyEvent(LiveEngine& show, const SDL_KeyboardEvent& key) {
  for (uint8_t code : apps::window::Set1Bytes(key.keysym.scancode, key.type == SDL_KEYUP)) {
    show.Post({Control::Kind::kKey, code});
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::console::StartProgram("retrace");
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const apps::window::CommandLine command = apps::window::ParseCommandLine(arguments);
  switch (command.action) {
    case apps::window::CommandLineAction::kHelp:
    case apps::window::CommandLineAction::kVersion:
      return host::console::WriteToStandardOutput("retrace", command.message);
    case apps::window::CommandLineAction::kRefuse:
      std::cerr << command.message;
      return host::console::kUsageErrorExit;
    case apps::window::CommandLineAction::kRun:
      break;
  }
  if (const char* path = std::getenv("RETRACE_PICTURE_PATH");
      path && *path && std::strcmp(path, "gpu") != 0 && std::strcmp(path, "cpu") != 0) {
    std::cerr << "retrace: RETRACE_PICTURE_PATH=" << path
              << ": not gpu or cpu, ignored (the picture path is chosen as without it)\n";
  }
  std::string window_title = "Retrace";  // an intro of the user's own: its title
  if (!command.intro_path.empty()) {
    formats::intro::Intro intro;
    if (const problem::Problems problems =
            host::intro::LoadIntroArgument(command.intro_path, intro);
        !problems.empty()) {
      std::cerr << host::intro::ProblemLines(problems, "retrace");
      return 1;
    }
    host::intro::InstallIntro(intro);
    window_title = intro.title.empty() ? window_title : intro.title;
  }
  const int64_t start_ns = WallNowNs();
  apps::window::SignalWatch::BlockBeforeAnyThread();
  // Kept for the life of the process: its thread may be in sigwait while main returns.
  static apps::window::SignalWatch* const signals = new apps::window::SignalWatch();

  const char* asked_driver = std::getenv("SDL_VIDEODRIVER");
  const bool driver_asked_for = asked_driver && *asked_driver;
  std::string drivers_tried;
  if (!driver_asked_for) {
    drivers_tried = DriversToTry();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers_tried.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (driver_asked_for) {
      std::cerr << "retrace: cannot open a window (" << SDL_GetError() << ")" << kNoDisplay;
    } else {
      std::cerr << "retrace: no display found (tried " << drivers_tried << ")" << kNoDisplay;
    }
    return 1;
  }
  std::atexit(SDL_Quit);
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (ShowsNothing(driver, driver_asked_for)) {
    std::cerr << "retrace: no display (SDL's " << driver << " driver shows nothing)" << kNoDisplay;
    return 1;
  }
  Display display;
  std::string error;
  if (!display.Open(command.look, error)) {
    std::cerr << "retrace: cannot open a window (" << host::console::Shown(error) << ")"
              << kNoDisplay;
    return 1;
  }
  SDL_SetWindowTitle(display.Window(), window_title.c_str());

  // Without a sound device the show runs on a timer at a device's pace, silently.
  host::live::LiveSound sound;
  if (!sound.Open(error)) {
    std::cerr << "retrace: " << host::console::Shown(error) << '\n';
    return 1;
  }
  if (!sound.Audible()) {
    std::cerr << "retrace: no sound device (" << host::console::Shown(error)
              << "); the show runs silently\n";
  }

  // X11 and Wayland can block on their event queue and wake for pushed events; other drivers (the
  // dummy one of headless measurements) would poll every millisecond, so there the loop sleeps on
  // the frame queue instead and looks at events between frames.
  const bool events_block = driver == "x11" || driver == "wayland";
  // The dummy driver shows nothing: drawing for it would only measure the scaler, and handing it
  // frames would only wake this loop for nothing. It has no events to look at either: the loop
  // waits for the show's end or a signal, looking once a minute all the same.
  const bool drawing = driver != "dummy";
  const int64_t poll_period_ns = drawing ? 20'000'000 : 60'000'000'000;

  // Wakes the event loop from the show's thread: a new frame, or the end of the program.
  const Uint32 wake_event = SDL_RegisterEvents(1);
  FrameQueue frames;
  auto wake = [wake_event, &frames] {
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
    frames.Wake();
  };
  // Ctrl+C and SIGTERM wake the loop, which posts them to the show as a break request; the
  // signals' thread stops calling `wake` before the frames and the loop's event go.
  signals->OnSignal(wake);
  struct StopWaking {
    ~StopWaking() { signals->OnSignal(nullptr); }
  } stop_waking;
  // The device (or the timer in its place) is the show's clock, and its thread runs the show.
  host::live::MachineSource program([](pc::Machine& machine) { return machine.Run(RetraceMain); },
                                    pc::MachineConfig{.chip_profile = command.chip});
  LiveEngine& show = sound.MakeEngine(program, wake);
  if (drawing) {
    program.Machine().OnFrame(
        [&frames, &wake, &show, steady = apps::window::SteadyDue()](const pc::Snapshot& s) mutable {
          if (frames.Put(s, steady.DueOf(s.retrace, show.WallTimeOf(s.time_ns)))) wake();
        });
  }
  sound.Start();
  // This thread hands each frame over at its refresh. Raised (by the desktop's RealtimeKit
  // through SDL, or for root), its wake-up at the refresh takes a core from busy programs at once
  // instead of waiting for one to end its turn, and the picture reaches the display server
  // sooner; where it is not granted, nothing changes. Measured on 2 cores with 3 busy loops:
  // hand-overs more than 2 ms late went from 21 to 1-4 in 25 s.
  const bool raised = SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0;
  int64_t first_frame_ns = 0;

  // Each frame is chosen for a refresh of the display and handed over at it (refresh_clock.h).
  std::string refresh_warning;
  const char* display_hz = std::getenv("RETRACE_DISPLAY_HZ");
  apps::window::RefreshClock refresh(
      apps::window::RefreshPeriodNs(display_hz ? display_hz : "", display.ReportedRefreshHz(),
                                    refresh_warning),
      start_ns);
  if (!refresh_warning.empty()) std::cerr << "retrace: " << refresh_warning << '\n';
  apps::window::FrameCadence cadence;
  frames.SetLookTimes([&refresh, &cadence](int64_t due_ns) {
    return apps::window::LookFor(refresh, cadence, due_ns);
  });
  const bool debug = DebugWanted();
  apps::window::PresentLog present_log(PresentLinesWanted(), std::cerr);
  // The refreshes up to the one at `at_ns`, which was handed over at `handed_ns` (0: nothing new).
  int64_t next_turn_ns = 0;     // a turn for a refresh waits for the next one's
  int64_t turn_refresh_ns = 0;  // the refresh the last turn was for, and its frame
  uint64_t turn_frame = 0;
  FrameQueue::FrameTime due_last;
  bool turn_logged = false;
  // The frame the cadence shows at refresh `r` (in order, each refresh once).
  auto frame_at = [&](int64_t r, FrameQueue::FrameTime& due) {
    due = frames.FrameDueBy(r);
    return cadence.FrameFor(r, due.retrace, due.due_ns, due.period_ns);
  };
  uint64_t logged_frame = 0;
  auto log = [&](int64_t r, uint64_t frame, const FrameQueue::FrameTime& due, int64_t handed_ns,
                 apps::window::HandOverSteps steps = {}) {
    const int64_t frame_due =
        due.due_ns +
        (static_cast<int64_t>(frame) - static_cast<int64_t>(due.retrace)) * due.period_ns;
    if (!debug || first_frame_ns == 0 || frame == 0) return;
    // Under adaptive sync there are no refreshes between the hand-overs: the frames between
    // showed the same picture at their own times.
    for (uint64_t n = logged_frame + 1; refresh.PeriodNs() == 0 && logged_frame != 0 && n < frame;
         ++n) {
      const int64_t at = frame_due - static_cast<int64_t>(frame - n) * due.period_ns;
      present_log.Refresh(n, at, at, 0);
    }
    if (frame > logged_frame || refresh.PeriodNs() > 0)
      present_log.Refresh(frame, frame_due, r, handed_ns, steps);
    logged_frame = std::max(logged_frame, frame);
  };

  apps::window::EventCheck event_check(display.Window());
  std::unique_ptr<pc::Snapshot> snapshot;
  bool redraw = false;      // a new picture to show
  bool redraw_all = false;  // the window was resized or uncovered: show all of it again
  while (!show.Ended()) {
    // While frames come, the loop wakes for each when it is due and looks at the window's events
    // then (a key waits at most a frame, and the show reads keys once a frame anyway): each look
    // at a display server's queue costs a few system calls, and waiting on the queue itself
    // would look at it several times more. With no frame expected it blocks on the events where
    // the driver can.
    const int64_t now = WallNowNs();
    const std::optional<int64_t> look = drawing ? frames.NextLook(now) : std::nullopt;
    SDL_Event e;
    bool have_event = false;
    if (look) {
      frames.WaitUntil(std::max(*look, next_turn_ns));
    } else if (events_block) {
      if (!SDL_WaitEvent(&e)) break;
      frames.ForgetWake();  // the wake came as an event as well
      have_event = true;
    } else {
      frames.WaitUntil(now + poll_period_ns);
    }
    if (signals->TakeRequest()) show.Post({Control::Kind::kBreak});
    if (!have_event) {
      have_event = event_check.MayHaveEvents(WallNowNs()) && SDL_PollEvent(&e) != 0;
    }
    for (; have_event;
         have_event = SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      switch (e.type) {
        case SDL_QUIT:  // the window closed: a break request, as Ctrl+C and SIGTERM are
          show.Post({Control::Kind::kBreak});
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (IsBreakKey(e.key)) {
            show.Post({Control::Kind::kBreak});
            break;
          }
          if (e.type == SDL_KEYDOWN && IsFullscreenToggle(e.key)) {
            display.ToggleFullscreen();
            redraw_all = true;
          }
          PostKeyEvent(show, e.key);
          break;
        case SDL_WINDOWEVENT:
          if (MayLoseContents(e.window.event)) redraw_all = true;
          break;
        default:
          break;
      }
    }
    // The refresh this turn draws for and the frame the cadence chooses for it; the refreshes
    // slept through kept the picture on the screen (the frames the cadence chose for them looked
    // the same), and are told to the log in turn.
    const int64_t at = apps::window::TurnRefresh(refresh, WallNowNs());
    FrameQueue::FrameTime due;
    if (at != turn_refresh_ns) {
      if (turn_refresh_ns != 0 && !turn_logged) log(turn_refresh_ns, turn_frame, due_last, 0);
      const int64_t period = refresh.PeriodNs();
      for (int64_t r = turn_refresh_ns + period; period > 0 && turn_refresh_ns != 0 && r < at;
           r += period) {
        const uint64_t frame = frame_at(r, due);
        log(r, frame, due, 0);
      }
      turn_frame = frame_at(at, due);
      due_last = due;
      turn_refresh_ns = at;
      turn_logged = false;
    }
    if (drawing && frames.TakeUpTo(turn_frame, snapshot) && display.Upload(*snapshot)) {
      redraw = true;
    }
    next_turn_ns = refresh.AtOrAfter(at + 1) - apps::window::kDrawAheadNs;
    if ((redraw || redraw_all) && drawing) {
      display.Draw(redraw_all);
      apps::window::HandOverSteps steps{.drawn_ns = WallNowNs()};
      if (!display.WaitsForRefresh()) SleepUntil(at);
      steps.sending_ns = WallNowNs();
      const bool handed = display.HandOver();
      const int64_t handed_ns = WallNowNs();
      if (display.WaitsForRefresh()) refresh.Observe(handed_ns);
      if (handed) {
        log(at, turn_frame, due_last, handed_ns, steps);
        turn_logged = true;
      }
      redraw = redraw_all = false;
      if (first_frame_ns == 0) {
        first_frame_ns = WallNowNs();
        // Said at once, so that whoever watches (a test, a measurement) knows when it came.
        if (DebugWanted()) {
          std::cerr << "retrace: first frame shown "
                    << static_cast<double>(first_frame_ns - start_ns) / 1e9 << " s after start"
                    << std::endl;
        }
      }
    }
  }
  sound.Finish();
  const pc::RunResult& result = program.Result();
  if (DebugWanted()) {
    std::cerr << "retrace: renderer " << display.RendererName() << ", look "
              << host::look::LookName(display.CurrentLook()) << ", the window's thread at "
              << (raised ? "a raised" : "the usual") << " priority\n";
    std::cerr << "retrace: show " << sound.Report() << '\n';
    if (drawing) {
      const int64_t period = refresh.PeriodNs();
      std::cerr << "retrace: presented at "
                << (period > 0 ? apps::window::RateText(period)
                               : std::string("each frame's due time (adaptive sync)"))
                << (display.WaitsForRefresh() ? " (vsync)" : "") << ": " << present_log.Report()
                << '\n';
    }
  }
  std::cout << result.standard_output;
  std::cout.flush();
  return result.exit_code;
}
