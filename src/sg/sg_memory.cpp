// The engine's memory module: the memory-function set with its defaults, the calls through it,
// and the engine-wide list of free lists that opens and closes with it.
#include "sg/sg_memory.h"

#include "platform/guestlib/heap.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Routes engine allocations through function words in guest memory and keeps the circular list
// that ties the free lists together. Each call reads its word at the moment of use, so replacing a
// word redirects later calls at once, and a zero word makes the call yield null or do nothing.
// Opening fills the four memory words before it creates the first free list, and closing empties
// the engine-wide list before releasing the list of free lists. The two entry words are filled
// separately by sg_install_free_list_words.
GuestAddress word(GuestAddress a) { return qz_guest_read32(a); }

// The two wrappers that stand in for the free-list entry words while free lists are disabled.
void* direct_entry_alloc(SgFreeList* list, uint32_t hint) { return sg_malloc(list->entrySize, hint); }
// Returns the list to match the signature that the releaser word is called with.
SgFreeList* direct_entry_free(SgFreeList* list, void* entry) {
  sg_free(entry);
  return list;
}

}  // namespace

QZ_HOSTFN(direct_entry_alloc, "ppi");
QZ_HOSTFN(direct_entry_free, "ppp");

// ---- Calls through the set ----

void* sg_malloc(uint32_t size, uint32_t hint) {
  const GuestAddress fn = word(kSgMallocWord);
  return fn ? qz_fn_call_target<void*(uint32_t, uint32_t)>(fn, qz_fn_sig_parse("pii"))(size, hint) : nullptr;
}

void sg_free(void* block) {
  const GuestAddress fn = word(kSgFreeWord);
  // A null block stops here, so a caller-supplied release function is not handed null by this
  // route.
  if (fn && block) qz_fn_call_target<void(void*)>(fn, qz_fn_sig_parse("vp"))(block);
}

void* sg_realloc(void* block, uint32_t size, uint32_t hint) {
  const GuestAddress fn = word(kSgReallocWord);
  // The result may be a different address, and null also stands for an empty word, so keep the old
  // pointer until the result has been checked.
  return fn ? qz_fn_call_target<void*(void*, uint32_t, uint32_t)>(fn, qz_fn_sig_parse("ppii"))(block, size, hint)
            : nullptr;
}

void* sg_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  const GuestAddress fn = word(kSgCallocWord);
  return fn ? qz_fn_call_target<void*(uint32_t, uint32_t, uint32_t)>(fn, qz_fn_sig_parse("piii"))(count, size, hint)
            : nullptr;
}

// Null turns into guest address 0 explicitly instead of going through the address conversion.
GuestAddress sg_malloc_guest(uint32_t size, uint32_t hint) {
  void* p = sg_malloc(size, hint);
  return p ? qz_h2g(p) : 0;
}

void sg_free_guest(GuestAddress block) {
  if (block) sg_free(qz_g2h(block));
}

// The two entry words hold either the real free-list routines or the direct wrappers, and callers
// cannot tell which from here.
void* sg_free_list_entry_alloc(void* list, uint32_t hint) {
  const GuestAddress fn = word(kSgFreeListAllocWord);
  return fn ? qz_fn_call_target<void*(void*, uint32_t)>(fn, qz_fn_sig_parse("ppi"))(list, hint) : nullptr;
}

void* sg_free_list_entry_free(void* list, void* entry) {
  const GuestAddress fn = word(kSgFreeListFreeWord);
  return fn ? qz_fn_call_target<void*(void*, void*)>(fn, qz_fn_sig_parse("ppp"))(list, entry) : nullptr;
}

// The two words change as a pair, because an entry must be released by the counterpart of what
// allocated it: the direct releaser hands the entry itself to sg_free, which does not suit an
// entry carved out of a block. Choose the mode before entries are handed out.
void sg_install_free_list_words(bool enabled) {
  if (enabled) {
    qz_guest_write32(kSgFreeListAllocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg__sgFreeListAllocReal), "ppi"));
    qz_guest_write32(kSgFreeListFreeWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg__sgFreeListFreeReal), "ppp"));
  } else {
    qz_guest_write32(kSgFreeListAllocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&direct_entry_alloc), "ppi"));
    qz_guest_write32(kSgFreeListFreeWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&direct_entry_free), "ppp"));
  }
}

// ---- Lists ----

void sg_link_remove(GuestAddress node) {
  // Both neighbours are read before either is written. The node's own links stay as they were, so
  // it must not be removed again on the strength of them.
  const GuestAddress next = sg_link_next(node), prev = sg_link_prev(node);
  qz_guest_write32(prev, next);
  qz_guest_write32(next + 4, prev);
}

void sg_link_insert_tail(GuestAddress head, GuestAddress node) {
  // In an empty list the head is its own last node, so the same four writes work without a special
  // case: head and node end up pointing at each other both ways.
  const GuestAddress last = sg_link_prev(head);
  qz_guest_write32(node, head);
  qz_guest_write32(node + 4, last);
  qz_guest_write32(last, node);
  qz_guest_write32(head + 4, node);
}

void rwcLinkInsertHead(GuestAddress head, GuestAddress node) {
  // The old first node has to be read before the head is overwritten on the last line. In an empty
  // list it is the head itself.
  const GuestAddress first = sg_link_next(head);
  qz_guest_write32(node, first);
  qz_guest_write32(node + 4, head);
  qz_guest_write32(first + 4, node);
  qz_guest_write32(head, node);
}

// ---- The default set ----

// The console routine behind the default allocation has no body; the guest library's
// allocation stands in for it.
void* qzsg_rwcDefaultMalloc(uint32_t size, uint32_t) { return func_00520728(size); }
QZ_HOSTFN(qzsg_rwcDefaultMalloc, "pii");

void* qzsg_rwcDefaultRealloc(void* block, uint32_t size, uint32_t) { return func_00522f98(block, size); }
QZ_HOSTFN(qzsg_rwcDefaultRealloc, "ppii");

// Mended: registered with the zeroed-allocation word's own signature (count, size, hint), so that
// every body the word can hold is called the one way.
void* qzsg_rwcDefaultCalloc(uint32_t count, uint32_t size, uint32_t) { return func_0051e150(count, size); }
QZ_HOSTFN(qzsg_rwcDefaultCalloc, "piii");

// ---- Open and close ----

int qzsg__sgMemoryOpen(const SgMemoryFunctions* set) {
  if (set) {
    // The caller's addresses are stored unchecked; a 0 here makes the matching call yield null or
    // do nothing.
    qz_guest_write32(kSgMallocWord, set->allocate);
    qz_guest_write32(kSgFreeWord, set->release);
    qz_guest_write32(kSgReallocWord, set->resize);
    qz_guest_write32(kSgCallocWord, set->allocateZeroed);
  } else {
    // The default wrappers exist to drop the hint, which the library routines do not take. The
    // release routine has no hint and is installed directly.
    qz_guest_write32(kSgMallocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_rwcDefaultMalloc), "pii"));
    qz_guest_write32(kSgFreeWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_00520748), "vp"));
    qz_guest_write32(kSgReallocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_rwcDefaultRealloc), "ppii"));
    qz_guest_write32(kSgCallocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_rwcDefaultCalloc), "piii"));
  }
  // The head must point at itself before anything is linked to it, and the memory words above must
  // be in place before a list can allocate.
  sg_link_init(kSgFreeListHead);
  // Entries are the size of a free-list record, 16 to a block. The list's own record sits at a
  // fixed address, and no block is requested in advance.
  qzsg_SgFreeListCreateAndPreallocateSpace(sizeof(SgFreeList), 16, 16, 0, qz_g2h(kSgFreeListOfFreeLists), 0);
  qz_guest_write32(kSgMemoryOpenWord, 1);
  qz_guest_write32(kSgMemoryFreeListsWord, kSgFreeListOfFreeLists);
  return 1;
}

void qzsg__sgMemoryClose() {
  // Takes the first list each time round until the head points at itself. Unlinking comes before
  // the free, since the links lie inside the record being released.
  while (!sg_link_empty(kSgFreeListHead)) {
    const GuestAddress link = sg_link_next(kSgFreeListHead);
    sg_link_remove(link);
    // The node address points at linkNext, 28 bytes into the record, so a link at 0x1001C belongs
    // to the record at 0x10000.
    qzsg__SgFreeListFree(qz_guest_ptr<SgFreeList>(link - offsetof(SgFreeList, linkNext)));
  }
  // Goes last, because its entries are sized to hold the records of the lists released in the
  // loop.
  qzsg__SgFreeListFree(qz_guest_ptr<SgFreeList>(kSgFreeListOfFreeLists));
  qz_guest_write32(kSgMemoryOpenWord, 0);
  qz_guest_write32(kSgMemoryFreeListsWord, 0);
}

// Hands out the address of the first word, not a copy. The other function words follow at 4-byte
// steps, so a write through this address changes later calls.
GuestAddress qzsg_SgOsGetMemoryInterface() { return kSgMallocWord; }
