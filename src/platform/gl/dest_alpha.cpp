// Destination-alpha snapshot: the current target's pixels copied into a texture on unit 1, read
// by the DATE programs; and the effect code's frame-mask and clamp hooks.
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"

namespace {
// Created by the first snapshot and reused after that; 0 means there is no texture in the present
// context.
GLuint sDestTexture = 0;
uint32_t sDestW = 0, sDestH = 0;
}  // namespace

void qzgl_dest_alpha_snapshot(uint32_t width, uint32_t height) {
  qzgl_dest_alpha_snapshot_rect(width, height, 0, 0, int32_t(width), int32_t(height));
}

// The same x and y serve as source and destination, so a pixel keeps its target coordinates in the
// texture.
void qzgl_dest_alpha_snapshot_rect(uint32_t texture_w, uint32_t texture_h, int32_t x, int32_t y, int32_t w,
                                   int32_t h) {
  // Queued 2D draws must reach the target before the copy, or the snapshot would lack them.
  qzgl_im2d_flush();  // does nothing while a flush runs
  qzgl_glActiveTexture(GL_TEXTURE1);
  if (!sDestTexture) qzgl_glGenTextures(1, &sDestTexture);
  qzgl_glBindTexture(GL_TEXTURE_2D, sDestTexture);
  // New storage discards the old pixels, so after a size change only the copied rectangle is
  // defined.
  if (texture_w != sDestW || texture_h != sDestH) {
    qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(texture_w), GLsizei(texture_h), 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    sDestW = texture_w;
    sDestH = texture_h;
  }
  if (w > 0 && h > 0) qzgl_glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x, y, w, h);
  // Unit 0 becomes active again, while the snapshot stays bound on unit 1.
  qzgl_glActiveTexture(GL_TEXTURE0);
}

uint32_t qzgl_dest_alpha_texture() { return sDestTexture; }

// Forgets the name without deleting it; the zero size makes the next snapshot allocate storage
// again.
void qzgl_dest_alpha_context_lost() {
  sDestTexture = 0;
  sDestW = sDestH = 0;
}

void qzgl_mdleffect_frame_mask(uint32_t mask) {
  qzgl_frame_mask_set(mask | qz_guest_read32(kQzglGameFrameMaskWord));
}
void qzgl_mdleffect_clamp_set(uint64_t clamp_register) { qzgl_gs_clamp_set(clamp_register); }
void qzgl_mdleffect_clamp_clear() { qzgl_gs_clamp_clear(); }
