// Whether the window's events are worth fetching: SDL's fetch (SDL_PollEvent) asks the X server's
// connection several times over, a few system calls and tens of microseconds at every turn of the
// window's loop, most of which finds nothing. Under X11 a look at the connection and at what Xlib
// and SDL already hold costs one non-blocking poll; SDL's own sources without a descriptor are
// fetched at least every 100 ms all the same. Elsewhere every turn fetches.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

namespace apps::window {

class EventCheck {
 public:
  explicit EventCheck(SDL_Window* window);
  // True when SDL_PollEvent may find something at `now_ns`.
  bool MayHaveEvents(int64_t now_ns);

 private:
  static constexpr int64_t kFetchAtLeastEveryNs = 100'000'000;
  void* x_display_ = nullptr;  // Xlib's Display, when SDL runs on X11
  int x_fd_ = -1;
  int64_t last_fetch_ns_ = 0;
};

}  // namespace apps::window
