// The font code's fixed containers: the cell cache whose side areas hold glyph records, node
// rings for glyph nodes and text lists, index pools, colour scaling and the empty drawers.
#include "Text/fm_gsl_cont.h"

#include <algorithm>
#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "platform/runtime/bindings.h"

namespace {

FmCell* cell_at(GuestAddress a) { return qz_guest_ptr<FmCell>(a); }
int32_t word(GuestAddress a) { return int32_t(qz_guest_read32(a)); }
void set(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

// Ring slot header {i32 number, u32 next} before each item.
struct RingSlot {
  // Slot 0 is the ring's handle and carries no item; items are numbered from 1, so meeting number
  // 0 means the ring is empty.
  int32_t number;
  // Guest address of the next slot's header. It is zero only while the item is out of the ring,
  // since the last slot points back to the handle.
  GuestAddress next;
};

}  // namespace

// Builds the cell grid and its side areas once, returning 1. It returns 0 when a cache already
// stands, when the sizes are unusable or when memory runs out. Cell 0 stays in the ring as its
// head and is not handed out, so a 4 by 4 grid yields 15 usable cells.
int32_t fmGslContCacheInit(int32_t, int32_t columns, int32_t rows, int32_t cell_width, int32_t cell_height,
                           int32_t side_bytes) {
  if (qz_guest_read32(kFmCellHead) && *qz_guest_ptr<uint8_t>(kFmCellBuilt) == 1) return 0;
  if (columns <= 0 || rows <= 0 || side_bytes < int32_t(sizeof(FrGlyphRecord))) return 0;
  const int32_t total = columns * rows;
  set(kFmCellWidth, uint32_t(cell_width));
  set(kFmCellHeight, uint32_t(cell_height));
  set(kFmCellBytes, uint32_t(cell_width * cell_height / 2));
  set(kFmCellTotal, uint32_t(total));
  set(kFmCellFree, uint32_t(total));
  void* cells = kwln::sg_malloc(uint32_t(32 * total), kFrAllocHint);
  void* sides = kwln::sg_malloc(uint32_t(side_bytes * total), kFrAllocHint);
  if (!cells || !sides) {
    // The console asserts here; without the blocks no cache is built.
    if (cells) kwln::sg_free(cells);
    if (sides) kwln::sg_free(sides);
    return 0;
  }
  const GuestAddress c = qz_h2g(cells), sd = qz_h2g(sides);
  std::memset(sides, 0, size_t(side_bytes) * size_t(total));
  set(kFmCellArray, c);
  set(kFmSideBlock, sd);
  for (int32_t t = 0; t < total; ++t) {
    FmCell* cell = cell_at(c + 32u * uint32_t(t));
    // Cells run row by row, with edges in sixteenths. With 4 columns and 24 by 24 cells, cell 5 is
    // column 1, row 1, so x0 and y0 are 384 and x1 and y1 are 768.
    const int32_t i = t % columns, j = t / columns;
    cell->number = t;
    cell->x0 = i * cell_width * 16;
    cell->x1 = cell->x0 + cell_width * 16;
    cell->y0 = j * cell_height * 16;
    cell->y1 = cell->y0 + cell_height * 16;
    cell->side = sd + uint32_t(side_bytes) * uint32_t(t);
    // The modulo closes the ring: with 16 cells, cell 15 leads to cell 0 and cell 0 has cell 15
    // before it. A single cell links to itself, which reads as empty.
    cell->next = c + 32u * uint32_t((t + 1) % total);
    cell->prev = c + 32u * uint32_t((t + total - 1) % total);
  }
  set(kFmCellHead, c);
  *qz_guest_ptr<uint8_t>(kFmCellBuilt) = 1;
  return 1;
}

// Frees both blocks and clears the head and built flag, so that a later init can build again. Cell
// and side addresses obtained earlier are dead after this.
int32_t fmGslContCacheDestroy() {
  if (!qz_guest_read32(kFmCellHead)) return 0;
  kwln::sg_free(qz_g2h(qz_guest_read32(kFmCellArray)));
  kwln::sg_free(qz_g2h(qz_guest_read32(kFmSideBlock)));
  set(kFmCellArray, 0);
  set(kFmSideBlock, 0);
  set(kFmCellHead, 0);
  *qz_guest_ptr<uint8_t>(kFmCellBuilt) = 0;
  return 1;
}

// Unlinks and returns the cell after the head, or 0 if there is none. The free count started at
// the full total, head included, so it stands at 1 when nothing is left to take.
GuestAddress fmGslContCacheAllocCell() {
  const GuestAddress head = qz_guest_read32(kFmCellHead);
  if (!head) return 0;
  const GuestAddress c = cell_at(head)->next;
  FmCell* cell = cell_at(c);
  if (cell->number == 0) return 0;
  cell_at(cell->prev)->next = cell->next;
  cell_at(cell->next)->prev = cell->prev;
  // The neighbours must be joined before this, because they are found through these two links.
  cell->prev = cell->next = 0;
  set(kFmCellFree, uint32_t(word(kFmCellFree) - 1));
  return c;
}

// Puts the cell back directly after the head, so the last one freed is the next one allocated.
// Returns the new free count. The cell must be out of the ring, or its neighbours' links would
// break.
int32_t fmGslContCacheFreeCell(GuestAddress c) {
  const GuestAddress head = qz_guest_read32(kFmCellHead);
  FmCell* cell = cell_at(c);
  FmCell* h = cell_at(head);
  cell->next = h->next;
  cell->prev = head;
  cell_at(h->next)->prev = c;
  h->next = c;
  const int32_t n = word(kFmCellFree) + 1;
  set(kFmCellFree, uint32_t(n));
  return n;
}

// Lays out one word, then count + 1 slots of header plus item. For 24-byte items and a count of 3,
// the stride is 32 and the block is 132 bytes. The result is the handle slot, 4 bytes into the
// block; the word before it keeps the block's own address for fmGslContFreeNode.
GuestAddress fmGslContAllocNodes(int32_t item_size, int32_t count) {
  const uint32_t stride = uint32_t(item_size) + 8;
  void* block = kwln::sg_malloc(stride * uint32_t(count + 1) + 4, kFrAllocHint);
  if (!block) return 0;
  const GuestAddress b = qz_h2g(block);
  set(b, b);
  const GuestAddress first = b + 4;
  for (int32_t k = 0; k <= count; ++k) {
    auto* s = qz_guest_ptr<RingSlot>(first + stride * uint32_t(k));
    s->number = k;
    s->next = k == count ? first : first + stride * uint32_t(k + 1);
  }
  return first;
}

GuestAddress fmGslContPopNode(GuestAddress ring) {
  auto* handle = qz_guest_ptr<RingSlot>(ring);
  const GuestAddress a = handle->next;
  auto* s = qz_guest_ptr<RingSlot>(a);
  // An empty ring's handle points to itself, so the slot found is number 0.
  if (s->number == 0) return 0;
  handle->next = s->next;
  s->next = 0;
  // Callers get the address past the 8-byte header; fmGslContPushNode subtracts it again.
  return a + 8;
}

int32_t fmGslContPushNode(GuestAddress item, GuestAddress ring) {
  const GuestAddress a = item - 8;
  auto* s = qz_guest_ptr<RingSlot>(a);
  // A nonzero link means the item is still in the ring, so a second push is refused.
  if (s->next != 0) return 0;
  auto* handle = qz_guest_ptr<RingSlot>(ring);
  s->next = handle->next;
  handle->next = a;
  return 1;
}

int32_t fmGslContFreeNode(GuestAddress ring) {
  kwln::sg_free(qz_g2h(qz_guest_read32(ring - 4)));
  return 1;
}

// Chains the items into the free list, ended by zero at both ends, and leaves the used list empty.
// With a count of 0 or less, the pool stays all zero and allocation returns 0.
void fmGslContPoolInit(GuestAddress pool, GuestAddress first, int32_t count, int32_t stride) {
  auto* p = qz_guest_ptr<FmPool>(pool);
  *p = FmPool{};
  if (count <= 0) return;
  int8_t index = 0;
  for (int32_t k = 0; k < count; ++k) {
    const GuestAddress a = first + uint32_t(stride) * uint32_t(k);
    auto* item = qz_guest_ptr<FmPoolItem>(a);
    item->prev = k ? a - uint32_t(stride) : 0;
    item->next = k + 1 < count ? a + uint32_t(stride) : 0;
    item->index = index++;
  }
  p->freeHead = first;
  p->freeTail = first + uint32_t(stride) * uint32_t(count - 1);
}

// Moves the head of the free list to the tail of the used list, which therefore stays in order of
// allocation.
GuestAddress fmGslContPoolAlloc(GuestAddress pool) {
  auto* p = qz_guest_ptr<FmPool>(pool);
  const GuestAddress a = p->freeHead;
  if (!a) return 0;
  auto* item = qz_guest_ptr<FmPoolItem>(a);
  p->freeHead = item->next;
  if (p->freeHead) qz_guest_ptr<FmPoolItem>(p->freeHead)->prev = 0;
  else p->freeTail = 0;
  item->prev = p->usedTail;
  item->next = 0;
  if (p->usedTail) qz_guest_ptr<FmPoolItem>(p->usedTail)->next = a;
  else p->usedHead = a;
  p->usedTail = a;
  return a;
}

// Returns an item to the tail of the free list, so it is reused after those already waiting. It
// must be on the used list, since a missing neighbour makes this rewrite the used head or tail.
void fmGslContPoolUnlink(GuestAddress a, GuestAddress pool) {
  auto* p = qz_guest_ptr<FmPool>(pool);
  auto* item = qz_guest_ptr<FmPoolItem>(a);
  if (item->prev) qz_guest_ptr<FmPoolItem>(item->prev)->next = item->next;
  else p->usedHead = item->next;
  if (item->next) qz_guest_ptr<FmPoolItem>(item->next)->prev = item->prev;
  else p->usedTail = item->prev;
  item->prev = p->freeTail;
  item->next = 0;
  if (p->freeTail) qz_guest_ptr<FmPoolItem>(p->freeTail)->next = a;
  p->freeTail = a;
  if (!p->freeHead) p->freeHead = a;
}

void fmGslContScaleColors(FmColour* out, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                          const FmColour* in, int32_t n) {
  // Factors have 16 fraction bits: 128 times 0x8000 gives 64. The 64-bit product is capped before
  // the shift, so 200 times 0x20000 gives 255.
  auto scale = [](int32_t c, int32_t f) { return int32_t(std::min<int64_t>(int64_t(c) * f, 0xFF0000) >> 16); };
  for (int32_t k = 0; k < n; ++k) {
    out[k].r = scale(in[k].r, red);
    out[k].g = scale(in[k].g, green);
    out[k].b = scale(in[k].b, blue);
    // Alpha is set outright, not scaled, and the input's alpha is ignored.
    out[k].a = alpha;
  }
}

// The i indices pick the corners and the k indices their colours, so few colours can serve many
// corners.
void fmGslContDrawGouraudQuad(const FmPoint* points, const FmColour* colours, int32_t i0, int32_t i1, int32_t i2,
                              int32_t i3, int32_t k0, int32_t k1, int32_t k2, int32_t k3) {
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return;  // no camera, no depth to draw at
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  const float recip = qzpc_ee_div(1.0f, near_clip);
  const int32_t pi[4] = {i0, i1, i2, i3}, ki[4] = {k0, k1, k2, k3};
  // The vertices lie in one fixed guest buffer that each call overwrites, so they hold only until
  // the next quad.
  auto* v = qz_guest_ptr<SgIm2DVertex>(kFmQuadVertices);
  for (int n = 0; n < 4; ++n) {
    v[n] = {};
    // x drops 4 bits but y only 3, which doubles y: 160 becomes 10 across and 20 down.
    v[n].x = float(points[pi[n]].x >> 4);
    v[n].y = float(points[pi[n]].y >> 3);
    v[n].z = kwln::near_screen_z();
    v[n].recipZ = recip;
    v[n].r = float(colours[ki[n]].r);
    v[n].g = float(colours[ki[n]].g);
    v[n].b = float(colours[ki[n]].b);
    v[n].a = float(colours[ki[n]].a);
  }
  kwln::set_render_states({{1, 0}, {7, 2}, {12, 1}, {10, 3}, {11, 6}});
  SgpGsRenderStateSet(2, 0x44);
  SgpGsRenderStateSet(3, 0x717FB);
  kwln::im2d_render_primitive(5, v, 4);
}

// Draws a bar as three side-by-side bands, choosing each corner's colour from the given one and a
// copy with zero alpha. The x positions 0 to 1600 with inset 160 split at 160 and 1440.
void FUN_003b4d10(const int32_t* rect, const int32_t* colour, int32_t, int32_t inset) {
  const FmColour c[2] = {{colour[0], colour[1], colour[2], 0}, {colour[0], colour[1], colour[2], colour[3]}};
  const int32_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  const int32_t bands[3][2] = {{x0, x0 + inset}, {x0 + inset, x1 - inset}, {x1 - inset, x1}};
  const auto* order = qz_guest_ptr<uint8_t>(kFmBarPointOrder);
  for (int b = 0; b < 3; ++b) {
    const FmPoint p[4] = {{bands[b][0], y0}, {bands[b][1], y0}, {bands[b][1], y1}, {bands[b][0], y1}};
    // Each choice byte indexes the two-entry colour array, so it must be 0 or 1; the order bytes
    // must be 0 to 3.
    const auto* choice = qz_guest_ptr<uint8_t>(kFmBarChoice[b]);
    fmGslContDrawGouraudQuad(p, c, order[0], order[1], order[2], order[3], choice[0], choice[1], choice[2],
                             choice[3]);
  }
}

// Drawing hooks the game keeps empty.
void FUN_003b4e90() {}
void FUN_003b4ea0() {}
void FUN_003b4eb0() {}
void FUN_003b4ec0() {}
void FUN_003b4ed0() {}
// The string follows the C++ signature, void with two pointers and two integers, and must change
// along with it.
QZ_NATIVE(0x3B4D10, FUN_003b4d10, "vppii");
QZ_NATIVE(0x3B4E90, FUN_003b4e90, "v");
QZ_NATIVE(0x3B4EA0, FUN_003b4ea0, "v");
QZ_NATIVE(0x3B4EB0, FUN_003b4eb0, "v");
QZ_NATIVE(0x3B4EC0, FUN_003b4ec0, "v");
QZ_NATIVE(0x3B4ED0, FUN_003b4ed0, "v");
