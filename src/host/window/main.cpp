// retrace: the show in a window, with sound, until Escape. Reads no command line.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "driver/main_sequence.h"
#include "host/window/display.h"
#include "host/window/frame_queue.h"
#include "host/window/real_time_pacer.h"
#include "host/window/scan_codes.h"
#include "host/window/show_thread.h"
#include "host/window/sound_device.h"

namespace {

using host::window::Display;
using host::window::FrameQueue;
using host::window::ShowThread;
using host::window::SoundDevice;

bool DebugWanted() {
  const char* v = std::getenv("RETRACE_DEBUG");
  return v && std::string(v) == "1";
}

bool IsFullscreenToggle(const SDL_KeyboardEvent& key) {
  if (key.repeat) return false;
  if (key.keysym.scancode == SDL_SCANCODE_F11) return true;
  return (key.keysym.scancode == SDL_SCANCODE_RETURN ||
          key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
         (key.keysym.mod & KMOD_ALT);
}

void PostKeyEvent(ShowThread& show, const SDL_KeyboardEvent& key) {
  for (uint8_t code : host::window::Set1Bytes(key.keysym.scancode, key.type == SDL_KEYUP)) {
    show.PostKey(code);
  }
}

}  // namespace

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "retrace: cannot open a window (" << SDL_GetError()
              << "); retrace-record runs the show without a display\n";
    return 1;
  }
  std::atexit(SDL_Quit);
  Display display;
  std::string error;
  if (!display.Open(error)) {
    std::cerr << "retrace: cannot open a window (" << error
              << "); retrace-record runs the show without a display\n";
    return 1;
  }
  std::unique_ptr<SoundDevice> sound = SoundDevice::Open(error);
  if (!sound) std::cerr << "retrace: no sound device (" << error << "); the show runs silently\n";

  // X11 and Wayland can block on their event queue and wake for pushed events; other drivers (the
  // dummy one of headless measurements) would poll every millisecond, so there the loop sleeps on
  // the frame queue instead and looks at events between frames.
  const std::string driver = SDL_GetCurrentVideoDriver();
  const bool events_block = driver == "x11" || driver == "wayland";
  // The dummy driver shows nothing: drawing for it would only measure the scaler, and handing it
  // frames would only wake this loop for nothing. It looks at events (a SIGTERM) every 100 ms.
  const bool drawing = driver != "dummy";
  const int64_t poll_period_ns = drawing ? 20'000'000 : 100'000'000;

  // Wakes the event loop from the show's thread: a new frame, or the end of the program.
  const Uint32 wake_event = SDL_RegisterEvents(1);
  FrameQueue frames;
  ShowThread show(RetraceMain, sound ? &sound->Path() : nullptr, drawing ? &frames : nullptr,
                  [wake_event, &frames] {
                    SDL_Event e{};
                    e.type = wake_event;
                    SDL_PushEvent(&e);
                    frames.Wake();
                  });
  show.Start();

  std::unique_ptr<pc::Snapshot> snapshot;
  bool redraw = false;      // a new picture to show
  bool redraw_all = false;  // the window was resized or uncovered: show all of it again
  while (!show.Ended()) {
    // While frames come, the loop wakes for each when it is due and looks at the window's events
    // then (a key waits at most a frame, and the show reads keys once a frame anyway): each look
    // at a display server's queue costs a few system calls, and waiting on the queue itself
    // would look at it several times more. With no frame expected it blocks on the events where
    // the driver can.
    const int64_t now = host::window::WallNowNs();
    const std::optional<int64_t> look = drawing ? frames.NextLook(now) : std::nullopt;
    SDL_Event e;
    bool have_event = false;
    if (look) {
      frames.WaitUntil(*look);
    } else if (events_block) {
      if (!SDL_WaitEvent(&e)) break;
      have_event = true;
    } else {
      frames.WaitUntil(now + poll_period_ns);
    }
    if (!have_event) have_event = SDL_PollEvent(&e) != 0;
    for (; have_event;
         have_event = SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      switch (e.type) {
        case SDL_QUIT:  // window closed, Ctrl+C or SIGTERM: a break request
          show.PostBreak();
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (e.type == SDL_KEYDOWN && IsFullscreenToggle(e.key)) display.ToggleFullscreen();
          PostKeyEvent(show, e.key);
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            redraw_all = true;
          }
          break;
        default:
          break;
      }
    }
    if (drawing && frames.TakeDue(host::window::WallNowNs(), snapshot) &&
        display.Upload(*snapshot)) {
      redraw = true;
    }
    if ((redraw || redraw_all) && drawing) {
      display.Present(redraw_all);
      redraw = redraw_all = false;
    }
  }
  const pc::RunResult result = show.Join();
  if (DebugWanted()) {
    std::cerr << "retrace: renderer " << display.RendererName() << ", " << show.Pacer().resyncs
              << " clock resyncs, " << show.Sleeps() << " sleeps in " << show.Moves()
              << " clock moves\n";
    if (sound) {
      const host::window::AudioCounters c = sound->Path().Counters();
      std::cerr << "retrace: sound at " << sound->RateHz() << " Hz, buffer "
                << sound->BufferSamples() << " samples, " << c.underruns << " underruns, "
                << c.overflow_skips << " overflow skips, " << c.dropped_samples
                << " dropped samples, ratio " << sound->Path().CurrentRatio() << '\n';
    }
  }
  sound.reset();
  std::cout << result.standard_output;
  std::cout.flush();
  return result.exit_code;
}
