// The resource heap.
#include "sg/sg_resheap.h"

#include <cstring>

#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"

namespace {

using Header = SgResHeapBlockHeader;
// A block is a header with its payload directly behind it. Block sizes count the payload alone, so
// merging two blocks also gains one header.
constexpr uint32_t kHeader = sizeof(Header);

Header* hdr(GuestAddress a) { return a ? qz_guest_ptr<Header>(a) : nullptr; }
GuestAddress addr(const void* p) { return qz_h2g(p); }
Header* of_payload(void* payload) { return qz_guest_ptr<Header>(qz_h2g(payload) - kHeader); }
GuestAddress payload_of(GuestAddress h) { return h + kHeader; }
// Null counts as not free, so callers can test a missing neighbour at either end of the list
// without a special case.
bool is_free(const Header* h) { return h && !(h->used & 1); }

// Rounds up to 32; false when the size cannot be rounded within 32 bits.
bool round32(uint64_t size, uint32_t* out) {
  // Worked in 64 bits so that the addition cannot wrap: 33 gives 64, while 0xFFFFFFE1 gives
  // 0x100000000 and is refused.
  const uint64_t r = (size + 31) & ~uint64_t{31};
  if (r > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(r);
  return true;
}

SgResHeap* heap_of(const Header* h) { return qz_guest_ptr<SgResHeap>(h->heap); }

// The first free block at or after `from` (by next), 0 when none.
GuestAddress first_free_from(GuestAddress from) {
  for (GuestAddress b = from; b; b = hdr(b)->next)
    if (is_free(hdr(b))) return b;
  return 0;
}

}  // namespace

int qzsg__sgResHeapInit(void* region, uint32_t size) {
  const uint64_t r = addr(region);
  // The heap record takes the first 8 bytes of the region and the first header starts at the next
  // multiple of 32. A region at 0x1004 of 0x200 bytes has first = 0x1020 and end = 0x1200.
  const uint64_t first = (r + 8 + 31) & ~uint64_t{31};
  const uint64_t end = (r + size) & ~uint64_t{31};
  if (end <= first + kHeader) return 0;
  const uint64_t block = end - first - kHeader;
  auto* heap = static_cast<SgResHeap*>(region);
  heap->first = static_cast<GuestAddress>(first);
  heap->freeHint = static_cast<GuestAddress>(first);
  Header* h = hdr(heap->first);
  // Zeroing leaves used, prev and next at 0: one free block with no neighbours.
  std::memset(h, 0, kHeader);
  h->heap = addr(region);
  h->size = static_cast<uint32_t>(block);
  return 1;
}

// Cuts b down to w bytes and turns the rest into a free block. The caller must ensure that w is
// not above b->size, as the subtraction is unsigned, and sets b->used itself.
void qzsg_rwcResSplitBlock(Header* b, uint32_t w) {
  // A surplus of 64 bytes or less stays in the block: 256 cut to 192 is left whole, 256 cut to 160
  // is split.
  if (b->size - w < 65) return;
  const GuestAddress ba = addr(b);
  const GuestAddress ra = payload_of(ba) + w;
  Header* r = hdr(ra);
  Header* after = hdr(b->next);
  std::memset(r, 0, kHeader);
  r->heap = b->heap;
  r->prev = ba;
  if (is_free(after)) {
    r->next = after->next;
    // The remainder's new header and the absorbed block's old one cancel out, so kHeader does not
    // appear here as it does in the other branch.
    r->size = b->size - w + after->size;
    // A hint that named the absorbed block moves to the remainder.
    SgResHeap* heap = heap_of(b);
    if (heap->freeHint == b->next) heap->freeHint = ra;
  } else {
    r->next = b->next;
    r->size = b->size - w - kHeader;
  }
  if (r->next) hdr(r->next)->prev = ra;
  b->next = ra;
  b->size = w;
}

void* qzsg__sgResHeapAlloc(void* heap_record, uint32_t size) {
  auto* heap = static_cast<SgResHeap*>(heap_record);
  if (!heap->freeHint) return nullptr;
  uint32_t w;
  if (!round32(size, &w)) return nullptr;
  // First fit, starting at the lowest free block, which the hint names. Blocks before it are in
  // use and need no visit.
  for (GuestAddress b = heap->freeHint; b; b = hdr(b)->next) {
    Header* h = hdr(b);
    if (!is_free(h) || h->size < w) continue;
    const GuestAddress old_next = h->next;
    qzsg_rwcResSplitBlock(h, w);
    h->used = 1;
    // A changed next shows that a split took place, and the remainder is then the lowest free
    // block. Otherwise the search goes on from the following block. If a later block was taken,
    // the hint still holds.
    if (heap->freeHint == b) heap->freeHint = h->next != old_next ? h->next : first_free_from(h->next);
    return qz_g2h(payload_of(b));
  }
  return nullptr;
}

void* qzsg__sgResHeapCalloc(void* heap, uint32_t count, uint32_t size) {
  const uint64_t n = uint64_t{count} * size;
  // A product beyond 32 bits cannot be had.
  if (n > 0xFFFFFFFFull) return nullptr;
  void* p = qzsg__sgResHeapAlloc(heap, static_cast<uint32_t>(n));
  if (p) func_00521408(p, 0, static_cast<uint32_t>(n));
  return p;
}

void qzsg__sgResHeapFree(void* payload) {
  // The header is found by stepping back from the payload, and the heap through the header, so the
  // pointer must be one this heap handed out.
  Header* h = of_payload(payload);
  SgResHeap* heap = heap_of(h);
  h->used = 0;
  GuestAddress cur = addr(h);
  Header* prev = hdr(h->prev);
  // Merging backwards first makes cur the surviving header, so the forward merge below can join
  // three blocks into one. Two free blocks are thus not left side by side.
  if (is_free(prev)) {
    prev->size += h->size + kHeader;
    prev->next = h->next;
    if (h->next) hdr(h->next)->prev = h->prev;
    if (heap->freeHint == cur) heap->freeHint = h->prev;
    cur = h->prev;
  }
  Header* c = hdr(cur);
  Header* next = hdr(c->next);
  if (is_free(next)) {
    const GuestAddress na = c->next;
    c->size += next->size + kHeader;
    c->next = next->next;
    if (next->next) hdr(next->next)->prev = cur;
    if (heap->freeHint == na) heap->freeHint = cur;
  }
  // Keeps the hint on the lowest free address; 0 means that there was no free block.
  if (!heap->freeHint || heap->freeHint > cur) heap->freeHint = cur;
}

void* qzsg__sgResHeapRealloc(void* payload, uint32_t size) {
  Header* h = of_payload(payload);
  SgResHeap* heap = heap_of(h);
  const uint32_t b = h->size;
  uint32_t w;
  if (!round32(size, &w)) return nullptr;
  if (w > b) {
    Header* next = hdr(h->next);
    // What the next block can yield if absorbed, its header included, or 0 when it is in use or
    // missing.
    const uint64_t f = is_free(next) ? uint64_t{next->size} + kHeader : 0;
    const uint64_t d = w - b;
    if (f < d) {
      void* fresh = qzsg__sgResHeapAlloc(heap, w);
      if (!fresh) return nullptr;
      // Copies the old size b, which is smaller than the new block. The old block is freed after
      // the copy, and if the allocation failed it is still intact.
      std::memcpy(fresh, payload, b);
      qzsg__sgResHeapFree(payload);
      return fresh;
    }
    const GuestAddress ha = addr(h);
    const GuestAddress na = h->next;
    // Splits the neighbour if more than 64 bytes would be left over. Growing 64 to 128 takes d =
    // 64; with f = 160 the remaining 96 bytes become a free block, header included.
    if (d + 64 < f) {
      const GuestAddress ra = payload_of(ha) + w;
      const GuestAddress after = next->next;
      Header* r = hdr(ra);
      // The new header may overlap the old one: everything needed was read above.
      r->size = static_cast<uint32_t>(f - d - kHeader);
      r->next = after;
      r->prev = ha;
      r->heap = h->heap;
      r->used = 0;
      if (after) hdr(after)->prev = ra;
      if (heap->freeHint == na) heap->freeHint = ra;
      h->next = ra;
      h->size = w;
    } else {
      const GuestAddress after = next->next;
      h->next = after;
      if (after) hdr(after)->prev = ha;
      if (heap->freeHint == na) heap->freeHint = first_free_from(after);
      // The whole neighbour is absorbed, so the size may end up above w.
      h->size = static_cast<uint32_t>(b + f);
    }
    return payload;
  }
  // This is the same limit as in qzsg_rwcResSplitBlock, so the split is certain to happen and
  // h->next is the new free block.
  if (uint64_t{w} + 64 < b) {
    qzsg_rwcResSplitBlock(h, w);
    const GuestAddress rem = h->next;
    // The split moves the hint just when it named an absorbed block, so a remainder lower than the
    // hint has to be recorded here.
    if (!heap->freeHint || heap->freeHint > rem) heap->freeHint = rem;
  }
  return payload;
}

int qzsg__sgResHeapGetStats(void* heap_record, uint32_t* usedTotal, uint32_t* freeTotal, uint32_t* largestUsed,
                            uint32_t* largestFree, uint32_t* smallestUsed, uint32_t* smallestFree) {
  // Totals leave out the headers. With no block of a kind, its largest size stays 0 and its
  // smallest 0xFFFFFFFF.
  uint32_t ut = 0, ft = 0, lu = 0, lf = 0, su = 0xFFFFFFFF, sf = 0xFFFFFFFF;
  for (GuestAddress b = static_cast<SgResHeap*>(heap_record)->first; b; b = hdr(b)->next) {
    const Header* h = hdr(b);
    if (h->used & 1) {
      ut += h->size;
      if (h->size > lu) lu = h->size;
      if (h->size < su) su = h->size;
    } else {
      ft += h->size;
      if (h->size > lf) lf = h->size;
      if (h->size < sf) sf = h->size;
    }
  }
  *usedTotal = ut;
  *freeTotal = ft;
  *largestUsed = lu;
  *largestFree = lf;
  *smallestUsed = su;
  *smallestFree = sf;
  return 1;
}

// Nothing to release: the heap record and its blocks all lie inside the region given to
// qzsg__sgResHeapInit.
int qzsg__sgResHeapClose(void*) { return 1; }
