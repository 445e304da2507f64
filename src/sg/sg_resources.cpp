// The resources arena.
#include "sg/sg_resources.h"

#include <initializer_list>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_resheap.h"

namespace {

// The 24 bytes placed in front of each entry's data. A request for 100 bytes therefore asks the
// heap for 124, which its 32-byte granularity rounds up to 128.
constexpr uint32_t kEntryHeader = sizeof(SgResEntry);
constexpr int32_t kNoRoom = 12;

GuestAddress g(const void* p) { return qz_h2g(p); }
SgResEntry* entry_at(GuestAddress a) { return qz_guest_ptr<SgResEntry>(a); }
GuestAddress head_a(SgResourcesArena* r) { return g(r) + offsetof(SgResourcesArena, listA); }
GuestAddress head_b(SgResourcesArena* r) { return g(r) + offsetof(SgResourcesArena, listB); }

// Unlinks and frees one entry (notify, clear the owner's word, give back its block).
void free_entry(SgResourcesArena* arena, SgResEntry* e) {
  // The order matters. The notify function gets an entry that is already off its list, but whose
  // fields, block and owner's word are still intact. The size has to be read before the block goes
  // back to the heap.
  sg_link_remove(g(e));
  if (e->destroyNotify) qz_fn_call_target<void(void*)>(e->destroyNotify, qz_fn_sig_parse("vp"))(e);
  if (e->ownerRef) qz_guest_write32(e->ownerRef, 0);
  arena->bytesInUse -= e->size;
  qzsg__sgResHeapFree(e);
}

// Lays a heap over the arena's region; false when the region holds no block.
bool lay_heap(SgResourcesArena* arena) { return qzsg__sgResHeapInit(qz_g2h(arena->memory), arena->arenaSize) != 0; }

}  // namespace

SgResourcesArena* sg_resources_arena() {
  // The record lies inside the engine globals at the offset qzsg__sgResourcesOpen stored, so that
  // word must be written before anything here is called.
  return qz_guest_ptr<SgResourcesArena>(kSgEngineGlobals + qz_guest_read32(kSgResourcesOffsetWord));
}

int rwcResInit(SgResourcesArena* arena, uint32_t size) {
  GuestAddress region = 0;
  if (size) {
    region = sg_malloc_guest(size, 0x4040B);
    if (!region) {
      sg_error(0, kSgErrNoMemory);
      return 0;
    }
  }
  // No field is touched until the region has been obtained, so running out of memory leaves the
  // record as it was. A size of 0 is a success: the lists are set up, but there is no region.
  arena->arenaSize = size;
  arena->bytesInUse = 0;
  arena->bytesEvictedThisFrame = 0;
  arena->memory = region;
  // A region too small for one block is an arena without a region.
  if (region && !lay_heap(arena)) {
    sg_free_guest(region);
    arena->memory = 0;
    arena->arenaSize = 0;
  }
  sg_link_init(head_a(arena));
  sg_link_init(head_b(arena));
  arena->previousFrameList = head_b(arena);
  arena->currentFrameList = head_a(arena);
  return 1;
}

int qzsg_ResourcesInit(SgResourcesArena* arena, uint32_t size) { return rwcResInit(arena, size); }

void* qzsg__sgResourcesOpen(void* instance, int32_t offset, int32_t) {
  // rwcResInit is handed the record found through this word, so the offset is stored first. The
  // open count rises only after success.
  qz_guest_write32(kSgResourcesOffsetWord, static_cast<uint32_t>(offset));
  if (!rwcResInit(sg_resources_arena(), qz_guest_read32(kSgArenaSizeWord))) return nullptr;
  qz_guest_write32(kSgResourcesOpenCount, qz_guest_read32(kSgResourcesOpenCount) + 1);
  return instance;
}

void* qzsg__sgResourcesClose(void* instance, int32_t, int32_t) {
  SgResourcesArena* arena = sg_resources_arena();
  // Entries live inside the region, so they are notified and unlinked before the region is freed.
  qzsg_SgResourcesEmptyArena();
  sg_free_guest(arena->memory);
  arena->memory = 0;
  qz_guest_write32(kSgResourcesOpenCount, qz_guest_read32(kSgResourcesOpenCount) - 1);
  return instance;
}

// Takes a block from the heap, evicting one entry after each failed try until the request fits or
// both lists are empty. A request larger than the whole region thus drops all entries before it
// fails. On failure the owner's word is set to 0.
SgResEntry* qzsg_SgResourcesAllocateResEntry(void* owner, GuestAddress* ownerRef, uint32_t size,
                                             GuestAddress destroyNotify) {
  SgResourcesArena* arena = sg_resources_arena();
  auto fail = [&]() -> SgResEntry* {
    sg_error(kSgCorePlugin, kNoRoom);
    if (ownerRef) *ownerRef = 0;
    return nullptr;
  };
  // The sum is made in 64 bits because a size near 0xFFFFFFFF plus the 24-byte header would wrap
  // to a small number and seem to fit.
  const uint64_t want = uint64_t{size} + kEntryHeader;
  // A size that cannot be rounded within 32 bits can never be had: nothing is evicted for it.
  if (want + 31 > 0xFFFFFFFFull || !arena->memory) return fail();
  void* block;
  while (!(block = qzsg__sgResHeapAlloc(qz_g2h(arena->memory), static_cast<uint32_t>(want)))) {
    // New and reused entries go in at the head, so the tail is the one longest unused. The
    // previous frame's list is drained before an entry of the current one is given up.
    if (!sg_link_empty(arena->previousFrameList)) {
      free_entry(arena, entry_at(sg_link_prev(arena->previousFrameList)));
    } else if (!sg_link_empty(arena->currentFrameList)) {
      SgResEntry* last = entry_at(sg_link_prev(arena->currentFrameList));
      // Evicted current entries are counted here because they leave the list that
      // qzsg_SgResourcesGetArenaUsage adds up. The size is read before free_entry releases the
      // block.
      arena->bytesEvictedThisFrame += last->size;
      free_entry(arena, last);
    } else {
      return fail();
    }
  }
  auto* e = static_cast<SgResEntry*>(block);
  rwcLinkInsertHead(arena->currentFrameList, g(e));
  e->size = size;
  e->owner = owner ? g(owner) : 0;
  e->ownerRef = ownerRef ? g(ownerRef) : 0;
  e->destroyNotify = destroyNotify;
  // Counts the caller's bytes without the 24-byte header, matching what free_entry subtracts.
  arena->bytesInUse += size;
  if (ownerRef) *ownerRef = g(e);
  return e;
}

SgResEntry* qzsg_SgResourcesUseResEntry(SgResEntry* entry) {
  // The entry must be on one of the two lists. Moving it to the head of the current list makes it
  // the last of those present to be evicted.
  sg_link_remove(g(entry));
  rwcLinkInsertHead(sg_resources_arena()->currentFrameList, g(entry));
  return entry;
}

int qzsg_SgResourcesFreeResEntry(SgResEntry* entry) {
  free_entry(sg_resources_arena(), entry);
  return 1;
}

void qzsg__sgResourcesPurge() {
  SgResourcesArena* arena = sg_resources_arena();
  const GuestAddress previous = arena->previousFrameList, current = arena->currentFrameList;
  // Older entries are taken from the head and added at the current list's tail, which keeps the
  // order of use: current A, B and previous C, D become A, B, C, D. The emptied head then serves
  // as the new current list.
  while (!sg_link_empty(previous)) {
    const GuestAddress e = sg_link_next(previous);
    sg_link_remove(e);
    sg_link_insert_tail(current, e);
  }
  arena->previousFrameList = current;
  arena->currentFrameList = previous;
  arena->bytesEvictedThisFrame = 0;
}

int qzsg_SgResourcesEmptyArena() {
  SgResourcesArena* arena = sg_resources_arena();
  // Goes by the two fixed heads, whichever role each one has now. free_entry unlinks the entry, so
  // the first one is fetched again on each turn.
  for (GuestAddress head : {head_a(arena), head_b(arena)})
    while (!sg_link_empty(head)) free_entry(arena, entry_at(sg_link_next(head)));
  sg_link_init(head_a(arena));
  sg_link_init(head_b(arena));
  arena->bytesEvictedThisFrame = 0;
  return 1;
}

int qzsg_SgResourcesSetArenaSize(uint32_t size) {
  // Before the first open only the size word is set, and qzsg__sgResourcesOpen reads it later.
  // Once open, the region is replaced at once and all entries are lost.
  if (qz_guest_read32(kSgResourcesOpenCount) == 0) {
    qz_guest_write32(kSgArenaSizeWord, size);
    return 1;
  }
  SgResourcesArena* arena = sg_resources_arena();
  qzsg_SgResourcesEmptyArena();
  sg_free_guest(arena->memory);
  // Cleared before the new region is requested, so a failure leaves an arena without a region,
  // where allocation fails at once.
  arena->arenaSize = 0;
  arena->memory = 0;
  const GuestAddress region = sg_malloc_guest(size, 0x3040B);
  if (!region) {
    sg_error(0, kSgErrNoMemory);
    return 0;
  }
  arena->arenaSize = size;
  arena->memory = region;
  if (!lay_heap(arena)) {
    sg_free_guest(region);
    arena->memory = 0;
    arena->arenaSize = 0;
    sg_error(kSgCorePlugin, kNoRoom);
    return 0;
  }
  return 1;
}

uint32_t qzsg_SgResourcesGetArenaSize() { return sg_resources_arena()->arenaSize; }

uint32_t qzsg_SgResourcesGetArenaUsage() {
  SgResourcesArena* arena = sg_resources_arena();
  // Sums what the current frame has needed, including what was evicted from it: live entries of
  // 100 and 200 bytes plus 300 evicted give 600. Entries still on the previous list are left out.
  uint32_t n = arena->bytesEvictedThisFrame;
  for (GuestAddress e = sg_link_next(arena->currentFrameList); e != arena->currentFrameList; e = sg_link_next(e))
    n += entry_at(e)->size;
  return n;
}
