// The frame target's pixel size from the resolution settings and the window.
#include <cstdint>
#include <cstdio>

#include "platform/gl/aspect.h"
#include "platform/gl/context.h"
#include "platform/gl/context_switches.h"
#include "platform/gl/dynres.h"
#include "platform/gl/renderer_services.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/video.h"

namespace {

// Native: the W x H window's fitted frame under the aspect, at most the native limit's size.
void native_size(const VideoSettings* v, int W, int H, int aspect_mode, float factor, uint32_t frame_width,
                 uint32_t* width, uint32_t* height) {
  int x, y, fw, fh;
  fitRectAt(W, H, v->fit, aspect_mode, factor, &x, &y, &fw, &fh);
  if (v->native_limit > 0) qzcfg_cap_native(v->native_limit, int(frame_width), &fw, &fh);
  *width = uint32_t(fw);
  *height = uint32_t(fh);
}

void scaled_size(int64_t milli, uint32_t frame_width, uint32_t* width, uint32_t* height) {
  *width = uint32_t((milli * frame_width + 500) / 1000);
  *height = uint32_t((milli * 448 + 496) / 1000);
}

}  // namespace

int renderSize(SDL_Window* window, const VideoSettings* v, uint32_t* width, uint32_t* height) {
  updateAspect(window);
  uint32_t w = 0, h = 0;
  if (v->resolution_mode == 2) {
    w = uint32_t(v->fixed_width);
    h = uint32_t(v->fixed_height);
  } else if (v->resolution_mode == 1) {
    int W = 0, H = 0;
    if (!qz_sdl_drawable_size(window, &W, &H)) return 0;
    native_size(v, W, H, sAspectMode, qzgl_aspect_width, qzgl_aspect_native_width, &w, &h);
  } else {
    scaled_size(dynresActive() ? dynresScaleMilli() : int64_t(v->scale) * 1000, qzgl_aspect_native_width, &w, &h);
  }
  if (!w || !h) return 0;
  *width = w;
  *height = h;
  return 1;
}

void qzgl_render_size_policy(const VideoSettings* v, char* out, size_t size) {
  if (!size) return;
  if (v->resolution_mode == 2) {
    snprintf(out, size, "%dx%d", v->fixed_width, v->fixed_height);
    return;
  }
  // A fixed aspect gives its factor now; the auto aspect's waits on the window's shape, and a
  // native size in full screen on the screen's.
  if (v->aspect == 2 || (v->resolution_mode == 1 && v->fullscreen)) {
    if (v->resolution_mode == 1 && v->native_limit > 0)
      snprintf(out, size, "set by the window (at most %d times the console's frame)", v->native_limit);
    else if (v->resolution_mode == 1)
      snprintf(out, size, "set by the window");
    else
      snprintf(out, size, "set by the window's shape (scale %d)", v->scale);
    return;
  }
  const float factor = v->aspect == 1 ? 4.0f / 3.0f : 1.0f;
  const int32_t fw = qzgl_aspect_frame_width(factor);
  const uint32_t frame_width = uint32_t(fw < 1 ? 1 : fw);
  uint32_t w = 0, h = 0;
  // Dynamic resolution starts at its largest scale, the configured one.
  if (v->resolution_mode == 1) native_size(v, v->window_width, v->window_height, v->aspect, factor, frame_width, &w, &h);
  else scaled_size(int64_t(v->scale) * 1000, frame_width, &w, &h);
  snprintf(out, size, "%ux%u", w, h);
}
