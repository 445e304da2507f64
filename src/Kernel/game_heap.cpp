// The game heap and the engine memory functions.
#include "Kernel/game_heap.h"

#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "Kernel/task.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"

namespace {

// DI with the matching EI: only the outermost mark clears the interrupt-mask flag again.
using Masked = QzpcInterruptMask;

HMallocBlockEntry* heap_table() { return qz_guest_ptr<HMallocBlockEntry>(kwln::word(kwln::kHeapArenaBase)); }

uint32_t sSgAllocationCount = 0;
uint32_t sSgReallocCount = 0;
uint32_t sSgCallocCount = 0;
GuestAddress sSgMemoryFunctions[4] = {};

// Engine block header, 16 bytes before the body P.
constexpr uint32_t kRawHeader = 16;
constexpr uint32_t kEngineOverhead = 20;  // header words plus room for the back-pointer

void print_line(const char* text) { qzpf_printf("%s", 0, text); }

// Fuzz builds fence the arena's free bytes; the range fenced last is opened again on a new start.
GuestAddress sFencedBase = 0, sFencedEnd = 0;

}  // namespace

// ---- The game heap ----

void H_Malloc_Init(void* arena, uint32_t size) {
  const GuestAddress base = qz_h2g(arena);
  kwln::set_word(kwln::kHeapArenaBase, base);
  kwln::set_word(kwln::kHeapArenaEnd, base + size);
  kwln::set_word(kwln::kHeapEntryCount, kHMallocEntryCount);
  std::memset(qz_g2h(base), 0, kHMallocEntryCount * sizeof(HMallocBlockEntry));
  kwln::set_word(kwln::kHeapWord0, 0);
  if (sFencedEnd > sFencedBase) qz_fence_unpoison(qz_g2h(sFencedBase), sFencedEnd - sFencedBase);
  sFencedBase = base + kHMallocEntryCount * sizeof(HMallocBlockEntry);
  sFencedEnd = base + size;
  if (sFencedEnd > sFencedBase) qz_fence_poison(qz_g2h(sFencedBase), sFencedEnd - sFencedBase);
}

void* H_Malloc(uint32_t size) {
  // A request that does not fit in 32 bits once rounded up would wrap to a tiny block.
  if (size > 0xFFFFFFF0u) {
    print_line("malloc error\n");
    Q_Assert("h_malloc", 213);
    return nullptr;
  }
  const uint32_t length = (size + 15) & ~15u;
  const uint64_t end = kwln::word(kwln::kHeapArenaEnd);
  const uint32_t count = kwln::word(kwln::kHeapEntryCount);
  HMallocBlockEntry* table = heap_table();
  uint64_t y = 0;
  bool exhausted = false;
  {
    Masked masked;
    y = uint64_t(kwln::word(kwln::kHeapArenaBase)) + 8ull * count;
    // First fit by address: restart the scan after every jump past a block in the way.
    for (uint32_t i = 0; i < count;) {
      const uint64_t a = table[i].address;
      const uint64_t z = table[i].size;
      if (z != 0 && (y == a || (a < y && y < a + z) || (y < a && a < y + length))) {
        y = a + z;
        if (y + length >= end) {
          kwlnTaskPrintTrees();
          print_line("malloc error\n");
          Q_Assert("h_malloc", 227);
          exhausted = true;
          break;
        }
        i = 0;
        continue;
      }
      ++i;
    }
    if (!exhausted && y + length < end) {
      uint32_t slot = 0;
      while (slot < count && table[slot].size != 0) ++slot;
      if (slot == count) {
        print_line("malloc error\n");
        Q_Assert("h_malloc", 157);
        return nullptr;
      }
      table[slot].address = GuestAddress(y);
      table[slot].size = length;
    }
  }
  // A block must end before the arena's end address; nothing beyond it is handed out.
  if (y + length >= end) {
    print_line("malloc error\n");
    Q_Assert("h_malloc", 213);
    return nullptr;
  }
  void* block = qz_g2h(GuestAddress(y));
  qz_fence_unpoison(block, length);
  if (qzpc_heap_zero_on()) std::memset(block, 0, length);
  qz_fence_poison(static_cast<uint8_t*>(block) + size, length - size);  // fuzz builds: the rounding
  return block;
}

void H_Free(void* pointer) {
  if (!pointer) return;
  const GuestAddress g = qz_h2g(pointer);
  if (g < kwln::word(kwln::kHeapArenaBase) || g > kwln::word(kwln::kHeapArenaEnd)) {
    using Free = void(void*);
    qz_fn_call_target<Free>(qz_guest_read32(kSgFreeWord), qz_fn_sig_parse("vp"))(pointer);
    return;
  }
  Masked masked;
  HMallocBlockEntry* table = heap_table();
  const uint32_t count = kwln::word(kwln::kHeapEntryCount);
  // Only used entries: a zero-length entry at the same address is already free, and clearing it
  // in place of the real block would leak that block.
  for (uint32_t i = 0; i < count; ++i) {
    if (table[i].address == g && table[i].size != 0) {
      qz_fence_poison(pointer, table[i].size);  // fuzz builds: a freed block is fenced
      table[i].address = 0;
      table[i].size = 0;
      return;
    }
  }
}

void* H_Calloc(uint32_t count, uint32_t size) {
  const uint64_t total = uint64_t(count) * size;
  if (total > 0xFFFFFFFFull) {  // the 32-bit product would wrap to a smaller block
    print_line("malloc error\n");
    Q_Assert("h_malloc", 213);
    return nullptr;
  }
  void* block = H_Malloc(uint32_t(total));
  if (block) std::memset(block, 0, total);
  return block;
}

// ---- The engine memory functions ----

namespace {

void raw_failure(uint32_t raw_size) {
  for (int i = 0; i < 4; ++i) print_line("**** **** **** **** **** ****\n");
  qzpf_printf("**** malloc ERROR %X[%X] ***\n", 0, raw_size, qz_guest_read32(kSgByteTotal));
  for (int i = 0; i < 4; ++i) print_line("**** **** **** **** **** ****\n");
  // Event flag 5146 only silences the assertion hook, which does nothing in this program.
  Q_Assert("h_chkmem", 671);
}

// The raw layer over a size that may not fit the allocator's 32-bit request.
void* allocate_raw(uint64_t raw_size) {
  const uint32_t r = uint32_t(raw_size);
  if (raw_size == 172) print_line("hit\n");
  void* raw = nullptr;
  // A size beyond the allocator's 32-bit request fails without touching the total.
  if (raw_size + kRawHeader <= 0xFFFFFFFFull) {
    qz_guest_write32(kSgByteTotal, qz_guest_read32(kSgByteTotal) + r);
    Masked masked;
    raw = func_00520728(uint32_t(raw_size + kRawHeader));
  }
  if (raw && qz_h2g(raw) == 0x14CCBC8) print_line("CHECK !!\n");
  if (!raw) {
    raw_failure(r);
    return nullptr;
  }
  const GuestAddress g = qz_h2g(raw);
  qz_guest_write32(g, r);
  qz_guest_write32(g + 8, ++sSgAllocationCount);
  qz_guest_write32(g + 12, 0);
  return qz_g2h(g + kRawHeader);
}

void free_raw(GuestAddress body) {
  const GuestAddress raw = body - kRawHeader;
  const uint32_t r = qz_fence_read32(qz_g2h(raw));
  qz_fence_unpoison(qz_g2h(raw), uint64_t{r} + kRawHeader);  // the library's own block again
  qz_guest_write32(kSgByteTotal, qz_guest_read32(kSgByteTotal) - r);
  if (qz_guest_read32(raw + 12) != 0) std::memset(qz_g2h(raw), 0, r);
  func_00520748(qz_g2h(raw));
}

}  // namespace

void* H_ChkMem_SgAllocateRaw(uint32_t rawSize) { return allocate_raw(rawSize); }

void H_ChkMem_SgFreeRaw(void* body) {
  if (!body) return;
  Masked masked;
  free_raw(qz_h2g(body));
}

void* H_ChkMem_SgMalloc(uint32_t size, uint32_t) {
  const GuestAddress task = kwln::word(kwln::kCurrentTask);
  if (task && (size == 10200 || size == 8160) &&
      std::strncmp(qz_guest_ptr<const char>(task), "H_CutInDraw", 24) == 0)
    print_line("hit\n");
  Masked masked;
  void* body = allocate_raw(uint64_t(size) + kEngineOverhead);
  if (!body) return nullptr;
  const GuestAddress p = qz_h2g(body);
  qz_guest_write32(p - kRawHeader + 4, 16);
  // The user block: the first 16-byte boundary past P + 4, with P stored just before it.
  const GuestAddress u = (p + 4 + 16) & ~15u;
  qz_guest_write32(u - 4, p);
  // Fuzz builds fence the header, the back-pointer and the slack after the user block.
  qz_fence_poison(qz_g2h(p - kRawHeader), u - (p - kRawHeader));
  qz_fence_poison(qz_g2h(u + size), p + size + kEngineOverhead - (u + size));
  return qz_g2h(u);
}

void H_ChkMem_SgFree(void* pointer) {
  if (!pointer) return;
  Masked masked;
  const GuestAddress p = qz_fence_read32(qz_g2h(qz_h2g(pointer) - 4));
  if (p) free_raw(p);
}

uint32_t H_ChkMem_SgBlockBytes(const void* pointer) {
  GuestAddress u = 0, start = 0, end = 0;
  if (!pointer || !qz_h2g_in_guest(pointer, &u) || (u & 15u) || qzpc_heap_guest_span(&start, &end) != 0) return 0;
  if (u < start + kRawHeader + 8 || u > end) return 0;
  // The back-pointer P lies 4..20 bytes before the block, inside the heap, with the marker 16 in
  // its header and a raw size that holds the block.
  const GuestAddress p = qz_fence_read32(qz_g2h(u - 4));
  if (p < start + kRawHeader || p + 4 >= u || u - p > 20) return 0;
  const GuestAddress raw = p - kRawHeader;
  if (qz_fence_read32(qz_g2h(raw + 4)) != 16) return 0;
  const uint32_t r = qz_fence_read32(qz_g2h(raw));
  if (r < kEngineOverhead || uint64_t{p} + r > end) return 0;
  return r - kEngineOverhead;
}

void* H_ChkMem_SgRealloc(void* pointer, uint32_t size, uint32_t hint) {
  Masked masked;
  if (!pointer) return H_ChkMem_SgMalloc(size, hint);
  void* fresh = H_ChkMem_SgMalloc(size, hint);
  // Without a new block the old one stays as it is, as with the library's realloc.
  if (!fresh) return nullptr;
  const GuestAddress p = qz_fence_read32(qz_g2h(qz_h2g(pointer) - 4));
  const uint32_t old_size = qz_fence_read32(qz_g2h(p - kRawHeader)) - kEngineOverhead;
  std::memcpy(fresh, pointer, size < old_size ? size : old_size);
  H_ChkMem_SgFree(pointer);
  ++sSgReallocCount;
  return fresh;
}

void* H_ChkMem_SgCalloc(uint32_t count, uint32_t size, uint32_t hint) {
  Masked masked;
  const uint64_t total = uint64_t(count) * size;
  // A product beyond 32 bits would wrap to a smaller block; it fails like an exhausted arena.
  void* block = total > 0xFFFFFFFFull ? allocate_raw(total + kEngineOverhead)
                                      : H_ChkMem_SgMalloc(uint32_t(total), hint);
  if (!block) return nullptr;
  std::memset(block, 0, total);
  ++sSgCallocCount;
  return block;
}

const GuestAddress* H_ChkMem_GetSgMemoryFunctions() {
  sSgMemoryFunctions[0] = qz_fn_h2g_sig(reinterpret_cast<const void*>(&H_ChkMem_SgMalloc), "pii");
  sSgMemoryFunctions[1] = qz_fn_h2g_sig(reinterpret_cast<const void*>(&H_ChkMem_SgFree), "vp");
  sSgMemoryFunctions[2] = qz_fn_h2g_sig(reinterpret_cast<const void*>(&H_ChkMem_SgRealloc), "ppii");
  sSgMemoryFunctions[3] = qz_fn_h2g_sig(reinterpret_cast<const void*>(&H_ChkMem_SgCalloc), "piii");
  return sSgMemoryFunctions;
}

void H_ChkMem_InstallSgMemoryFunctions() {
  const GuestAddress* table = H_ChkMem_GetSgMemoryFunctions();
  qz_guest_write32(kSgMallocWord, table[0]);
  qz_guest_write32(kSgFreeWord, table[1]);
  qz_guest_write32(kSgReallocWord, table[2]);
  qz_guest_write32(kSgCallocWord, table[3]);
}

uint32_t H_ChkMem_AllocationCount() { return sSgAllocationCount; }
uint32_t H_ChkMem_ReallocCount() { return sSgReallocCount; }
uint32_t H_ChkMem_CallocCount() { return sSgCallocCount; }

QZ_HOSTFN(H_ChkMem_SgMalloc, "pii");
QZ_HOSTFN(H_ChkMem_SgFree, "vp");
QZ_HOSTFN(H_ChkMem_SgRealloc, "ppii");
QZ_HOSTFN(H_ChkMem_SgCalloc, "piii");
