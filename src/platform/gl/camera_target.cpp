// Camera render targets and frame rasters: a camera-texture raster draws into a colour
// framebuffer with depth sized in proportion to the render resolution and is resolved into its
// own texture at the update's end; two frame rasters hold copies of the frame target.
#include "platform/gl/camera_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/aspect.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/raster_upload.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_bind.h"
#include "platform/guestlib/gport.h"
#include "platform/os/exit_handlers.h"
#include "platform/qzcontent_source.h"
#include "platform/runtime/bindings.h"
#include "platform/settings/video.h"
#include "sg/sg_plugin.h"
#include "sg/sg_raster.h"

namespace {

constexpr uint8_t kOriginFramebuffer = 4;

QzglCameraTarget sTargets[kQzglCameraTargets];
GLuint sCopyFramebuffer = 0;
SgRaster* sFrameRasters[2] = {nullptr, nullptr};  // frame rasters 1 and 2
// Frame raster 2 is copied at present only once the game has it: fetched through the driver's
// getter or bound as a texture. Until then nobody can see its texture, so the copy is skipped.
bool sFrameRaster2Used = false;
uint64_t sFrameRaster2Copies = 0;
uint64_t sFrameRaster2Presents = 0;  // presents that left their picture for frame raster 2

// The run's count of copies against the presents that could have made one, said at exit.
void say_copies() {
  if (sFrameRaster2Presents)
    fprintf(stderr, "qzgl: frame raster 2: %llu copies for %llu presents\n",
            static_cast<unsigned long long>(sFrameRaster2Copies), static_cast<unsigned long long>(sFrameRaster2Presents));
}

struct Bindings {
  GLint read = 0, draw = 0;
};
Bindings save_bindings() {
  Bindings b;
  qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &b.read);
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &b.draw);
  return b;
}
void restore_bindings(const Bindings& b) {
  if (b.read == b.draw) {
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, GLuint(b.read));
  } else {
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(b.read));
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(b.draw));
  }
}

QzglCameraTarget* target_of(const void* raster) {
  for (QzglCameraTarget& t : sTargets)
    if (raster && t.raster == raster) return &t;
  return nullptr;
}

void define_texture(GLuint texture, uint32_t w, uint32_t h, GLint filter) {
  qzgl_glBindTexture(GL_TEXTURE_2D, texture);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// The target of a camera-texture raster, ready to draw into; null on failure.
QzglCameraTarget* prepare(void* raster) {
  SgRaster* r = static_cast<SgRaster*>(raster);
  if (!r || r->width <= 0 || r->height <= 0) return nullptr;
  QzglRasterRecord* rec = qzgl_raster_claim(r);
  if (!rec) return nullptr;  // (checked before a target is given, so none is held for nothing)
  QzglCameraTarget* t = target_of(r);
  if (!t) {
    for (QzglCameraTarget& free_target : sTargets)
      if (!free_target.raster) {
        t = &free_target;
        t->raster = r;
        break;
      }
  }
  if (!t) return nullptr;
  uint32_t vw = 0, vh = 0, pw = 0, ph = 0;
  qzgl_readback_virtual_size(&vw, &vh);
  if (!vw || !vh) vw = 640, vh = 448;
  if (vw == 640 && vh == 448) vw = qzgl_aspect_native_width;
  qzgl_readback_pixel_size(&pw, &ph);
  if (!pw || !ph) pw = vw, ph = vh;
  const uint64_t W64 = (uint64_t(pw) * uint64_t(r->width) + vw / 2) / vw;
  const uint64_t H64 = (uint64_t(ph) * uint64_t(r->height) + vh / 2) / vh;
  const uint64_t W = W64 ? W64 : 1, H = H64 ? H64 : 1;
  if (t->colour_framebuffer && t->output_framebuffer && rec->texture && t->width == W && t->height == H &&
      rec->target_width == W && rec->target_height == H)
    return t;
  GLint tex_limit = 0, rb_limit = 0;
  qzgl_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex_limit);
  qzgl_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb_limit);
  if (tex_limit <= 0 || rb_limit <= 0 || W > uint64_t(tex_limit) || H > uint64_t(tex_limit) ||
      W > uint64_t(rb_limit) || H > uint64_t(rb_limit)) {
    fprintf(stderr,
            "qzgl_raster: cannot allocate %llux%llu camera target for virtual %dx%d (texture limit %d, renderbuffer "
            "limit %d)\n",
            static_cast<unsigned long long>(W), static_cast<unsigned long long>(H), r->width, r->height, tex_limit,
            rb_limit);
    return nullptr;
  }
  const Bindings saved = save_bindings();
  // Mended: an error left by earlier GL calls would fail this set-up; it is cleared first.
  while (qzgl_glGetError() != GL_NO_ERROR) {
  }
  if (!t->colour_framebuffer) {
    qzgl_glGenTextures(1, &t->colour_texture);
    qzgl_glGenRenderbuffers(1, &t->depth_renderbuffer);
    qzgl_glGenFramebuffers(1, &t->colour_framebuffer);
  }
  define_texture(t->colour_texture, uint32_t(W), uint32_t(H), GL_NEAREST);
  qzgl_glBindRenderbuffer(GL_RENDERBUFFER, t->depth_renderbuffer);
  qzgl_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(W), GLsizei(H));
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, t->colour_framebuffer);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->colour_texture, 0);
  qzgl_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth_renderbuffer);
  const GLenum colour_status = qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (!rec->texture) qzgl_glGenTextures(1, &rec->texture);
  define_texture(rec->texture, uint32_t(W), uint32_t(H), GL_LINEAR);
  if (!t->output_framebuffer) qzgl_glGenFramebuffers(1, &t->output_framebuffer);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, t->output_framebuffer);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rec->texture, 0);
  const GLenum output_status = qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER);
  const GLenum error = qzgl_glGetError();
  if (error == GL_NO_ERROR && colour_status == GL_FRAMEBUFFER_COMPLETE && output_status == GL_FRAMEBUFFER_COMPLETE) {
    t->width = rec->target_width = uint32_t(W);
    t->height = rec->target_height = uint32_t(H);
    rec->alpha_valid = 0;
    return t;
  }
  fprintf(stderr, "qzgl_raster: %ux%u camera target setup failed (colour FBO 0x%x, output FBO 0x%x, GL error 0x%x)\n",
          unsigned(W), unsigned(H), colour_status, output_status, error);
  restore_bindings(saved);
  return nullptr;
}

void delete_target_objects(QzglCameraTarget& t) {
  if (t.output_framebuffer) qzgl_glDeleteFramebuffers(1, &t.output_framebuffer);
  if (t.colour_framebuffer) qzgl_glDeleteFramebuffers(1, &t.colour_framebuffer);
  if (t.depth_renderbuffer) qzgl_glDeleteRenderbuffers(1, &t.depth_renderbuffer);
  if (t.colour_texture) qzgl_glDeleteTextures(1, &t.colour_texture);
}

// A frame raster: allocated at the engine's full raster size (the engine's destroy and plug-in
// code may reach its extensions), a 640 x 448 camera raster of format 8888 without pixels.
SgRaster* new_frame_raster() {
  // Mended: a bare 52-byte record would leave the plug-in extensions the engine addresses
  // past its end outside the allocation.
  if (qz_guest_init() != 0) return nullptr;  // as the port area sets the block up for itself
  const auto* registry = static_cast<const SgPluginRegistry*>(qz_g2h(kSgRasterRegistry));
  const uint32_t size = registry->sizeOfStruct > sizeof(SgRaster) ? registry->sizeOfStruct : sizeof(SgRaster);
  const GuestAddress at = qz_gport_alloc(size, 16);
  if (!at) return nullptr;
  SgRaster* r = static_cast<SgRaster*>(qz_g2h(at));
  r->parent = at;
  r->width = 640;
  r->height = 448;
  r->depth = 32;
  r->stride = 2560;
  r->savedWidth = 640;
  r->savedHeight = 448;
  r->savedStride = 2560;
  r->type = kQzglRasterCamera;
  r->format = 5;
  return r;
}

bool feedback_full() { return !qzcfg_video()->feedback_native; }

// The size of a frame copy of a w x h target: the target's own, but a native-width by 448 copy of a
// larger one unless "video.feedback" is "full".
void copy_size(uint32_t w, uint32_t h, uint32_t* a, uint32_t* b) {
  *a = w, *b = h;
  const uint32_t nw = qzgl_aspect_native_width;
  if (!feedback_full() && w > nw && h > 448) *a = nw, *b = 448;
}

// Copies (0, 0, w, h) of a framebuffer (the bound read framebuffer for -1) into a frame raster's
// texture at a x b, upside down.
void copy_from(QzglRasterRecord* rec, GLint source, uint32_t w, uint32_t h, uint32_t a, uint32_t b) {
  if (qz_content_sources_enabled()) rec->content_origin = kOriginFramebuffer;
  const Bindings saved = save_bindings();
  if (!rec->texture) {
    qzgl_glGenTextures(1, &rec->texture);
    qzgl_glBindTexture(GL_TEXTURE_2D, rec->texture);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  if (a != rec->target_width || b != rec->target_height) {
    qzgl_glBindTexture(GL_TEXTURE_2D, rec->texture);
    qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(a), GLsizei(b), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    rec->target_width = a;
    rec->target_height = b;
  }
  rec->alpha_valid = 0;
  if (!sCopyFramebuffer) qzgl_glGenFramebuffers(1, &sCopyFramebuffer);
  if (source >= 0) qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(source));
  qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sCopyFramebuffer);
  qzgl_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rec->texture, 0);
  // Mended: copied upside down, as camera resolves are, so that texture row 0 (v = 0) holds the
  // top of the picture like every other raster; a straight copy left frame rasters bottom-up.
  qzgl_glBlitFramebuffer(0, 0, GLint(w), GLint(h), 0, GLint(b), GLint(a), 0, GL_COLOR_BUFFER_BIT,
                         a != w || b != h ? GL_LINEAR : GL_NEAREST);
  restore_bindings(saved);
  if (rec->frame_index == 2) ++sFrameRaster2Copies;
}

// The picture a present left for frame raster 2, not copied yet: the copy is made only when the
// next frame reads the raster, from the frame target as long as nothing has drawn into it, else
// from the frame target's second colour buffer, which took over the drawing at the frame's clear.
// A frame that never reads the raster costs no copy. (Departure: the refresh at present is made
// later, from the same picture, only when it is read.)
enum class Hold : uint8_t { kNone, kInTarget, kInSpare };
struct HeldPicture {
  Hold where = Hold::kNone;
  GLint framebuffer = 0;
  uint32_t w = 0, h = 0, a = 0, b = 0;
};
HeldPicture sHeld;
bool sDeferCopy = true;

// Makes the held copy now.
void resolve_hold() {
  if (sHeld.where == Hold::kNone) return;
  const HeldPicture held = sHeld;
  sHeld = HeldPicture{};
  if (QzglRasterRecord* rec = qzgl_raster_find(sFrameRasters[1]))
    copy_from(rec, held.framebuffer, held.w, held.h, held.a, held.b);
}

// Whether draws and clears reach the frame target now (drawing on, no camera texture bound).
bool drawing_into_frame() { return qzgl_gl_draws_reach_target() && !qzgl_target_override_active(); }

}  // namespace

const QzglCameraTarget* qzgl_camera_target_of(const void* raster) { return target_of(raster); }

void qzgl_camera_target_release(const void* raster) {
  QzglCameraTarget* t = target_of(raster);
  if (!t) return;
  delete_target_objects(*t);
  *t = QzglCameraTarget{};
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
}

void qzgl_camera_targets_context_lost() {
  for (QzglCameraTarget& t : sTargets) {
    t.colour_framebuffer = t.colour_texture = t.depth_renderbuffer = t.output_framebuffer = 0;
    t.width = t.height = 0;
  }
  sCopyFramebuffer = 0;
  sHeld = HeldPicture{};
}

void qzgl_camera_targets_reset() {
  for (QzglCameraTarget& t : sTargets) t = QzglCameraTarget{};
  sCopyFramebuffer = 0;
  sFrameRasters[0] = sFrameRasters[1] = nullptr;
  sFrameRaster2Used = false;
  sHeld = HeldPicture{};
}

void* qzgl_frame_raster(int index) { return index == 1 || index == 2 ? sFrameRasters[index - 1] : nullptr; }

int qzgl_raster_target_begin(void* raster, uint32_t* width, uint32_t* height) {
  qzgl_im2d_flush();
  QzglCameraTarget* t = prepare(raster);
  if (!t) return 0;
  SgRaster* r = static_cast<SgRaster*>(raster);
  qzgl_raster_content_exclude(r, kOriginFramebuffer);
  qzgl_raster_find(r)->content_origin = kOriginFramebuffer;
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, t->colour_framebuffer);
  qzgl_glViewport(0, 0, GLsizei(t->width), GLsizei(t->height));
  qzgl_target_override(uint32_t(r->width), uint32_t(r->height), t->width, t->height);
  *width = uint32_t(r->width);
  *height = uint32_t(r->height);
  return 1;
}

void qzgl_raster_target_clear(void* raster, uint32_t mask, const float colour[4]) {
  const Bindings saved = save_bindings();
  QzglCameraTarget* t = prepare(raster);
  if (!t) return;
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, t->colour_framebuffer);
  if (mask & GL_COLOR_BUFFER_BIT) qzgl_glClearColor(colour[0], colour[1], colour[2], colour[3]);
  qzgl_glClear(mask);
  restore_bindings(saved);
}

void qzgl_raster_target_end(void* raster) {
  qzgl_im2d_flush();
  const QzglCameraTarget* t = target_of(raster);
  if (t && t->colour_framebuffer && t->output_framebuffer) {
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, t->colour_framebuffer);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->output_framebuffer);
    const GLint w = GLint(t->width), h = GLint(t->height);
    qzgl_glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
}

int qzgl_raster_is_frame(uint32_t raster) {
  const QzglRasterRecord* rec = raster ? qzgl_raster_find(qz_g2h(raster)) : nullptr;
  return rec && rec->frame_index ? 1 : 0;
}

void qzgl_frame_copy(QzglRasterRecord* rec) {
  uint32_t w = 0, h = 0;
  if (!qzgl_gl_draw_work() || !qzgl_target_pixel_size(&w, &h)) return;
  uint32_t a = 0, b = 0;
  copy_size(w, h, &a, &b);
  copy_from(rec, -1, w, h, a, b);
}

uint32_t qzgl_frame_rasters_open() {
  for (int i = 0; i < 2; ++i) {
    if (sFrameRasters[i]) continue;
    SgRaster* r = new_frame_raster();
    if (!r) return 0;
    QzglRasterRecord* rec = qzgl_raster_claim(r);
    if (!rec) return 0;
    rec->frame_index = uint8_t(i + 1);
    sFrameRasters[i] = r;
  }
  qz_guest_write32(kQzglFrameRaster1Word, qz_h2g(sFrameRasters[0]));
  qz_guest_write32(kQzglFrameRasterWord, qz_h2g(sFrameRasters[1]));
  return qz_h2g(sFrameRasters[1]);
}

void qzgl_frame_rasters_present() {
  qzgl_im2d_flush();
  if (!sFrameRaster2Used) return;
  QzglRasterRecord* rec = qzgl_raster_find(sFrameRasters[1]);
  if (!rec) return;
  uint32_t w = 0, h = 0;
  if (!qzgl_gl_draw_work() || !qzgl_target_pixel_size(&w, &h)) return;
  uint32_t a = 0, b = 0;
  copy_size(w, h, &a, &b);
  static const bool said_at_exit = QZ_OS_AT_EXIT(say_copies) == 0;
  (void)said_at_exit;
  ++sFrameRaster2Presents;
  GLint read = 0;
  qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  const uint32_t frame = qzgl_readback_framebuffer();
  if (!sDeferCopy || !frame || GLuint(read) != frame || qzgl_target_override_active()) {
    sHeld = HeldPicture{};
    copy_from(rec, -1, w, h, a, b);
    return;
  }
  // The picture of a frame whose raster 2 copy was never wanted is dropped for this one's.
  sHeld = HeldPicture{Hold::kInTarget, read, w, h, a, b};
}

void qzgl_frame_hold_resolve() { resolve_hold(); }
void qzgl_frame_hold_drop() { sHeld = HeldPicture{}; }

void qzgl_frame_hold_before_draw() {
  if (sHeld.where == Hold::kInTarget && drawing_into_frame()) resolve_hold();
}

void qzgl_frame_hold_before_clear(uint32_t mask) {
  if (sHeld.where != Hold::kInTarget || !(mask & GL_COLOR_BUFFER_BIT) || !drawing_into_frame()) return;
  GLint read = 0, draw = 0;
  qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  // A clear of the whole picture: the frame is drawn into the second colour buffer from here on,
  // and the held picture stays where it is. Anything else writes over it, so it is copied first.
  if (read == sHeld.framebuffer && draw == sHeld.framebuffer && qzgl_color_mask_full() &&
      GLint(qzgl_readback_framebuffer()) == sHeld.framebuffer) {
    const uint32_t held = qzgl_readback_swap_colour();
    if (held && GLint(held) == sHeld.framebuffer) {
      sHeld.where = Hold::kInSpare;
      qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
      return;
    }
  }
  resolve_hold();
}

void qzgl_frame_raster_defer_copy(int on) {
  resolve_hold();
  sDeferCopy = on != 0;
}
uint64_t qzgl_frame_raster2_copies() { return sFrameRaster2Copies; }

void qzgl_frame_raster_used() { sFrameRaster2Used = true; }
int qzgl_frame_raster_copied_at_present() { return sFrameRaster2Used ? 1 : 0; }
void qzgl_frame_raster_use_reset() {
  sFrameRaster2Used = false;
  sHeld = HeldPicture{};
}

uint32_t func_004e3630() {
  const uint32_t raster = qz_guest_read32(kQzglFrameRasterWord);
  if (raster) sFrameRaster2Used = true;
  return raster;
}
QZ_NATIVE(0x4e3630, func_004e3630, "i");
