// The frame target's pixel size from the resolution settings and the window.
#include <cstdint>

#include "platform/gl/aspect.h"
#include "platform/gl/context.h"
#include "platform/gl/dynres.h"
#include "platform/gl/renderer_services.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/video.h"

int renderSize(SDL_Window* window, const VideoSettings* v, uint32_t* width, uint32_t* height) {
  updateAspect(window);
  uint32_t w = 0, h = 0;
  if (v->resolution_mode == 2) {
    w = uint32_t(v->fixed_width);
    h = uint32_t(v->fixed_height);
  } else if (v->resolution_mode == 1) {
    int W = 0, H = 0;
    if (!qz_sdl_drawable_size(window, &W, &H)) return 0;
    int x, y, fw, fh;
    fitRect(W, H, v->fit, &x, &y, &fw, &fh);
    int cw = fw, ch = fh;
    if (v->native_limit > 0) qzcfg_cap_native(v->native_limit, int(qzgl_aspect_native_width), &cw, &ch);
    w = uint32_t(cw);
    h = uint32_t(ch);
  } else {
    const int64_t milli = dynresActive() ? dynresScaleMilli() : int64_t(v->scale) * 1000;
    w = uint32_t((milli * qzgl_aspect_native_width + 500) / 1000);
    h = uint32_t((milli * 448 + 496) / 1000);
  }
  if (!w || !h) return 0;
  *width = w;
  *height = h;
  return 1;
}
