// Plug-in registries and the extension chunk (type 3) that carries plug-in data in streams.
#include "sg/sg_plugin.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

namespace {

// Keeps, for each class, a linked list of plug-ins that reserve bytes at the end of its objects,
// and calls their callbacks when an object is made, copied, destroyed or streamed. The entries of
// all registries come from one free list, which must be opened before a plug-in is added; closing
// it empties the registries that own used entries. Plug-ins are added only while the engine is not
// open, and stream, always and rights callbacks are attached afterwards by id. Streamed data is
// one extension chunk holding an inner chunk per plug-in with data, and reading matches these by
// id, not by position.
constexpr uint32_t kEntryHint = 0x40000;
constexpr int32_t kDefaultEntriesPerBlock = 32;

SgPluginRegEntry* entry_at(GuestAddress a) { return a ? qz_guest_ptr<SgPluginRegEntry>(a) : nullptr; }
SgPluginRegistry* reg(void* r) { return static_cast<SgPluginRegistry*>(r); }
GuestAddress g(const void* p) { return qz_h2g(p); }

SgFreeList* entry_free_list() {
  const GuestAddress list = qz_guest_read32(kSgPluginEntryFreeListWord);
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}

SgPluginRegEntry* find(SgPluginRegistry* r, uint32_t id) {
  // Adding refuses an id already in the list, so the first match is the only one.
  for (SgPluginRegEntry* e = entry_at(r->firstRegEntry); e; e = entry_at(e->next))
    if (e->pluginID == id) return e;
  return nullptr;
}

// Serves destructors as well as constructors, since both take object, offset and size; only a
// constructor's null result means failure.
void* construct(GuestAddress fn, void* object, uint32_t offset, uint32_t size) {
  return qz_fn_call_target<void*(void*, uint32_t, uint32_t)>(fn, qz_fn_sig_parse("ppii"))(object, offset, size);
}
int32_t object_call(GuestAddress fn, const void* object, uint32_t offset, uint32_t size) {
  return qz_fn_call_target<int32_t(const void*, uint32_t, uint32_t)>(fn, qz_fn_sig_parse("ipii"))(object, offset, size);
}
void* stream_call(GuestAddress fn, SgStream* s, uint32_t length, const void* object, uint32_t offset, uint32_t size) {
  return qz_fn_call_target<void*(SgStream*, uint32_t, const void*, uint32_t, uint32_t)>(fn, qz_fn_sig_parse("ppipii"))(
      s, length, object, offset, size);
}

// Bytes of stream data the entry writes for the object (0 when it writes nothing).
int32_t data_size(const SgPluginRegEntry* e, const void* object) {
  // Both callbacks are needed: a size without a writer would announce bytes that nobody writes.
  // The size pass and the write pass share this test, so they agree on which chunks exist.
  if (!e->getSizeCB || !e->writeCB) return 0;
  const int32_t n = object_call(e->getSizeCB, object, e->offset, e->size);
  return n > 0 ? n : 0;
}

// One used entry of the entry free list at registry close: its registry loses its plug-ins.
void close_entry(void* entry, void*) {
  auto* e = static_cast<SgPluginRegEntry*>(entry);
  if (SgPluginRegistry* r = e->parentRegistry ? qz_guest_ptr<SgPluginRegistry>(e->parentRegistry) : nullptr) {
    // A registry with several plug-ins is reset once per entry, which gives the same result each
    // time. Its size falls back to the bare object, without any reservation.
    r->sizeOfStruct = r->origSizeOfStruct;
    r->firstRegEntry = 0;
    r->lastRegEntry = 0;  // no pointer to the freed last entry is left behind
  }
  qzsg__sgFreeListFreeReal(entry_free_list(), e);
}

// An extension whose inner chunks do not add up.
SgPluginRegistry* refuse() {
  sg_error(0, kSgErrRead);
  return nullptr;
}

// Mended: an inner chunk must fit its extension and the stream. A length of 2^31 or more, which
// a callback takes for a negative count, is refused on every kind of stream, and one longer than
// what a memory stream still holds is refused before any callback sees it.
bool inner_chunk_fits(const SgStream* s, uint32_t length, uint32_t remaining) {
  // The inner header has been read but is still counted in remaining, so it is added to the
  // length. The sum is made in 64 bits, as a length of 0xFFFFFFFF would otherwise wrap to a small
  // number and pass.
  if (uint64_t{length} + kSgChunkHeaderSize > remaining || length > 0x7FFFFFFFu) return false;
  uint64_t left;
  // A stream that cannot tell how much is left is held only to the checks above.
  return !sg_stream_left(s, &left) || length <= left;
}

}  // namespace

QZ_HOSTFN(close_entry, "vpp");

// The default returns the object itself, because a null result would make the object's
// initialisation fail.
void* qzsg_rwcPluginDefaultConstruct(void* object, int32_t, int32_t) { return object; }
QZ_HOSTFN(qzsg_rwcPluginDefaultConstruct, "ppii");
void* qzsg_rwcPluginDefaultDestruct(void* object, int32_t, int32_t) { return object; }
QZ_HOSTFN(qzsg_rwcPluginDefaultDestruct, "ppii");
void* qzsg_rwcPluginDefaultCopy(void* destination, const void*, int32_t, int32_t) { return destination; }
QZ_HOSTFN(qzsg_rwcPluginDefaultCopy, "pppii");

int qzsg__sgPluginRegistryOpen() {
  int32_t per_block = static_cast<int32_t>(qz_guest_read32(kSgPluginEntriesPerBlock));
  int32_t blocks = static_cast<int32_t>(qz_guest_read32(kSgPluginBlocksAtOnce));
  // Without parameters from the game's data: a few dozen entries per block, one made at once.
  if (per_block <= 0) {
    per_block = kDefaultEntriesPerBlock;
    blocks = 1;
  }
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(sizeof(SgPluginRegEntry), per_block, 4, blocks,
                                                        qz_g2h(kSgPluginEntryFreeListRecord), kEntryHint);
  qz_guest_write32(kSgPluginEntryFreeListWord, list ? g(list) : 0);
  return list ? 1 : 0;
}

int qzsg__sgPluginRegistryClose() {
  SgFreeList* list = entry_free_list();
  if (!list) return 1;
  // The word holding the list is cleared last, because close_entry reads it to find the list each
  // entry is returned to.
  qzsg_SgFreeListForAllUsed(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(&close_entry), "vpp"), nullptr);
  qzsg_SgFreeListDestroy(list);
  qz_guest_write32(kSgPluginEntryFreeListWord, 0);
  return 1;
}

void qzsg_SgPluginRegistrySetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  // The values are only stored here and take effect when the registry is next opened.
  qz_guest_write32(kSgPluginEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgPluginBlocksAtOnce, static_cast<uint32_t>(blocks));
}

int qzsg__sgPluginRegistrySetStaticPluginsSize(SgPluginRegistry* r, uint32_t size) {
  // Adding a plug-in later fails once the object would grow past this size; a size of 0 sets no
  // limit.
  r->maxSizeOfStruct = size;
  r->staticAlloc = 1;
  return 1;
}

int32_t qzsg__sgPluginRegistryAddPlugin(void* registry, int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor,
                                        GuestAddress copy) {
  SgPluginRegistry* r = reg(registry);
  // Objects made after opening have the size known by then, so a later reservation would lie
  // outside them.
  if (qz_guest_read32(kSgEngineOpenCount) != 0) {
    sg_error(0, kSgErrPluginInit);
    return -1;
  }
  // A repeated id is reported as an error but still yields the offset of the existing entry, and
  // no bytes are reserved again.
  if (SgPluginRegEntry* e = find(r, id)) {
    sg_error(0, kSgErrPluginInit);
    return static_cast<int32_t>(e->offset);
  }
  // Rounds up to a multiple of 4, so 5 becomes 8 and 0 stays 0. A size of -1 is taken as
  // 0xFFFFFFFF, rounds to 0x100000000 and fails the limit below. That limit also keeps offsets
  // from turning negative and being mistaken for the failure value -1.
  const uint64_t reservation = (uint64_t{static_cast<uint32_t>(size)} + 3) & ~uint64_t{3};
  // A reservation that would carry the object size past 32 bits cannot be made.
  if (uint64_t{r->sizeOfStruct} + reservation > 0x7FFFFFFFull) return -1;
  if (r->maxSizeOfStruct && r->sizeOfStruct + reservation > r->maxSizeOfStruct) return -1;
  SgFreeList* list = entry_free_list();
  auto* e = list ? static_cast<SgPluginRegEntry*>(sg_free_list_entry_alloc(list, kEntryHint)) : nullptr;
  if (!e) return -1;
  *e = SgPluginRegEntry{};
  // The new data starts where the object ended so far. With an object of 24 bytes and a size of 5,
  // the offset is 24, the entry keeps 5 and the object grows to 32.
  e->offset = r->sizeOfStruct;
  e->size = static_cast<uint32_t>(size);
  e->pluginID = id;
  e->constructCB = ctor ? ctor : qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_rwcPluginDefaultConstruct), "ppii");
  e->destructCB = dtor ? dtor : qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_rwcPluginDefaultDestruct), "ppii");
  e->copyCB = copy ? copy : qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_rwcPluginDefaultCopy), "pppii");
  e->parentRegistry = g(r);
  const GuestAddress ea = g(e);
  // The first entry decides whether the list is empty; the last one is used only when there is a
  // first.
  e->prev = r->firstRegEntry ? r->lastRegEntry : 0;
  if (r->firstRegEntry) entry_at(r->lastRegEntry)->next = ea;
  else r->firstRegEntry = ea;
  r->lastRegEntry = ea;
  // The object grows only after the entry is linked, so every earlier failure leaves the registry
  // as it was.
  r->sizeOfStruct += static_cast<uint32_t>(reservation);
  return static_cast<int32_t>(e->offset);
}

int32_t qzsg__sgPluginRegistryGetPluginOffset(SgPluginRegistry* r, uint32_t id) {
  const SgPluginRegEntry* e = find(r, id);
  return e ? static_cast<int32_t>(e->offset) : -1;
}

int32_t qzsg__sgPluginRegistryAddPluginStream(void* registry, uint32_t id, GuestAddress read, GuestAddress write,
                                              GuestAddress size) {
  SgPluginRegEntry* e = find(reg(registry), id);
  if (!e) return -1;
  // All three callbacks are replaced together, so a 0 passed here removes one set before.
  e->readCB = read;
  e->writeCB = write;
  e->getSizeCB = size;
  return static_cast<int32_t>(e->offset);
}

int32_t qzsg__sgPluginRegistryAddPlgnStrmlwysCB(SgPluginRegistry* r, uint32_t id, GuestAddress always) {
  SgPluginRegEntry* e = find(r, id);
  if (!e) return -1;
  e->alwaysCB = always;
  return static_cast<int32_t>(e->offset);
}

int32_t qzsg__sgPluginRegistryAddPlgnStrmRightsCB(SgPluginRegistry* r, uint32_t id, GuestAddress rights) {
  SgPluginRegEntry* e = find(r, id);
  if (!e) return -1;
  e->rightsCB = rights;
  return static_cast<int32_t>(e->offset);
}

void* qzsg__sgPluginRegistryInitObject(void* registry, void* object) {
  SgPluginRegistry* r = reg(registry);
  for (SgPluginRegEntry* e = entry_at(r->firstRegEntry); e; e = entry_at(e->next)) {
    if (construct(e->constructCB, object, e->offset, e->size)) continue;
    // Only the plug-ins before the failing one are undone, newest first. If the third of three
    // fails, the second and then the first are destroyed.
    for (SgPluginRegEntry* b = entry_at(e->prev); b; b = entry_at(b->prev))
      construct(b->destructCB, object, b->offset, b->size);
    return nullptr;
  }
  return r;
}

SgPluginRegistry* qzsg__sgPluginRegistryDeInitObject(SgPluginRegistry* r, void* object) {
  // Runs against the order of construction, so a plug-in may still use data of those added before
  // it. The first entry is tested too, because the last one counts only in a list that is not
  // empty.
  for (SgPluginRegEntry* e = entry_at(r->lastRegEntry); e && r->firstRegEntry; e = entry_at(e->prev))
    construct(e->destructCB, object, e->offset, e->size);
  return r;
}

SgPluginRegistry* qzsg__sgPluginRegistryCopyObject(SgPluginRegistry* r, void* destination, const void* source) {
  // The callbacks' results are ignored, so a copy cannot report failure.
  for (SgPluginRegEntry* e = entry_at(r->firstRegEntry); e; e = entry_at(e->next))
    qz_fn_call_target<void*(void*, const void*, uint32_t, uint32_t)>(e->copyCB, qz_fn_sig_parse("pppii"))(
        destination, source, e->offset, e->size);
  return r;
}

int32_t qzsg__sgPluginRegistryGetSize(SgPluginRegistry* r, const void* object) {
  int32_t total = 0;
  for (SgPluginRegEntry* e = entry_at(r->firstRegEntry); e; e = entry_at(e->next))
    if (const int32_t n = data_size(e, object)) total += n + static_cast<int32_t>(kSgChunkHeaderSize);
  return total;
}

SgPluginRegistry* qzsg__sgPluginRegistryWriteDataChunks(SgPluginRegistry* r, SgStream* s, const void* object) {
  // The total is written before the data, so a size callback must give the same answer here and in
  // the loop below. With a total of 0 the header is still written, as the reader fails when it
  // finds no extension chunk.
  const uint32_t total = static_cast<uint32_t>(qzsg__sgPluginRegistryGetSize(r, object));
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkExtension, total, kSgLibraryVersion, kSgLibraryBuild))
    return nullptr;
  for (SgPluginRegEntry* e = entry_at(r->firstRegEntry); e; e = entry_at(e->next)) {
    const int32_t n = data_size(e, object);
    if (!n) continue;
    if (!qzsg__sgStreamWriteVersionedChunkHeader(s, e->pluginID, static_cast<uint32_t>(n), kSgLibraryVersion,
                                                 kSgLibraryBuild))
      return nullptr;
    if (!stream_call(e->writeCB, s, static_cast<uint32_t>(n), object, e->offset, e->size)) return nullptr;
  }
  return r;
}

SgPluginRegistry* qzsg__sgPluginRegistryReadDataChunks(SgPluginRegistry* r, SgStream* s, void* object) {
  uint32_t remaining;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkExtension, &remaining, nullptr)) return nullptr;
  // The count covers inner headers and data, and reaches 0 exactly at the end of the extension. An
  // empty extension goes straight to the always callbacks.
  while (remaining > 0) {
    uint32_t type, length;
    if (!qzsg_SgStreamReadChunkHeader(s, &type, &length, nullptr, nullptr)) return nullptr;
    // The inner chunk must fit its extension and the stream before any callback sees it; one
    // that does not is refused as a read error.
    if (!inner_chunk_fits(s, length, remaining)) return refuse();
    SgPluginRegEntry* e = find(r, type);
    if (e && e->readCB) {
      uint64_t before = 0, after = 0;
      const bool told = sg_stream_tell(s, &before);
      // A read callback has to consume its whole chunk: the count drops by the full length
      // whatever it read, and the next header is taken from where it left the stream.
      if (!stream_call(e->readCB, s, length, object, e->offset, e->size)) return nullptr;
      // A callback that read past its own chunk has consumed its neighbour's bytes: the read fails.
      // (A callback stream's count is 32 bits wide, so the difference is taken modulo 2^32.)
      if (told && sg_stream_tell(s, &after) && static_cast<uint32_t>(after - before) > length) return refuse();
    } else if (!qzsg_SgStreamSkip(s, length)) {
      return nullptr;
    }
    remaining -= length + kSgChunkHeaderSize;
  }
  // Runs for every entry with such a callback, even when the stream held no chunk for it, and
  // after all data has been read.
  for (SgPluginRegEntry* e = entry_at(r->firstRegEntry); e; e = entry_at(e->next))
    if (e->alwaysCB && !object_call(e->alwaysCB, object, e->offset, e->size)) return nullptr;
  return r;
}

SgPluginRegistry* qzsg__sgPluginRegistrySkipDataChunks(SgPluginRegistry* r, SgStream* s) {
  uint32_t remaining;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkExtension, &remaining, nullptr)) return nullptr;
  // No callback is called here, not even the always ones; the registry serves only as the success
  // result.
  while (remaining > 0) {
    uint32_t length;
    if (!qzsg_SgStreamReadChunkHeader(s, nullptr, &length, nullptr, nullptr)) return nullptr;
    // An inner chunk longer than what is left of the extension would wrap the count.
    if (!inner_chunk_fits(s, length, remaining)) return refuse();
    if (!qzsg_SgStreamSkip(s, length)) return nullptr;
    remaining -= length + kSgChunkHeaderSize;
  }
  return r;
}

SgPluginRegistry* qzsg__sgPluginRegistryInvokeRights(SgPluginRegistry* r, uint32_t id, void* object, uint32_t extra) {
  SgPluginRegEntry* e = find(r, id);
  // An unknown id, an absent callback and a callback that returns 0 all give the same null result.
  if (!e || !e->rightsCB) return nullptr;
  const int32_t ok = qz_fn_call_target<int32_t(void*, uint32_t, uint32_t, uint32_t)>(e->rightsCB, qz_fn_sig_parse("ipiii"))(
      object, e->offset, e->size, extra);
  return ok ? r : nullptr;
}
