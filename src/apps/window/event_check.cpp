#include "apps/window/event_check.h"

#include <SDL2/SDL_syswm.h>
#include <poll.h>

namespace apps::window {

EventCheck::EventCheck(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    x_display_ = info.info.x11.display;
    x_fd_ = ConnectionNumber(info.info.x11.display);
  }
}

bool EventCheck::MayHaveEvents(int64_t now_ns) {
  bool may = x_display_ == nullptr || now_ns - last_fetch_ns_ >= kFetchAtLeastEveryNs;
  // Events Xlib has read already (while SDL waited for a reply, say), ones SDL holds or was
  // given (a wake from the show), then what the server has sent.
  may = may || XEventsQueued(static_cast<::Display*>(x_display_), QueuedAlready) > 0;
  may = may || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  if (!may) {
    pollfd connection{x_fd_, POLLIN, 0};
    may = poll(&connection, 1, 0) != 0;
  }
  if (may) last_fetch_ns_ = now_ns;
  return may;
}

}  // namespace apps::window
