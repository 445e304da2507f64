// The platform path fill's neighbours: what it hands its packet to, where it puts the packet and
// its render words in guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"

// What the fill hands its packet to (the engine's pipeline execution; tests put a stand-in here).
struct Toolkit2dFillServices {
  GuestAddress (*execute)(GuestAddress pipeline, GuestAddress data, int32_t heapReset);
};
Toolkit2dFillServices& t2d_fill_services();

// The fill pipeline (0x1001E): the second word of the last pair of the toolkit's drawing-pipeline
// slots.
constexpr GuestAddress kFillPipelineWord = 0x95F050;
// The packet's place in the immediate 3D module's block.
constexpr uint32_t kFillPacketInIm3D = 32;

// The fill's render words, which the fill pipeline's nodes read, and its box: in the toolkit's
// platform render scratch.
struct PathFillWords {
  GuestAddress brush;
  float minX, minY;
  float invWidth, invHeight;
  float inset;  // the path's word 4
  float one;
  GuestAddress nodes;
  GuestAddress lastNode;
  uint32_t evenCount;
  float box[4];  // minimum x, minimum y, maximum x, maximum y
};
static_assert(sizeof(PathFillWords) == 56);
constexpr GuestAddress kPathFillWords = kToolkit2dState + 0xC60;
static_assert(kPathFillWords + sizeof(PathFillWords) <= kToolkit2dState + offsetof(Toolkit2dState, indexScratch));
inline PathFillWords& path_fill_words() { return *qz_guest_ptr<PathFillWords>(kPathFillWords); }
