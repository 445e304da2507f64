// The shops' sprite pack for GL pictures: one sprite set of untextured frames, frame n a box in a
// colour of its own and of a size the test chooses, and a pack whose entry n is frame n of that
// set at one offset, installed as the facility's current pack.
#pragma once
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Presentation/spr_set.h"
#include "spr_builder.h"
#include "sg_test_arena.h"

namespace shopgl {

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
