// The guest library's array sort: a quicksort with three-way partitioning, so that runs of equal
// elements drop out of the recursion.
#include "platform/guestlib/qsort.h"

#include <algorithm>
#include <cstddef>

#include "platform/runtime/bindings.h"

namespace {

using Compare = int32_t (*)(const void*, const void*);

void swap_bytes(uint8_t* a, uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) std::swap(a[i], b[i]);
}

uint8_t* median3(uint8_t* a, uint8_t* b, uint8_t* c, Compare cmp) {
  if (cmp(a, b) < 0) return cmp(b, c) < 0 ? b : (cmp(a, c) < 0 ? c : a);
  return cmp(b, c) > 0 ? b : (cmp(a, c) < 0 ? a : c);
}

void sort(uint8_t* a, size_t n, size_t es, Compare cmp) {
  for (;;) {
    if (n < 7) {
      for (uint8_t* pm = a + es; pm < a + n * es; pm += es)
        for (uint8_t* pl = pm; pl > a && cmp(pl - es, pl) > 0; pl -= es) swap_bytes(pl, pl - es, es);
      return;
    }
    uint8_t* pm = a + (n / 2) * es;
    if (n > 7) {
      uint8_t* pl = a;
      uint8_t* pn = a + (n - 1) * es;
      if (n > 40) {
        const size_t d = (n / 8) * es;
        pl = median3(pl, pl + d, pl + 2 * d, cmp);
        pm = median3(pm - d, pm, pm + d, cmp);
        pn = median3(pn - 2 * d, pn - d, pn, cmp);
      }
      pm = median3(pl, pm, pn, cmp);
    }
    // The pivot goes to the front; equal elements gather at both ends while partitioning.
    swap_bytes(a, pm, es);
    uint8_t *pa = a + es, *pb = pa;
    uint8_t *pc = a + (n - 1) * es, *pd = pc;
    for (;;) {
      int32_t r;
      while (pb <= pc && (r = cmp(pb, a)) <= 0) {
        if (r == 0) {
          swap_bytes(pa, pb, es);
          pa += es;
        }
        pb += es;
      }
      while (pb <= pc && (r = cmp(pc, a)) >= 0) {
        if (r == 0) {
          swap_bytes(pc, pd, es);
          pd -= es;
        }
        pc -= es;
      }
      if (pb > pc) break;
      swap_bytes(pb, pc, es);
      pb += es;
      pc -= es;
    }
    // Bring the equal elements to the middle.
    uint8_t* end = a + n * es;
    size_t r = std::min<size_t>(pa - a, pb - pa);
    swap_bytes(a, pb - r, r);
    r = std::min<size_t>(pd - pc, end - pd - es);
    swap_bytes(pb, end - r, r);
    if ((r = pb - pa) > es) sort(a, r / es, es, cmp);
    if ((r = pd - pc) <= es) return;
    // The upper part without recursion.
    a = end - r;
    n = r / es;
  }
}

}  // namespace

void func_005225f8(void* base, int32_t count, uint32_t size, int32_t (*compare)(const void*, const void*)) {
  if (!base || count < 2 || size == 0 || !compare) return;
  sort(static_cast<uint8_t*>(base), static_cast<size_t>(count), size, compare);
}
QZ_NATIVE(0x5225F8, func_005225f8, "vpiif");
