// The window and its renderer: shows snapshots at 4:3 with sharp pixels, centred on black, full
// screen (borderless, at the desktop's resolution) or in a resizable window.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "host/window/picture_layout.h"
#include "pc/machine.h"

namespace host::window {

class Display {
 public:
  Display() = default;
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens the window full screen. On failure returns false with SDL's reason.
  bool Open(std::string& error);

  // Uploads a snapshot; returns false (and uploads nothing) if it shows exactly what the last one
  // did, so the caller can skip the redraw.
  bool Upload(const pc::Snapshot& snapshot);
  // Draws the last upload into the window and presents it (waiting for the monitor's refresh
  // when the renderer can).
  void Present();

  void ToggleFullscreen();
  bool Fullscreen() const { return fullscreen_; }
  uint32_t WindowId() const { return SDL_GetWindowID(window_); }
  std::string RendererName() const;

 private:
  bool EnsurePrescaled(Size size);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;    // 320 x 200, nearest sampling
  SDL_Texture* prescaled_ = nullptr;  // whole multiples of 320 x 200, linear sampling
  Size prescaled_size_;
  bool fullscreen_ = true;
  SDL_Rect windowed_{};  // where the window was when it last left its windowed state
  bool have_picture_ = false;
  // What the picture texture shows now, to recognise a repeat.
  uint8_t shown_mode_ = 0;
  uint8_t shown_pixels_[64000] = {};
  uint8_t shown_palette_[256][3] = {};
};

}  // namespace host::window
