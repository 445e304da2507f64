// Texture binding: the engine's filter and address modes as GL texture parameters, with border
// addressing emulated in the shader where GL has no clamp-to-border; and the render-target
// rectangle: the logical and pixel size of whatever is drawn into now.
#include "platform/gl/texture_bind.h"

#include <cstdio>

#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/raster_upload.h"
#include "platform/gl/renderer_services.h"
#include "platform/sdl/window.h"
#include "platform/sdl/sdl.h"
#include "sg/sg_raster.h"

namespace {

enum : uint32_t { kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4 };

uint32_t sBorderMode = 0;
int32_t sImageW = 0, sImageH = 0;  // the last bind's image, when it fills only part of its texture
int sBorderAddressing = 0;
bool sBorderNoted = false;
uint32_t sTargetOverrideW = 0, sTargetOverrideH = 0, sTargetPixelW = 0, sTargetPixelH = 0;

GLint gl_wrap(uint32_t mode) {
  switch (mode) {
    case kMirror: return GL_MIRRORED_REPEAT;
    case kClamp: return GL_CLAMP_TO_EDGE;
    case kBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// The shader's per-axis mode: 0 repeat, 1 mirror, 2 clamp, 3 border.
uint32_t emulated(uint32_t mode) { return mode >= kMirror && mode <= kBorder ? mode - 1 : 0; }

bool is_camera_texture(const void* raster) {
  return (static_cast<const SgRaster*>(raster)->type & 7) == kQzglRasterCameraTexture;
}

}  // namespace

int qzgl_texture_bind(const void* raster) {
  const uint32_t both = qzgl_render_state(2);
  const uint32_t u = qzgl_render_state(3) ? qzgl_render_state(3) : both;
  const uint32_t v = qzgl_render_state(4) ? qzgl_render_state(4) : both;
  return qzgl_texture_bind_sampler(raster, qzgl_sampler_word(qzgl_render_state(9), u, v));
}

int qzgl_texture_bind_sampler(const void* raster, uint32_t sampler) {
  const GLuint texture = raster ? qzgl_raster_texture(raster) : 0;
  if (!texture) return 0;
  uint32_t u = (sampler >> 8) & 0xF, v = (sampler >> 12) & 0xF;
  int cu = 0, cv = 0;
  if (qzgl_gs_clamp_get(&cu, &cv)) {
    u = cu == 1 || cu == 2 ? kClamp : kWrap;
    v = cv == 1 || cv == 2 ? kClamp : kWrap;
  } else if (is_camera_texture(raster)) {
    u = v = kClamp;
  }
  const bool nearest = (sampler & 0xFF) == 1;
  sBorderMode = 0;
  sBorderAddressing = u == kBorder || v == kBorder;
  sImageW = sImageH = 0;
  qzgl_glBindTexture(GL_TEXTURE_2D, texture);
  if (qzgl_raster_image_in_part(qzgl_raster_find(raster), &sImageW, &sImageH)) {
    // Departure: the draws' u and v span the raster's own width and height, and a raster that is
    // not a power of two fills only the corner of its power-of-two texture: it is sampled in the
    // shader over its own size, every address mode and filter taken per axis there, so the whole
    // image shows and wraps and clamps at its own edges, not the texture's.
    sBorderMode = emulated(u) | emulated(v) << 2 | (nearest ? 0 : 16) | kQzglBorderImageInPart;
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else if (!sBorderAddressing || qzgl_gl_border_native()) {
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(u));
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(v));
  } else {
    if (!sBorderNoted) {
      sBorderNoted = true;
      fprintf(stderr, "qzgl: texture border addressing, emulated in the shader\n");
    }
    sBorderMode = emulated(u) | emulated(v) << 2 | (nearest ? 0 : 16);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  return 1;
}

uint32_t qzgl_texture_border_mode() { return sBorderMode; }
int qzgl_texture_samples_border() { return sBorderAddressing; }
int qzgl_texture_image_size(int32_t* width, int32_t* height) {
  if (!sImageW || !sImageH) return 0;
  *width = sImageW;
  *height = sImageH;
  return 1;
}

int im2d_prepare_texture(QzglIm2dTextureInfo* info) {
  *info = QzglIm2dTextureInfo{};
  const GuestAddress raster = qzgl_render_state(1);
  if (!raster) return 1;
  const void* r = qz_g2h(raster);
  if (!qzgl_texture_bind(r)) {
    fprintf(stderr, "qzgl: Im2D textured draw of a raster with no GL texture\n");
    return 0;
  }
  const SgRaster* sr = static_cast<const SgRaster*>(r);
  const bool frame = qzgl_raster_is_frame(raster);
  if (frame || is_camera_texture(r)) {
    info->virtual_width = sr->width;
    info->virtual_height = sr->height;
    info->continuous_uv = 1;
    info->nearest = 0;
    info->textured = frame && qzgl_sky_alpha_uses_source() ? 2 : 1;
  } else {
    info->textured = 1;
    info->nearest = qzgl_render_state(9) == 1;
    // The coordinates' texel bias is over the image, which they span.
    if (qzgl_texture_image_size(&info->image_width, &info->image_height)) {
      info->virtual_width = info->image_width;
      info->virtual_height = info->image_height;
    }
  }
  info->border_mode = sBorderMode;
  return 1;
}

void qzgl_target_override(uint32_t logical_w, uint32_t logical_h, uint32_t pixel_w, uint32_t pixel_h) {
  qzgl_im2d_flush();
  sTargetOverrideW = logical_w;
  sTargetOverrideH = logical_h;
  sTargetPixelW = pixel_w;
  sTargetPixelH = pixel_h;
}

int qzgl_target_override_active() { return sTargetOverrideW > 0 && sTargetOverrideH > 0; }

int qzgl_target_size(uint32_t* width, uint32_t* height) {
  if (sTargetOverrideW > 0 && sTargetOverrideH > 0) {
    *width = sTargetOverrideW;
    *height = sTargetOverrideH;
    return 1;
  }
  uint32_t w = 0, h = 0;
  qzgl_readback_virtual_size(&w, &h);
  if (!w && !qzpc_pad_sdl_window()) return 0;
  *width = w ? w : 640;
  *height = h ? h : 448;
  return 1;
}

int qzgl_target_pixel_size(uint32_t* width, uint32_t* height) {
  if (sTargetOverrideW > 0 && sTargetOverrideH > 0) {
    *width = sTargetPixelW;
    *height = sTargetPixelH;
    return sTargetPixelW > 0 && sTargetPixelH > 0;
  }
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  if (w && h) {
    *width = w;
    *height = h;
    return 1;
  }
  SDL_Window* window = qzpc_pad_sdl_window();
  if (!window) return 0;
  int ww = 0, wh = 0;
  qz_sdl_drawable_size(window, &ww, &wh);
  *width = uint32_t(ww > 0 ? ww : 0);
  *height = uint32_t(wh > 0 ? wh : 0);
  return ww > 0 && wh > 0;
}
