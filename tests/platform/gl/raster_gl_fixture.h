// Shared set-up of the raster tests on real GL: the context, guest memory and the port heap,
// engine raster records synthesised in a scratch area of guest memory, and textures read back
// through a scratch framebuffer.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/raster_upload.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_raster.h"

// The renderer's state as a drawing test found it: the saved render states, the frame mask and
// depth state, blending and the depth test off.
inline void gl_restore_drawing_state(const QzglStateSnapshot* saved) {
  qzgl_state_restore(saved);
  qzgl_frame_mask_restore();
  qzgl_depth_restore();
  qzgl_glDisable(GL_BLEND);
  qzgl_glDisable(GL_DEPTH_TEST);
}

// Raster records live from here (above the port heap's range, below the stacks).
constexpr GuestAddress kRasterScratch = 0x1F00000;
constexpr uint32_t kRasterScratchBytes = 0xE0000;
constexpr GuestAddress kReentRecord = 0x1FF0000;  // the guest library's record the heap needs
constexpr uint32_t kRasterRecordStep = 64;

class RasterGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_EQ(qz_guest_init(), 0);
    if (qz_guest_read32(kGuestReentWord) != kReentRecord) {
      memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
      qz_guest_write32(kGuestReentWord, kReentRecord);
    }
    // The heap once per process, or the one an earlier test of the process set up.
    GuestAddress start, end;
    ASSERT_TRUE(qzpc_heap_guest_span(&start, &end) == 0 || qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0);
    memset(qz_g2h(kRasterScratch), 0, kRasterScratchBytes);
    next_ = kRasterScratch;
    // What a test's draws set in the render states (slots and their written bits, GS states)
    // would reach the next test's draws: they are given back as found.
    qzgl_state_save(&saved_states_);
    set_up_ = true;
  }
  void TearDown() override {
    if (!set_up_) return;  // no context to give anything back to
    for (SgRaster* r : made_) func_004dd2e0(nullptr, r, 0);
    made_.clear();
    qzgl_state_restore(&saved_states_);
  }

  // A raster record as the engine makes it before the device's create (flags byte from create
  // flag 0x80), then created by the device; null when the create fails.
  SgRaster* make(int32_t w, int32_t h, int32_t flags, int32_t depth = 32) {
    SgRaster* r = fresh(w, h, flags, depth);
    if (!func_004db350(nullptr, r, flags)) return nullptr;
    made_.push_back(r);
    return r;
  }
  SgRaster* fresh(int32_t w, int32_t h, int32_t flags, int32_t depth = 32) {
    EXPECT_LT(next_ + kRasterRecordStep, kRasterScratch + kRasterScratchBytes);
    SgRaster* r = static_cast<SgRaster*>(qz_g2h(next_));
    next_ += kRasterRecordStep;
    memset(r, 0, sizeof *r);
    r->parent = qz_h2g(r);
    r->width = w;
    r->height = h;
    r->depth = depth;
    r->flags = (flags & 0x80) ? kSgRasterNoStorage : 0;
    return r;
  }
  QzglStateSnapshot saved_states_{};
  bool set_up_ = false;
  void forget(SgRaster* r) {
    for (auto it = made_.begin(); it != made_.end(); ++it)
      if (*it == r) {
        made_.erase(it);
        return;
      }
  }
  // Locks, fills (row by row at the raster's stride) and unlocks; the unlock's result.
  int fill(SgRaster* r, const std::vector<uint8_t>& bytes) {
    GuestAddress px = 0;
    EXPECT_EQ(func_004de0a0(&px, r, 0), 1);
    if (!px) return 0;
    memcpy(qz_g2h(px), bytes.data(), bytes.size());
    return func_004dece0(nullptr, r, 0);
  }
  // Back to the context's own entry points after a spy table.
  static void restore_gl() {
    ASSERT_EQ(qzgl_gl_load(), 0);
    qzgl_gl_context_reset();
  }
  static uint8_t* palette(SgRaster* r) { return static_cast<uint8_t*>(qz_g2h(r->palette)); }

  GuestAddress next_ = kRasterScratch;
  std::vector<SgRaster*> made_;
};

// The guest word areas that an engine base opened by a test clears (the frame raster words the
// context set among them): copied when made, put back when destroyed.
class KeptEngineWords {
 public:
  KeptEngineWords() : words_(copy(0x7CD000, 0x2000)), engine_(copy(0x95D000, 0x4000)) {}
  ~KeptEngineWords() {
    memcpy(qz_g2h(0x7CD000), words_.data(), words_.size());
    memcpy(qz_g2h(0x95D000), engine_.data(), engine_.size());
  }

 private:
  static std::vector<uint8_t> copy(GuestAddress a, size_t n) {
    const auto* p = static_cast<const uint8_t*>(qz_g2h(a));
    return std::vector<uint8_t>(p, p + n);
  }
  std::vector<uint8_t> words_, engine_;
};

// w x h texels of a texture from its corner, texture row 0 first.
inline std::vector<uint8_t> read_texture(GLuint texture, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0xEE);
  GLint read = 0;
  qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  GLuint fb = 0;
  qzgl_glGenFramebuffers(1, &fb);
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
  qzgl_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  EXPECT_EQ(qzgl_glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzgl_glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  qzgl_glDeleteFramebuffers(1, &fb);
  return px;
}

inline std::vector<uint8_t> texel(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(size_t(y) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}
