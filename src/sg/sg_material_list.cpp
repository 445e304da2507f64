// Material lists: arrays of material references that grow in steps of 20, copies, look-ups, and
// the material list chunk (8): the entries' back-references followed by one material chunk for
// each first occurrence.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_material.h"

namespace {

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
// A list without an array yields a null pointer here, so callers that index the result need at
// least one entry; loops bounded by count never touch it when the list is empty.
GuestAddress* entries(const SgpMaterialList* l) {
  return l->materials ? static_cast<GuestAddress*>(qz_g2h(l->materials)) : nullptr;
}
SgpMaterial* material_at(GuestAddress a) { return a ? qz_guest_ptr<SgpMaterial>(a) : nullptr; }

void no_memory() { sg_error(kSgWorldErrorPlugin, kSgErrNoMemory); }
void read_error() { sg_error(kSgWorldErrorPlugin, kSgErrRead); }

// The array resized (or allocated) to n entries, or 0.
GuestAddress resize(const SgpMaterialList* l, int64_t n) {
  // The upper bound keeps the byte size within 32 bits: 0x3FFFFFFF entries times 4 is 0xFFFFFFFC.
  // Taking n as 64 bits lets a caller add its growth to space without wrapping before this test.
  if (n <= 0 || n > 0x3FFFFFFF) return 0;
  const uint32_t bytes = static_cast<uint32_t>(n * 4);
  // The list's own fields are left alone, so the caller has to store the returned address and the
  // new space together.
  void* block = l->materials ? sg_realloc(qz_g2h(l->materials), bytes, kSgMaterialArrayHint)
                             : sg_malloc(bytes, kSgMaterialArrayHint);
  return g(block);
}

// The stored index of entry i: -1 for a first occurrence, else the highest lower index of the
// same material.
int32_t back_reference(const SgpMaterialList* l, int32_t i) {
  const GuestAddress* e = entries(l);
  // Scanning downward finds the nearest earlier copy, so the entries A B A A give -1, -1, 0, 2.
  for (int32_t j = i - 1; j >= 0; --j)
    if (e[j] == e[i]) return j;
  return -1;
}

}  // namespace

SgpMaterialList* qzsg__sgpMaterialListInitialize(SgpMaterialList* l) {
  l->materials = 0;
  l->count = l->space = 0;
  return l;
}

SgpMaterialList* qzsg__sgpMaterialListDeinitialize(SgpMaterialList* l) {
  // Only the entries below count hold references. Resetting the list at the end makes a second
  // call find no array and release nothing twice.
  if (GuestAddress* e = entries(l)) {
    for (int32_t i = 0; i < l->count; ++i) {
      if (e[i]) qzsg_SgpMaterialDestroy(material_at(e[i]));
      e[i] = 0;
    }
    sg_free_guest(l->materials);
  }
  return qzsg__sgpMaterialListInitialize(l);
}
SgpMaterialList* qzsg_func_003c49a0(SgpMaterialList* l) { return qzsg__sgpMaterialListDeinitialize(l); }
GuestAddress func_00495260(GuestAddress list) {
  return g(qzsg__sgpMaterialListDeinitialize(qz_guest_ptr<SgpMaterialList>(list)));
}
QZ_NATIVE(0x495260, func_00495260, "ii");

GuestAddress* qzsg__sgpMaterialListAlloc(int32_t count) {
  if (count <= 0 || count > 0x3FFFFFFF) return nullptr;
  return static_cast<GuestAddress*>(sg_malloc(static_cast<uint32_t>(count) * 4, kSgMaterialArrayHint));
}

SgpMaterialList* qzsg__sgpMaterialListCopy(SgpMaterialList* d, const SgpMaterialList* s) {
  d->count = s->count;
  d->space = s->space;
  d->materials = 0;
  if (!s->materials) return d;
  // The copy gets the source's full space, not just its count, so it has the same room before its
  // next growth. Each copied entry must name a material, since its reference count is raised
  // through the address.
  GuestAddress* copy = qzsg__sgpMaterialListAlloc(s->space);
  if (!copy) {
    no_memory();
    return nullptr;
  }
  const GuestAddress* from = entries(s);
  for (int32_t i = 0; i < s->count; ++i) {
    copy[i] = from[i];
    ++material_at(from[i])->refCount;
  }
  for (int32_t i = s->count; i < s->space; ++i) copy[i] = 0;
  d->materials = g(copy);
  return d;
}

// No reference is added for the caller, and the index must lie between 0 and count - 1 because it
// is not tested.
SgpMaterial* qzsg__sgpMaterialListGetMaterial(const SgpMaterialList* l, int32_t index) {
  return material_at(entries(l)[index]);
}

// This changes capacity only: count stays as it is, a smaller request does nothing, and the added
// entries hold no meaningful values until an append fills them.
SgpMaterialList* qzsg__sgpMaterialListSetSize(SgpMaterialList* l, int32_t count) {
  if (l->space >= count) return l;
  const GuestAddress array = resize(l, count);
  if (!array) {
    no_memory();
    return nullptr;
  }
  l->materials = array;
  l->space = count;
  return l;
}

int32_t qzsg__sgpMaterialListAppendMaterial(SgpMaterialList* l, SgpMaterial* m) {
  if (l->count == l->space) {
    // An empty list goes to 20 entries on its first append and to 40 on its twenty-first; one
    // sized to 5 beforehand goes to 25 on its sixth.
    const GuestAddress array = resize(l, int64_t{l->space} + kSgMaterialListGrowth);
    if (!array) {
      no_memory();
      return -1;
    }
    l->materials = array;
    l->space += kSgMaterialListGrowth;
  }
  // The array address is fetched again here because growing may have moved the block. The list
  // takes a reference of its own, and the caller keeps the one it had.
  entries(l)[l->count] = g(m);
  ++m->refCount;
  return l->count++;
}
int32_t qzsg_func_003c4a80(SgpMaterialList* l, SgpMaterial* m) { return qzsg__sgpMaterialListAppendMaterial(l, m); }
int32_t func_00495340(GuestAddress list, GuestAddress material) {
  return qzsg__sgpMaterialListAppendMaterial(qz_guest_ptr<SgpMaterialList>(list), material_at(material));
}
QZ_NATIVE(0x495340, func_00495340, "iii");

int32_t qzsg__sgpMaterialListFindMaterialIndex(const SgpMaterialList* l, const SgpMaterial* m) {
  const GuestAddress* e = entries(l);
  // Searching from the end returns the highest index when a material is listed more than once.
  for (int32_t i = l->count - 1; i >= 0; --i)
    if (e[i] == g(m)) return i;
  return -1;
}

// ---- The material list chunk ----

uint32_t qzsg__sgpMaterialListStreamGetSize(const SgpMaterialList* l) {
  // The 16 bytes are the inner struct chunk's header and the count word, followed by one index for
  // each entry. For A B A that is 28 bytes, plus the two material chunks with their headers.
  uint32_t size = 16 + 4 * static_cast<uint32_t>(l->count);
  for (int32_t i = 0; i < l->count; ++i)
    if (back_reference(l, i) < 0) size += qzsg_func_003c47c0(material_at(entries(l)[i])) + kSgChunkHeaderSize;
  return size;
}

const SgpMaterialList* qzsg__sgpMaterialListStreamWrite(const SgpMaterialList* l, SgStream* s) {
  const uint32_t head = 4 + 4 * static_cast<uint32_t>(l->count);
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkMaterialList, qzsg__sgpMaterialListStreamGetSize(l),
                                               kSgLibraryVersion, kSgLibraryBuild) ||
      !qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkStruct, head, kSgLibraryVersion, kSgLibraryBuild) ||
      !qzsg_SgStreamWriteInt32(s, &l->count, 4))
    return nullptr;
  for (int32_t i = 0; i < l->count; ++i) {
    const int32_t index = back_reference(l, i);
    if (!qzsg_SgStreamWriteInt32(s, &index, 4)) return nullptr;
  }
  // Material chunks follow in the order of their first occurrences, which is the order in which
  // the reader meets the -1 indices.
  for (int32_t i = 0; i < l->count; ++i)
    if (back_reference(l, i) < 0 && !qzsg_func_003c4820(material_at(entries(l)[i]), s)) return nullptr;
  return l;
}

SgpMaterialList* qzsg__sgpMaterialListStreamRead(SgStream* s, SgpMaterialList* l) {
  uint32_t length = 0;
  if (!sg_material_find_chunk(s, kSgChunkStruct, &length)) return nullptr;
  int32_t count = 0;
  if (!qzsg_SgStreamReadInt32(s, &count, 4)) return nullptr;
  // The list is touched only after the count has been read, so an earlier failure leaves the
  // caller's structure as it was.
  qzsg__sgpMaterialListInitialize(l);
  if (count == 0) return l;
  // Mended: a negative count, or one whose indices the struct cannot hold, is refused.
  if (count < 0 || 4 + 4 * int64_t{count} > length) {
    read_error();
    return nullptr;
  }
  // Reserving the whole count now means the appends below do not have to grow the array.
  if (!qzsg__sgpMaterialListSetSize(l, count)) return nullptr;
  // Mended: the index buffer's allocation and its read are checked.
  auto* indices = static_cast<int32_t*>(sg_malloc(static_cast<uint32_t>(count) * 4, kSgMaterialIndexHint));
  bool ok = indices && qzsg_SgStreamRead(s, indices, static_cast<uint32_t>(count) * 4) == static_cast<uint32_t>(count) * 4;
  if (!ok) read_error();
  for (int32_t i = 0; ok && i < count; ++i) {
    // Each branch that succeeds leaves m with one reference belonging to this loop. The append
    // adds the list's, and the destroy below gives the loop's back: for a repeated material the
    // count goes from 1 to 2, 3 and back to 2.
    SgpMaterial* m = nullptr;
    if (indices[i] < 0) {
      uint32_t chunkLength = 0;
      m = sg_material_find_chunk(s, kSgChunkMaterial, &chunkLength) ? qzsg_SgpMaterialStreamRead(s) : nullptr;
    } else if (indices[i] < l->count) {
      m = qzsg__sgpMaterialListGetMaterial(l, indices[i]);
      ++m->refCount;
    } else {
      // Mended: an index that names no earlier entry would read an uncleared one; it is refused.
      read_error();
    }
    if (!m) {
      ok = false;
      break;
    }
    ok = qzsg__sgpMaterialListAppendMaterial(l, m) >= 0;
    qzsg_SgpMaterialDestroy(m);
  }
  if (indices) sg_free(indices);
  if (!ok) {
    // The entries appended before the failure are released here, so the caller gets back an empty
    // list with no array.
    qzsg__sgpMaterialListDeinitialize(l);
    return nullptr;
  }
  return l;
}
