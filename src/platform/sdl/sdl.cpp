// SDL2 behind the layer of sdl.h.
#include "platform/sdl/sdl.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

bool display_available() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int sdl_error_box(const char* title, const char* text) {
  if (!display_available()) return -1;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0 ? 0 : -1;
}

QzSdlMessageBoxFn error_box = sdl_error_box;

}  // namespace

// A copy, so that callers release every path of theirs with free() rather than SDL's own.
char* qz_sdl_pref_path(const char* organisation, const char* application) {
  char* path = SDL_GetPrefPath(organisation, application);
  if (!path) return nullptr;
  char* copy = strdup(path);
  SDL_free(path);
  return copy;
}

int qz_sdl_error_box(const char* title, const char* text) { return error_box(title, text); }

QzSdlMessageBoxFn qz_sdl_set_error_box(QzSdlMessageBoxFn fn) {
  QzSdlMessageBoxFn old = error_box;
  error_box = fn ? fn : sdl_error_box;
  return old;
}

const char* qz_sdl_platform() { return SDL_GetPlatform(); }
int qz_sdl_cpu_count() { return SDL_GetCPUCount(); }
int qz_sdl_system_ram_mib() { return SDL_GetSystemRAM(); }
const char* qz_sdl_video_driver() { return SDL_GetCurrentVideoDriver(); }

void qz_sdl_window_info(SDL_Window* window, QzSdlWindowInfo* out) {
  *out = QzSdlWindowInfo{};
  if (!window) return;
  SDL_GL_GetDrawableSize(window, &out->width, &out->height);
  if (out->width <= 0 || out->height <= 0) out->width = out->height = 0;
  out->fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0) out->display_name = SDL_GetDisplayName(display);
  SDL_DisplayMode mode;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) {
    out->mode_width = mode.w;
    out->mode_height = mode.h;
    out->refresh_hz = static_cast<float>(mode.refresh_rate);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    out->pixel_density = w > 0 ? static_cast<float>(out->width) / static_cast<float>(w) : 0.0f;
  }
  if (SDL_GL_GetCurrentContext()) out->swap_interval = SDL_GL_GetSwapInterval();
}
