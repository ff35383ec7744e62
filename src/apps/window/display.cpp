#include "apps/window/display.h"

#include <SDL2/SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include "host/image/frame_image.h"

namespace apps::window {

namespace {
// The window's size when it leaves full screen: three times the picture, at 4:3.
constexpr int kWindowedWidth = 3 * kPictureWidth;
constexpr int kWindowedHeight = 3 * kPictureHeight * 6 / 5;
}  // namespace

Display::~Display() {
  if (canvas_) SDL_FreeSurface(canvas_);
  if (crt_texture_) SDL_DestroyTexture(crt_texture_);
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

namespace {

// The OpenGL driver's name for itself, if the renderer just made runs on OpenGL (its context is
// current then); empty otherwise.
std::string GlRendererName() {
  if (!SDL_GL_GetCurrentContext()) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// Whether the display server offers the GPU to its clients: an X server does through DRI3 or
// DRI2 (Mesa's drivers) or NVIDIA's own GLX; without them OpenGL can only run on the CPU. Other
// servers (Wayland) are taken to have one.
bool GpuReachable(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return true;
  }
  return false;
}

std::string EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool Display::Open(std::optional<host::look::Look> look, std::string& error) {
  look_asked_ = look;
  // The CPU path draws into the window's surface, which must be the display server's shared
  // memory, never a texture SDL draws through a renderer of its own (on a software rasteriser
  // that costs most of a core). The hint is read when the surface is made, so it is set first.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Created borderless over the whole desktop before full screen is asked for: a desktop
  // without a window manager ignores the request, and the window must cover it all the same.
  SDL_Rect desktop{0, 0, kWindowedWidth, kWindowedHeight};
  SDL_GetDisplayBounds(0, &desktop);
  window_ = SDL_CreateWindow(
      "Retrace", desktop.x, desktop.y, desktop.w, desktop.h,
      SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPictureWidth, kPictureHeight * 6 / 5);

  const char* render_driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const std::optional<PicturePath> early =
      PicturePathBeforeRenderer(EnvironmentValue("RETRACE_PICTURE_PATH"),
                                render_driver ? render_driver : "", GpuReachable(window_));
  path_ = early.value_or(PicturePath::kGpu);
  if (path_ == PicturePath::kGpu) {
    if (!OpenRenderer(error)) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    const std::string gl = GlRendererName();
    renderer_description_ = std::string(info.name) + (gl.empty() ? "" : " (" + gl + ")");
    if (!early) {
      path_ = ChoosePicturePath(info.name, (info.flags & SDL_RENDERER_ACCELERATED) != 0, gl, "");
    }
    if (path_ == PicturePath::kCpu) {
      // A rasteriser on the CPU after all: the window's own surface instead (a renderer and a
      // surface cannot share a window). The driver stays loaded; only a display server that
      // claims a GPU it cannot give leads here.
      SDL_DestroyTexture(picture_);
      picture_ = nullptr;
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  } else {
    renderer_description_ = "none";
  }
  if (path_ == PicturePath::kCpu && !SDL_GetWindowSurface(window_)) {
    path_ = PicturePath::kGpu;
    if (!renderer_ && !OpenRenderer(error)) return false;
  }
  renderer_description_ +=
      path_ == PicturePath::kCpu ? ", picture scaled by the CPU" : ", picture scaled by the GPU";
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

bool Display::OpenRenderer(std::string& error) {
  renderer_ =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kPictureWidth, kPictureHeight);
  if (!picture_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  texture_stale_ = true;
  return true;
}

bool Display::Upload(const pc::Snapshot& s) {
  if (have_picture_ && s.video_mode == shown_mode_ &&
      std::memcmp(s.pixels, shown_pixels_, sizeof shown_pixels_) == 0 &&
      std::memcmp(s.palette, shown_palette_, sizeof shown_palette_) == 0) {
    return false;
  }
  shown_mode_ = s.video_mode;
  std::memcpy(shown_pixels_, s.pixels, sizeof shown_pixels_);
  std::memcpy(shown_palette_, s.palette, sizeof shown_palette_);
  for (int i = 0; i < 256; ++i) {
    shown_colours_[i] = 0xFF000000u | uint32_t{host::image::WidenDac(s.palette[i][0])} << 16 |
                        uint32_t{host::image::WidenDac(s.palette[i][1])} << 8 |
                        host::image::WidenDac(s.palette[i][2]);
  }
  have_picture_ = true;
  texture_stale_ = true;
  crt_stale_ = true;
  return true;
}

void Display::Draw(bool everything) {
  if (path_ == PicturePath::kCpu) {
    DrawOnSurface(everything);
  } else {
    DrawWithRenderer();
  }
}

bool Display::HandOver() {
  if (path_ != PicturePath::kCpu) {
    SDL_RenderPresent(renderer_);
    return true;
  }
  if (send_all_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!send_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, send_.data(), static_cast<int>(send_.size()));
  } else {
    return false;
  }
  send_all_ = false;
  send_.clear();
  return true;
}

void Display::DrawOnSurface(bool everything) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const Size size{surface->w, surface->h};
  if (surface != surface_ || size != surface_size_) {
    surface_ = surface;
    surface_size_ = size;
    if (canvas_) SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
    const SDL_PixelFormat& f = *surface->format;
    const bool xrgb =
        f.BytesPerPixel == 4 && f.Rmask == 0xFF0000 && f.Gmask == 0x00FF00 && f.Bmask == 0x0000FF;
    if (!xrgb) {
      canvas_ = SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_RGB888);
      if (!canvas_) return;
    }
    everything = true;
  }
  if (everything) {
    // What the window showed may be gone, and SDL may have made a new surface even at the same
    // address and size: black, then the whole picture, all of the window sent again.
    SDL_Surface* target = canvas_ ? canvas_ : surface;
    SDL_FillRect(target, nullptr, 0);
    look_ = LookFor(look_asked_, size);
    const Rect rect = LookRect(look_, size);
    if (look_ == host::look::Look::kCrt) {
      crt_.SetTarget(static_cast<uint32_t*>(target->pixels),
                     target->pitch / static_cast<int>(sizeof(uint32_t)),
                     {rect.x, rect.y, rect.w, rect.h});
    } else {
      scaler_.SetTarget(static_cast<uint32_t*>(target->pixels), target->pitch, rect);
    }
  }
  changed_.clear();
  if (have_picture_ && look_ == host::look::Look::kCrt) {
    crt_changed_.clear();
    crt_.Draw(shown_pixels_, shown_colours_, crt_changed_);
    for (const host::look::Rect& r : crt_changed_) changed_.push_back({r.x, r.y, r.w, r.h});
  } else if (have_picture_) {
    scaler_.Draw(shown_pixels_, shown_colours_, changed_);
  }
  if (everything) {
    if (canvas_) SDL_BlitSurface(canvas_, nullptr, surface, nullptr);
    send_all_ = true;
    return;
  }
  for (const Rect& r : changed_) {
    SDL_Rect rect{r.x, r.y, r.w, r.h};
    if (canvas_) {
      SDL_Rect to = rect;
      SDL_BlitSurface(canvas_, &rect, surface, &to);
    }
    send_.push_back(rect);
  }
}

bool Display::EnsurePrescaled(Size size) {
  if (prescaled_ && prescaled_size_ == size) return true;
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 size.w, size.h);
  prescaled_size_ = size;
  if (!prescaled_) return false;
  SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  return true;
}

bool Display::DrawCrtTexture(Size size) {
  if (!crt_texture_ || crt_size_ != size) {
    if (crt_texture_) SDL_DestroyTexture(crt_texture_);
    crt_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, size.w, size.h);
    crt_size_ = size;
    if (!crt_texture_) return false;
    // One texel a screen pixel: the look is drawn at the screen's size.
    SDL_SetTextureScaleMode(crt_texture_, SDL_ScaleModeNearest);
    crt_pixels_.assign(static_cast<size_t>(size.w) * size.h, 0xFF000000u);
    crt_.SetTarget(crt_pixels_.data(), size.w, {0, 0, size.w, size.h});
    crt_stale_ = true;
  }
  if (crt_stale_) {
    crt_changed_.clear();
    crt_.Draw(shown_pixels_, shown_colours_, crt_changed_);
    for (const host::look::Rect& r : crt_changed_) {
      const SDL_Rect rect{r.x, r.y, r.w, r.h};
      SDL_UpdateTexture(crt_texture_, &rect, &crt_pixels_[static_cast<size_t>(r.y) * size.w + r.x],
                        size.w * static_cast<int>(sizeof(uint32_t)));
    }
    crt_stale_ = false;
  }
  return true;
}

void Display::DrawWithRenderer() {
  if (have_picture_ && texture_stale_) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < kPictureHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* indices = shown_pixels_ + y * kPictureWidth;
        for (int x = 0; x < kPictureWidth; ++x) row[x] = shown_colours_[indices[x]];
      }
      SDL_UnlockTexture(picture_);
      texture_stale_ = false;
    }
  }
  Size window;
  SDL_GetRendererOutputSize(renderer_, &window.w, &window.h);
  look_ = LookFor(look_asked_, window);
  const Rect rect = LookRect(look_, window);
  const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_ && rect.w > 0 && look_ == host::look::Look::kCrt) {
    if (DrawCrtTexture({rect.w, rect.h})) SDL_RenderCopy(renderer_, crt_texture_, nullptr, &target);
  } else if (have_picture_ && rect.w > 0) {
    const Size prescale = PrescaleSize({rect.w, rect.h});
    if (prescale == Size{rect.w, rect.h} || !EnsurePrescaled(prescale)) {
      // Whole multiples already: nearest sampling alone is exact.
      SDL_RenderCopy(renderer_, picture_, nullptr, &target);
    } else {
      SDL_SetRenderTarget(renderer_, prescaled_);
      const SDL_Rect whole{0, 0, prescale.w, prescale.h};
      SDL_RenderSetViewport(renderer_, &whole);
      SDL_RenderCopy(renderer_, picture_, nullptr, &whole);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, prescaled_, nullptr, &target);
    }
  }
}

int Display::ReportedRefreshHz() const {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) != 0) return 0;
  return mode.refresh_rate;
}

void Display::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  if (fullscreen_) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    // Back to the same place only if the window fits there, frame included: a window manager
    // shrinks one that does not, and SDL may not hear of the size it gets.
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) != 0 ||
        windowed_.x - left < usable.x || windowed_.y - top < usable.y ||
        windowed_.x + windowed_.w + right > usable.x + usable.w ||
        windowed_.y + windowed_.h + bottom > usable.y + usable.h) {
      windowed_.x = windowed_.y = SDL_WINDOWPOS_CENTERED;
    }
    // As at the start: cover the desktop ourselves too, for desktops without a window manager.
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &desktop) == 0) {
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, desktop.x, desktop.y);
      SDL_SetWindowSize(window_, desktop.w, desktop.h);
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    if (windowed_.w == 0) {
      // The first time: three times the picture, centred.
      windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowedWidth, kWindowedHeight};
    }
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace apps::window
