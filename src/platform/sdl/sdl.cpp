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

int qz_sdl_open_url(const char* url) { return url && SDL_OpenURL(url) == 0 ? 0 : -1; }

uint64_t qz_sdl_ticks_ms() { return SDL_GetTicks64(); }

static_assert(kQzScancodeReturn == SDL_SCANCODE_RETURN && kQzScancodeEscape == SDL_SCANCODE_ESCAPE &&
              kQzScancodeF1 == SDL_SCANCODE_F1 && kQzScancodeDelete == SDL_SCANCODE_DELETE &&
              kQzScancodeCount == SDL_NUM_SCANCODES);

const char* qz_sdl_scancode_name(int scancode) {
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "";
  return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

void qz_sdl_read_input(const SDL_Event* event, QzSdlInput* out) {
  *out = QzSdlInput{};
  if (!event) return;
  switch (event->type) {
    case SDL_KEYDOWN:
      out->kind = QzSdlInputKind::kKeyDown;
      out->scancode = event->key.keysym.scancode;
      out->repeat = event->key.repeat ? 1 : 0;
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      out->kind = event->type == SDL_CONTROLLERBUTTONDOWN ? QzSdlInputKind::kPadButtonDown
                                                          : QzSdlInputKind::kPadButtonUp;
      out->pad = event->cbutton.which + 1;
      const char* name =
          SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(event->cbutton.button));
      out->button = name ? name : "";
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      out->kind = QzSdlInputKind::kPadAxis;
      out->pad = event->caxis.which + 1;
      break;
    default:
      break;
  }
}

void qz_sdl_pad_state(SDL_GameController* pad, QzSdlPadState* out) {
  *out = QzSdlPadState{};
  if (!pad) return;
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);
  // SDL2 numbers instances from 0; SDL3's ids are never 0, which the callers take as none.
  out->id = joystick ? SDL_JoystickInstanceID(joystick) + 1 : 0;
  out->back = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) != 0;
  out->start = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START) != 0;
}
