// The window and its picture: snapshots at 4:3 with sharp pixels, centred on black, full screen
// (borderless, at the desktop's resolution) or in a resizable window. Scaled by the GPU through
// SDL's renderer (with vsync where it has it), or, under a software rasteriser, by the CPU into
// the window's surface, changed parts only (see picture_path.h).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/window/picture_layout.h"
#include "apps/window/picture_path.h"
#include "apps/window/picture_scaler.h"
#include "host/look/crt_look.h"
#include "host/look/look.h"
#include "pc/machine.h"

namespace apps::window {

class Display {
 public:
  Display() = default;
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens the window full screen. On failure returns false with SDL's reason. `look`: the one
  // asked for, or nothing to choose by the picture's size at each size the window takes.
  bool Open(std::optional<host::look::Look> look, std::string& error);

  // Takes a snapshot; returns false (and takes nothing) if it shows exactly what the last one
  // did, so the caller can skip the redraw.
  bool Upload(const pc::Snapshot& snapshot);
  // Draws the last upload for the window, ready to be handed over. `everything`: the window was
  // resized or uncovered, so all of it is sent again, not only what changed.
  void Draw(bool everything);
  // Hands what was drawn to the display (with the renderer: waits for the monitor's refresh
  // where it can, see WaitsForRefresh). False if there was nothing to hand over.
  bool HandOver();
  // Whether HandOver waits for the display's refresh (a renderer with vsync) and so returns just
  // after one.
  bool WaitsForRefresh() const { return path_ == PicturePath::kGpu && vsync_; }
  // The display's refresh rate as it reports it, 0 if it does not say.
  int ReportedRefreshHz() const;

  void ToggleFullscreen();
  bool Fullscreen() const { return fullscreen_; }
  uint32_t WindowId() const { return SDL_GetWindowID(window_); }
  SDL_Window* Window() const { return window_; }
  // For the debug report: the renderer, and which path scales the picture.
  std::string RendererName() const { return renderer_description_; }
  // The look the picture was last drawn in.
  host::look::Look CurrentLook() const { return look_; }

 private:
  bool OpenRenderer(std::string& error);
  void DrawWithRenderer();
  void DrawOnSurface(bool everything);
  bool EnsurePrescaled(Size size);
  // The CRT look on the GPU path: drawn by the CPU at the picture's size into a texture of its
  // own, changed rectangles only.
  bool DrawCrtTexture(Size size);

  SDL_Window* window_ = nullptr;
  PicturePath path_ = PicturePath::kGpu;
  std::string renderer_description_;
  bool fullscreen_ = true;
  SDL_Rect windowed_{};  // where the window was when it last left its windowed state

  // The GPU path.
  SDL_Renderer* renderer_ = nullptr;
  bool vsync_ = false;
  SDL_Texture* picture_ = nullptr;    // 320 x 200, nearest sampling
  SDL_Texture* prescaled_ = nullptr;  // whole multiples of 320 x 200, linear sampling
  Size prescaled_size_;
  bool texture_stale_ = false;          // the picture texture lags behind the last upload
  SDL_Texture* crt_texture_ = nullptr;  // the CRT look at the picture's size
  Size crt_size_;
  std::vector<uint32_t> crt_pixels_;
  bool crt_stale_ = false;  // the CRT texture lags behind the last upload

  // The CPU path: the window's surface, or a canvas of our own pixel format blitted onto it.
  SDL_Surface* surface_ = nullptr;  // SDL's, valid until the window is resized
  SDL_Surface* canvas_ = nullptr;   // ours, when the surface's format is not 32-bit xRGB
  Size surface_size_;
  PictureScaler scaler_;
  std::vector<Rect> changed_;
  std::vector<SDL_Rect> send_;  // drawn, not yet handed over
  bool send_all_ = false;

  std::optional<host::look::Look> look_asked_;
  host::look::Look look_ = host::look::Look::kSharp;
  host::look::CrtLook crt_;
  std::vector<host::look::Rect> crt_changed_;

  // The last upload: what the window shows (or is about to).
  bool have_picture_ = false;
  uint8_t shown_mode_ = 0;
  uint8_t shown_pixels_[64000] = {};
  uint8_t shown_palette_[256][3] = {};
  uint32_t shown_colours_[256] = {};  // 0xFFRRGGBB
};

}  // namespace apps::window
