// The offscreen frame target: creation, resizing with the picture carried over, loss with the
// context, read-back and the comparison with a reference image.
#include "platform/gl/frame_target.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/renderer_services.h"

namespace {

// Keeps the one offscreen picture the game draws into: a colour texture and a depth buffer behind
// a framebuffer, with a pixel size and a separate logical size. Configure and resize follow one
// path: save the current record, empty sTarget, build new objects into it, blit the old colour
// across and delete the old objects last, so that a failure can put the old record back. A nonzero
// width marks a finished target, and the accessors for the names rely on it. Read-back and the
// reference comparison both work on rows from the top, so the first can feed the second.
struct FrameTarget {
  GLuint texture = 0, framebuffer = 0, depth = 0;
  // A second colour buffer over the same depth: the game draws the next frame into it while the
  // last frame's picture is held for frame raster 2 (see qzgl_readback_swap_colour).
  GLuint spare_texture = 0, spare_framebuffer = 0;
  uint32_t width = 0, height = 0;
  // The logical size does not follow the pixel size: a 1280x896 target made by configure or resize
  // still has 640x448 here.
  uint32_t virtual_width = 0, virtual_height = 0;
};
FrameTarget sTarget;
bool sNoWait = false;

// Zero names are skipped, so a half-built record can be passed. The fields keep their names
// afterwards, so the caller must replace or discard the record, or the same names could be deleted
// twice. Both framebuffers share the one depth buffer, which is why it is deleted once.
void delete_objects(const FrameTarget& t) {
  if (t.texture) qzgl_glDeleteTextures(1, &t.texture);
  if (t.framebuffer) qzgl_glDeleteFramebuffers(1, &t.framebuffer);
  if (t.spare_texture) qzgl_glDeleteTextures(1, &t.spare_texture);
  if (t.spare_framebuffer) qzgl_glDeleteFramebuffers(1, &t.spare_framebuffer);
  if (t.depth) qzgl_glDeleteRenderbuffers(1, &t.depth);
}

}  // namespace

int qzgl_readback_target_create(uint32_t w, uint32_t h, uint32_t vw, uint32_t vh) {
  qzgl_frame_hold_resolve();  // a picture held for frame raster 2 is copied before the target changes
  GLint tex_limit = 0, rb_limit = 0;
  qzgl_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex_limit);
  qzgl_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb_limit);
  // Zero sizes and sizes over either limit are refused before a GL object exists, so this failure
  // leaves nothing to delete. A limit of 0 or less, as after a failed query, refuses every size.
  if (!w || !h || !vw || !vh || uint32_t(tex_limit) < w || uint32_t(tex_limit) < h || uint32_t(rb_limit) < w ||
      uint32_t(rb_limit) < h || tex_limit <= 0 || rb_limit <= 0) {
    fprintf(stderr, "qzgl: cannot allocate %ux%u target (texture limit %d, renderbuffer limit %d)\n", w, h,
            tex_limit, rb_limit);
    return -1;
  }
  FrameTarget t;
  qzgl_glGenTextures(1, &t.texture);
  qzgl_glBindTexture(GL_TEXTURE_2D, t.texture);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  qzgl_glGenFramebuffers(1, &t.framebuffer);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  qzgl_glGenRenderbuffers(1, &t.depth);
  qzgl_glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  qzgl_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(w), GLsizei(h));
  qzgl_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  // The names are the target's from here on, so a caller's roll-back deletes them.
  sTarget.texture = t.texture;
  sTarget.framebuffer = t.framebuffer;
  sTarget.depth = t.depth;
  if (!sNoWait) {
    const GLenum status = qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      fprintf(stderr, "qzgl_readback: framebuffer incomplete (0x%x)\n", status);
      return -1;
    }
  }
  // Mended: GL leaves a new texture's contents undefined, and the present shows the target from the
  // first frame on, before the game clears it: a new target starts opaque black.
  qzgl_glViewport(0, 0, GLsizei(w), GLsizei(h));
  qzgl_gl_clear_black();
  // The sizes are written last: until then the width of a freshly emptied record is 0 and the
  // accessors report no target, even though the names are already stored.
  sTarget.width = w;
  sTarget.height = h;
  sTarget.virtual_width = vw;
  sTarget.virtual_height = vh;
  return 0;
}

int qzgl_readback_configure(int enable, uint32_t w, uint32_t h) {
  return qzgl_readback_configure_checked(enable, w, h, nullptr, nullptr);
}

// A zero w or h keeps the current dimension, or falls back to 640 or 448 without a target. The
// same size only runs the check and resets the logical size, nothing to drop only runs the check,
// and anything else exchanges the target and can be rolled back.
int qzgl_readback_configure_checked(int enable, uint32_t w, uint32_t h, int (*check)(void*), void* user) {
  qzgl_im2d_flush();
  const FrameTarget old = sTarget;
  const uint32_t W = w ? w : old.width ? old.width : 640;
  const uint32_t H = h ? h : old.height ? old.height : 448;
  if (enable && old.framebuffer && W == old.width && H == old.height) {
    if (check && check(user)) return -1;
    sTarget.virtual_width = 640;
    sTarget.virtual_height = 448;
    return 0;
  }
  if (!enable && !old.framebuffer) return check ? check(user) : 0;
  qzgl_frame_hold_resolve();  // the target changes: a picture held for frame raster 2 is copied first

  GLint read_fb = 0, draw_fb = 0, tex = 0, rb = 0, vp[4] = {0, 0, 0, 0};
  qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
  qzgl_glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
  qzgl_glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb);
  qzgl_glGetIntegerv(GL_VIEWPORT, vp);
  sTarget = FrameTarget{};

  // Creation rebinds texture, renderbuffer and framebuffer and sets the viewport, so going back
  // needs the saved bindings as well as the old record. The delete comes first, while sTarget
  // still names the new objects.
  auto roll_back = [&]() {
    delete_objects(sTarget);
    sTarget = old;
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fb));
    qzgl_glBindTexture(GL_TEXTURE_2D, GLuint(tex));
    qzgl_glBindRenderbuffer(GL_RENDERBUFFER, GLuint(rb));
    qzgl_glViewport(vp[0], vp[1], vp[2], vp[3]);
    return -1;
  };

  uint32_t NW = W, NH = H;
  if (enable) {
    if (qzgl_readback_target_create(W, H, 640, 448) != 0) return roll_back();
  } else {
    // With the target dropped, sTarget.framebuffer is 0, so the blit below writes the old picture
    // to the window's framebuffer at 640x448.
    NW = 640;
    NH = 448;
  }
  // Empties GL's error flags, so that the query after the blit does not blame the copy for an
  // earlier error and roll back a good target.
  while (qzgl_glGetError() != GL_NO_ERROR) {
  }
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, old.framebuffer);
  qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sTarget.framebuffer);
  // Only colour is copied; GL allows linear filtering for colour blits but not for depth. Without
  // an old target the source is framebuffer 0, read as 640x448.
  qzgl_glBlitFramebuffer(0, 0, GLint(old.width ? old.width : 640), GLint(old.height ? old.height : 448), 0, 0,
                         GLint(NW), GLint(NH), GL_COLOR_BUFFER_BIT, GL_LINEAR);
  const GLenum err = qzgl_glGetError();
  if (err != GL_NO_ERROR) {
    fprintf(stderr, "qzgl_readback: target copy failed (0x%x)\n", err);
    return roll_back();
  }
  if (check && check(user)) return roll_back();
  // The old objects go only now, after the last step that can fail. Deleting a bound framebuffer
  // resets that binding to 0, hence the bind that follows.
  delete_objects(old);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, sTarget.framebuffer);
  return 0;
}

int qzgl_readback_resize_nowait(uint32_t w, uint32_t h) {
  qzgl_im2d_flush();
  if (!w || !h || !sTarget.width) return -1;
  if (w == sTarget.width && h == sTarget.height) return 0;
  qzgl_frame_hold_resolve();
  const FrameTarget old = sTarget;
  // The emptied record also leaves out the spare buffer: it has the old size, is deleted with the
  // old objects, and the next swap makes one at the new size.
  sTarget = FrameTarget{};
  // No completeness query: it would stall on the render thread; the thread checks it later.
  sNoWait = true;
  const int rc = qzgl_readback_target_create(w, h, 640, 448);
  sNoWait = false;
  if (rc != 0) {
    delete_objects(sTarget);
    sTarget = old;
    sTarget.virtual_width = 640;
    sTarget.virtual_height = 448;
    return -1;
  }
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, old.framebuffer);
  qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sTarget.framebuffer);
  qzgl_glBlitFramebuffer(0, 0, GLint(old.width), GLint(old.height), 0, 0, GLint(w), GLint(h), GL_COLOR_BUFFER_BIT,
                         GL_LINEAR);
  delete_objects(old);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, sTarget.framebuffer);
  qzgl_rt_target_check_queue();
  return 0;
}

int qzgl_readback_resize_result(int* ok, uint32_t* completeness, uint32_t* gl_error) {
  uint32_t status = 0, error = 0;
  // While there is no answer the outputs are left untouched, so read them only after a return of
  // 1.
  if (!qzgl_rt_target_check_poll(&status, &error)) return 0;
  *ok = status == GL_FRAMEBUFFER_COMPLETE && error != GL_OUT_OF_MEMORY;
  *completeness = status;
  *gl_error = error;
  return 1;
}

void qzgl_readback_viewport() { qzgl_glViewport(0, 0, GLsizei(sTarget.width), GLsizei(sTarget.height)); }

void qzgl_readback_pixel_size(uint32_t* w, uint32_t* h) {
  *w = sTarget.width;
  *h = sTarget.height;
}

void qzgl_readback_virtual_size(uint32_t* w, uint32_t* h) {
  *w = sTarget.virtual_width;
  *h = sTarget.virtual_height;
}

uint32_t qzgl_readback_framebuffer() { return sTarget.width ? sTarget.framebuffer : 0; }
uint32_t qzgl_readback_texture() { return sTarget.width ? sTarget.texture : 0; }

int qzgl_readback_rgba(uint32_t w, uint32_t h, uint8_t* out) {
  if (!out || !w || w != sTarget.width || h != sTarget.height) return -1;
  qzgl_im2d_flush();
  while (qzgl_glGetError() != GL_NO_ERROR) {
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, sTarget.framebuffer);
  // Rows are packed without padding. With an alignment of 8, a width of 3 would make 16-byte rows
  // instead of 12 and run past the w x h x 4 bytes.
  qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzgl_glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, out);
  const GLenum err = qzgl_glGetError();
  if (err != GL_NO_ERROR) {
    fprintf(stderr, "qzgl_readback: glReadPixels failed (0x%x)\n", err);
    return -1;
  }
  if (h < 2) return 0;
  const size_t row = size_t(w) * 4;
  uint8_t* tmp = static_cast<uint8_t*>(malloc(row));
  if (!tmp) return -1;
  // GL returns the bottom row first, so rows are swapped in pairs from the outside in. With h = 5
  // the pairs are 0 and 4, then 1 and 3; row 2 stays.
  for (uint32_t i = 0; i < h / 2; ++i) {
    uint8_t* a = out + size_t(i) * row;
    uint8_t* b = out + size_t(h - 1 - i) * row;
    memcpy(tmp, a, row);
    memcpy(a, b, row);
    memcpy(b, tmp, row);
  }
  free(tmp);
  return 0;
}

// The names died with the context. Deleting them later could hit unrelated objects of the next
// context that got the same numbers, so they are just forgotten.
void qzgl_readback_context_lost() {
  qzgl_frame_hold_drop();
  sTarget = FrameTarget{};
}

uint32_t qzgl_readback_swap_colour() {
  if (!sTarget.width || !sTarget.framebuffer) return 0;
  if (!sTarget.spare_framebuffer) {
    GLint read_fb = 0, draw_fb = 0;
    qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    GLuint texture = 0, framebuffer = 0;
    qzgl_glGenTextures(1, &texture);
    qzgl_glBindTexture(GL_TEXTURE_2D, texture);
    qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(sTarget.width), GLsizei(sTarget.height), 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    qzgl_glGenFramebuffers(1, &framebuffer);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    qzgl_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sTarget.depth);
    const GLenum status = qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fb));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      qzgl_glDeleteFramebuffers(1, &framebuffer);
      qzgl_glDeleteTextures(1, &texture);
      return 0;
    }
    sTarget.spare_texture = texture;
    sTarget.spare_framebuffer = framebuffer;
  }
  // Only the names change places, not the GL bindings, so a caller that wants to draw into the new
  // current buffer must bind it. If framebuffer 5 is current and 8 is the spare, 8 becomes current
  // and 5 is returned.
  std::swap(sTarget.texture, sTarget.spare_texture);
  std::swap(sTarget.framebuffer, sTarget.spare_framebuffer);
  return sTarget.spare_framebuffer;
}

int qzgl_reference_mad(const uint8_t* pixels, uint32_t w, uint32_t h, const char* path, double* out_percent) {
  auto fail = [&]() {
    fprintf(stderr, "qzgl: cannot read RGB reference %s for %ux%u pixels (expected exact size or640x448)\n",
            qzdiag_escaped(path).c_str(), w, h);
    return -1;
  };
  if (!pixels || !w || !h || !path) return fail();
  FILE* f = fopen(path, "rb");
  if (!f) return fail();
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint32_t rw = 0, rh = 0;
  if (size == 860160) {
    rw = 640;
    rh = 448;
  } else if (size >= 0 && uint64_t(size) == uint64_t(w) * h * 3) {
    rw = w;
    rh = h;
  } else {
    fclose(f);
    return fail();
  }
  std::vector<uint8_t> ref(static_cast<size_t>(size));
  const bool ok = fread(ref.data(), 1, ref.size(), f) == ref.size();
  fclose(f);
  if (!ok) return fail();

  // The sum of absolute differences over all channels, divided at the end by the largest possible
  // sum: if each channel is off by 51, the result is 51 / 255, or 20 percent.
  double total = 0;
  if (rw == w && rh == h) {
    uint64_t t = 0;
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
      for (int c = 0; c < 3; ++c) t += uint64_t(abs(int(pixels[i * 4 + c]) - int(ref[i * 3 + c])));
    total = double(t);
  } else {
    // Reference column x covers [x w, (x + 1) w) in units where a picture column spans rw.
    for (uint32_t y = 0; y < rh; ++y) {
      const uint64_t y0 = uint64_t(y) * h, y1 = y0 + h;
      for (uint32_t x = 0; x < rw; ++x) {
        // Both grids are scaled to whole numbers, so cell edges need no rounding. With w = 1280
        // and rw = 640, reference column 1 covers 1280 to 2560; picture columns 2 (1280 to 1920)
        // and 3 (1920 to 2560) overlap it by 640 each.
        const uint64_t x0 = uint64_t(x) * w, x1 = x0 + w;
        double sum[3] = {0, 0, 0};
        for (uint64_t k = y0 / rh; k < h && k * rh < y1; ++k) {
          const uint64_t ky0 = k * rh, ky1 = ky0 + rh;
          const double wy = double(std::min(y1, ky1) - std::max(y0, ky0));
          if (wy <= 0) continue;
          for (uint64_t j = x0 / rw; j < w && j * rw < x1; ++j) {
            const uint64_t jx0 = j * rw, jx1 = jx0 + rw;
            const double wx = double(std::min(x1, jx1) - std::max(x0, jx0));
            if (wx <= 0) continue;
            const uint8_t* p = pixels + (size_t(k) * w + j) * 4;
            for (int c = 0; c < 3; ++c) sum[c] += wx * wy * p[c];
          }
        }
        const uint8_t* r = ref.data() + (size_t(y) * rw + x) * 3;
        // The weights of one reference pixel add up to w x h, so this division gives the average
        // colour of the covered area.
        for (int c = 0; c < 3; ++c) total += fabs(sum[c] / (double(w) * double(h)) - double(r[c]));
      }
    }
  }
  *out_percent = total / (double(rw) * rh * 3 * 255) * 100;
  return 0;
}
