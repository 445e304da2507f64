// The program window: SDL's start-up, the GL API choice and attributes, the window itself and the
// flags its event pump raises.
#include "platform/sdl/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/x11_display.h"
#include "platform/settings/video.h"

namespace {

int sOpenState = 0;  // 0 not tried, 1 open, -1 failed
bool sGamepads = false;
SDL_Window* sWindow = nullptr;
int sForeground = 0;
int sDeviceReset = 0;
QzSdlSettingsHooks sSettingsHooks;

const char* angle_value() {
  const char* v = getenv("QZPC_ANGLE");
  if (!v || !*v || strcmp(v, "0") == 0) return nullptr;
  return v;
}

bool env_begins_1(const char* name) {
  const char* v = getenv(name);
  return v && v[0] == '1';
}

}  // namespace

int qzgl_api_wants_es() {
  const char* api = getenv("QZPC_GL_API");
  return !(api && *api && strcmp(api, "gles") != 0 && strcmp(api, "es") != 0);
}

int qzgl_api_explicit() {
  const char* api = getenv("QZPC_GL_API");
  return (api && *api) || angle_value() != nullptr;
}

void qzgl_api_apply_angle() {
  const char* angle = angle_value();
  if (!angle) return;
  qz_sdl_set_hint("SDL_OPENGL_ES_DRIVER", "1");
  if (strcmp(angle, "1") != 0) setenv("ANGLE_DEFAULT_PLATFORM", angle, 1);
}

void qzgl_api_set_attributes_desktop() { qz_sdl_gl_set_attributes(false); }

int qz_sdl_window_open(bool gamepads) {
  if (sOpenState != 0) {
    if (sOpenState == 1 && gamepads && !sGamepads) sGamepads = qz_sdl_init(true) == 0;
    return sOpenState == 1 ? 0 : -1;
  }
  qz_sdl_x11_check_display();  // a player run ends here when its X display cannot be opened
  if (qz_sdl_init(gamepads) != 0) {
    fprintf(stderr, "qzpc pad: SDL_Init failed: %s\n", qz_sdl_error());
    sOpenState = -1;
    return -1;
  }
  sGamepads = gamepads;
  // The same attributes the renderer sets again before it creates its context.
  const bool es = qzgl_api_wants_es();
  if (es) qzgl_api_apply_angle();
  qz_sdl_gl_set_attributes(es);

  const VideoSettings* v = qzcfg_video();
  QzSdlWindowFlags flags;
  flags.hidden = env_begins_1("QZPC_HIDDEN_WINDOW");
  flags.resizable = v->present != 0;
  flags.fullscreen = v->fullscreen != 0;
  int width = v->window_width, height = v->window_height;
  // Addition: a window that does not fit the display's usable area opens fitted into it.
  if (!flags.fullscreen) {
    int aw = 0, ah = 0;
    const QzWindowFit fit = qz_sdl_window_fit_to_display(width, height, &aw, &ah);
    if (fit.shrunk) {
      fprintf(stderr,
              "qzpc: the window of %dx%d is larger than the display's usable area of %dx%d: it opens at %dx%d, "
              "centred\n",
              width, height, aw, ah, fit.width, fit.height);
      width = fit.width;
      height = fit.height;
      flags.positioned = true;
      flags.x = fit.x;
      flags.y = fit.y;
    }
  }
  sWindow = qz_sdl_create_window("Vantrel", width, height, flags);
  if (!sWindow) {
    fprintf(stderr, "qzpc pad: SDL_CreateWindow failed: %s\n", qz_sdl_error());
    sOpenState = -1;
    return -1;
  }
  // A lost display or the window destroyed from outside ends the run in order.
  qz_sdl_x11_watch(sWindow);
  // Mend: with no window manager to grant it, the window opened as a window while SDL took it for
  // full screen at the screen's size (the frame was fitted to that, and the first switch then
  // changed nothing): SDL takes the window as it is.
  if (flags.fullscreen && qz_sdl_window_refused_full_screen(sWindow)) flags.fullscreen = false;
  if (flags.fullscreen && !flags.hidden) qz_sdl_show_cursor(false);
  sOpenState = 1;
  return 0;
}

QzWindowFit qz_window_fit(int width, int height, int area_x, int area_y, int area_width, int area_height) {
  QzWindowFit fit;
  fit.width = width;
  fit.height = height;
  if (width <= 0 || height <= 0 || area_width <= 0 || area_height <= 0) return fit;
  if (width <= area_width && height <= area_height) return fit;
  // The tighter side decides; products in 64 bits keep large sizes exact.
  if (int64_t{width} * area_height >= int64_t{height} * area_width) {
    fit.width = area_width;
    fit.height = static_cast<int>(int64_t{height} * area_width / width);
  } else {
    fit.height = area_height;
    fit.width = static_cast<int>(int64_t{width} * area_height / height);
  }
  if (fit.width < 1) fit.width = 1;
  if (fit.height < 1) fit.height = 1;
  fit.x = area_x + (area_width - fit.width) / 2;
  fit.y = area_y + (area_height - fit.height) / 2;
  fit.shrunk = true;
  return fit;
}

QzWindowFit qz_sdl_window_fit_to_display(int width, int height, int* area_width, int* area_height) {
  QzWindowFit unchanged;
  unchanged.width = width;
  unchanged.height = height;
  // The hidden window and the drivers with no screen (offscreen, dummy) keep their size.
  const char* driver = qz_sdl_video_driver();
  if (env_begins_1("QZPC_HIDDEN_WINDOW") || !driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)
    return unchanged;
  int ax = 0, ay = 0, aw = 0, ah = 0;
  if (!qz_sdl_usable_area(&ax, &ay, &aw, &ah)) return unchanged;
  if (area_width) *area_width = aw;
  if (area_height) *area_height = ah;
  return qz_window_fit(width, height, ax, ay, aw, ah);
}

SDL_Window* qzpc_pad_sdl_window() { return sWindow; }

void qz_sdl_window_note_foreground() { sForeground = 1; }
void qz_sdl_window_note_device_reset() { sDeviceReset = 1; }

int qzpc_pad_sdl_take_foreground() {
  const int f = sForeground;
  sForeground = 0;
  return f;
}

int qzpc_pad_sdl_take_device_reset() {
  const int f = sDeviceReset;
  sDeviceReset = 0;
  return f;
}

int qzpc_pad_set_settings_hooks(QzpcSettingsEventHook event, QzpcSettingsTestHook capturing,
                                QzpcSettingsTestHook active, QzpcSettingsPadHook pad) {
  sSettingsHooks = {event, capturing, active, pad};
  return 1;
}
QZ_HOSTFN(qzpc_pad_set_settings_hooks, "iffff");

const QzSdlSettingsHooks& qz_sdl_window_settings_hooks() { return sSettingsHooks; }
