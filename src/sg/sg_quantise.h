// The palette quantiser: colours of images binned into a 16-ary tree over (R, G, B, A) cells,
// then cut into at most 256 boxes by squared error, one palette entry per box. All sums,
// differences and quotients follow the console float rules, so palettes come out as on the
// console.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

// The colour statistic of a cell, a tree node or a box.
struct SgQuantStat {
  float weight;
  float red;    // weighted sums of the scaled channels
  float green;
  float blue;
  float alpha;
  float error;  // squared error
  uint8_t index;  // palette index of a leaf
  uint8_t pad[3];
};
static_assert(sizeof(SgQuantStat) == 28 && offsetof(SgQuantStat, error) == 20 && offsetof(SgQuantStat, index) == 24);

// A tree node (92-byte entries of the quantiser's node free list).
struct SgQuantNode {
  SgQuantStat stat;
  GuestAddress child[16];
};
static_assert(sizeof(SgQuantNode) == 92);

// The quantiser record; the caller zeroes it before initialisation.
struct SgQuantBox {
  int32_t low[4];   // R, G, B, A grid coordinates, inclusive
  int32_t high[4];  // exclusive
};
struct SgQuantiser {
  SgQuantBox boxes[256];
  float boxError[256];
  SgQuantStat boxStat[256];
  GuestAddress root;
  GuestAddress nodeFreeList;
};
static_assert(sizeof(SgQuantiser) == 16392 && offsetof(SgQuantiser, boxError) == 8192 &&
              offsetof(SgQuantiser, boxStat) == 9216 && offsetof(SgQuantiser, root) == 16384);

// The quantiser depth D (tree levels, bits taken from each channel, 1 to 8): an engine word whose
// start value comes with the game's data. Where the game's data keeps it is not known here, so
// the word lies in the zeroed engine data; a value outside 1 to 8 counts as 8.
constexpr GuestAddress kSgQuantDepthWord = 0x7CEC00;
constexpr int32_t kSgQuantDefaultDepth = 8;
constexpr uint32_t kSgQuantHint = 0x30411;

// Initialise: 1, or 0 when the node free list or the root cannot be made.
int32_t qzsg_func_003f24a0(SgQuantiser* q);
// Adds every pixel of a 4-, 8- or 32-bit image with the weight.
void qzsg_func_003f07d0(SgQuantiser* q, const SgImage* image, float weight);
// Adds one colour (R, G, B, A) at depth D with the weight.
void palquant_add(SgQuantiser* q, const uint8_t* colour, int32_t depth, float weight);
// A node from the free list with no children; clear also zeroes its statistic. Null when the
// free list has no room.
SgQuantNode* qzsg_palquant_new_node(SgQuantiser* q, int32_t clear);
// Builds n (1 to 256) entries into palette; the number of cells when each got its own entry, else n.
int32_t qzsg_func_003f17e0(uint8_t* palette, int32_t n, SgQuantiser* q);
// Writes the palette index of every source pixel (one byte each, or two to a byte for a 4-bit
// destination with pack 1).
void qzsg_func_003f1ce0(uint8_t* destination, int32_t stride, int32_t depth, int32_t pack, SgQuantiser* q,
                        const SgImage* source);
// Frees every node and destroys the node free list; the destroy result (1, or 0 without a list).
int32_t qzsg_func_003f26c0(SgQuantiser* q);
