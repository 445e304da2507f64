// What the effect-file targets share: the engine words a tree's instancing reads, and one effect
// file's run (placed in an arena block of its own with the byte after it fenced, instanced with its
// size, two frames, a restart, a share and both destroys).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace effect_file_run {

// The scratch area and the default scale vector the instancing reads.
inline void plant_tree_words() {
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  const float unit[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  std::memcpy(qz_g2h(kEffDefaultScaleVector), unit, 16);
}

// Instances the file and runs the tree; `frame_start` runs before each of the two frames.
inline void run(const uint8_t* data, size_t size, void (*frame_start)() = nullptr) {
  auto* input = static_cast<uint8_t*>(sgtest::arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  // A file names no node chain: the chain form is that of a running tree, not of a file's bytes.
  if (size >= 144) std::memset(input + 140, 0, 4);
  FUZZ_POISON(input + size, 1);
  const GuestAddress root = effTreeInstance(qz_h2g(input), static_cast<uint32_t>(size));
  if (root) {
    for (int frame = 0; frame < 2; ++frame) {
      if (frame_start) frame_start();
      FUN_003257a0(root);
    }
    FUN_00325b80(root);
    const GuestAddress shared = FUN_00325920(root);
    if (shared) FUN_003257e0(shared);
    FUN_003257e0(root);
  }
  FUZZ_UNPOISON(input + size, 1);
  sgtest::arena_free(input);
}

}  // namespace effect_file_run
