// The work block of the result screens' Semblan birth scene: one engine block that holds the
// scene's own words and binds, at fixed byte positions, the card textures, the card game's
// resources and ground, and the scene's result resources. The growth sequence creates it; the
// scene's routines reach it through a guest global and free it at the scene's shutdown.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kBirthWorkWord = 0x7CE330;  // the current block, 0 when none
constexpr uint32_t kBirthWorkSize = 50544;
constexpr uint32_t kBirthWorkAllocHint = 0x40000;
// Byte positions inside the block.
namespace birth_work {
constexpr uint32_t kMode = 0;          // 0 Semblan, 1 item (set by the scene's starts)
constexpr uint32_t kFlags = 4;
constexpr uint32_t kAfterFlags = 8;
constexpr uint32_t kCardTextures = 4052;
constexpr uint32_t kResultResources = 14084;
constexpr uint32_t kCardResources = 14128;
constexpr uint32_t kGround = 14272;
constexpr uint32_t kModelTask = 50528;  // set by the Semblan-mode start
}  // namespace birth_work

// Creates and binds the block; gives its guest address (also stored in the global), or 0 when
// the engine allocator has no block to give.
GuestAddress func_0024a7f0();

// The four binds the block is made with; tests put recording stand-ins in their place.
struct BirthWorkCalls {
  void (*card_textures)(void* block);     // gcResInit
  void (*card_resources)(void* block);    // sflResInit
  void (*result_resources)(void* block);  // brpRes0024ba30
  void (*ground)(void* block);            // sflGroundInit
};
void birthWorkUseCalls(const BirthWorkCalls* calls);  // null: the modules' own
