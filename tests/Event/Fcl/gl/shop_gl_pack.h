// The shops' GL pictures: a fixture with the kernel words cleared and a game heap, one drawing
// into a cleared frame read back, and the sprite pack: one sprite set of untextured frames, frame
// n a box in a colour of its own and of a size the test chooses, and a pack whose entry n is frame
// n of that set at one offset, installed as the facility's current pack.
#pragma once
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Kernel/game_heap.h"
#include "Presentation/spr_set.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "../../../platform/gl/sprite_gl_fixture.h"
#include "spr_builder.h"
#include "sg_test_arena.h"

namespace shopgl {

constexpr int kW = 640, kH = 448;

class ShopGl : public SpriteGl {
 protected:
  void SetUp() override {
    SpriteGl::SetUp();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel words: no task lists
    H_Malloc_Init(sgtest::arena_alloc(1024 * 1024, 0), 1024 * 1024);
  }
};

// What `draw` draws into a cleared frame of kW x kH, read back top row first.
inline std::vector<uint8_t> draw_and_read(const std::function<void()>& draw) {
  qzgl_im2d_flush();
  EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glDepthMask(GL_TRUE);
  qzgl_glClearColor(0, 0, 0, 0);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw();
  qzgl_im2d_flush();
  std::vector<uint8_t> frame(size_t(kW) * kH * 4);
  EXPECT_EQ(qzgl_readback_rgba(kW, kH, frame.data()), 0);
  return frame;
}

constexpr int kFrames = 256;
using Rgb = std::array<int, 3>;

// Sprite n: by default a box of 8 + (n % 5) * 6 pixels square.
inline int side_of(int n) { return 8 + (n % 5) * 6; }
inline Rgb colour_of(int n) { return {40 + (n * 53) % 200, 40 + (n * 97) % 200, 40 + (n * 31) % 200}; }

struct Size {
  int w, h;
};
inline Size default_size(int n) { return {side_of(n), side_of(n)}; }

// Loads the set and installs the pack; gives back the set (to free) and the pack word it replaced.
struct Pack {
  GuestAddress set = 0, saved = 0;
  bool install(const std::function<Size(int)>& size = default_size, int16_t dx = 0, int16_t dy = 0) {
    std::vector<SprFrame> frames;
    for (int n = 0; n < kFrames; ++n) {
      const Rgb c = colour_of(n);
      const Size s = size(n);
      SprFrame f = spr_frame(0, 0, s.w, s.h, uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | 0xFF);
      f.flags = kSprUntextured;
      frames.push_back(f);
    }
    const std::string file = spr_file({}, frames);
    void* image = sgtest::arena_alloc(uint32_t(file.size()), 0);
    std::memcpy(image, file.data(), file.size());
    set = func_00112420(qz_h2g(image));
    for (int pass = 0; pass < 16 && !H_Maestro_00111f30(set); ++pass) func_001120c0();
    if (H_Maestro_00111f30(set) != 1) return false;
    auto* sets = static_cast<GuestAddress*>(sgtest::arena_alloc(4, 0));
    *sets = set;
    auto* entries = static_cast<FclSpriteEntry*>(sgtest::arena_alloc(sizeof(FclSpriteEntry) * kFrames, 0));
    for (int n = 0; n < kFrames; ++n) entries[n] = {0, static_cast<int16_t>(n), dx, dy};
    auto* pack = static_cast<FclSpritePack*>(sgtest::arena_alloc(sizeof(FclSpritePack), 0));
    *pack = {1, 0, qz_h2g(sets), qz_h2g(entries), kFrames};
    saved = qz_guest_read32(kFclCurrentPackWord);
    qz_guest_write32(kFclCurrentPackWord, qz_h2g(pack));
    return true;
  }
  void remove() {
    qz_guest_write32(kFclCurrentPackWord, saved);
    if (set) func_001124b0(set);
    set = 0;
  }
};

}  // namespace shopgl
