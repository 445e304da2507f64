// Animation dictionaries: a kind's list of dictionaries and its current one, dictionary streams,
// finding entries by name and destroying dictionaries.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

namespace {

SgtAnimDictKind* kind_at(GuestAddress a) { return qz_guest_ptr<SgtAnimDictKind>(a); }
SgtAnimDictionary* dict_at(GuestAddress a) { return qz_guest_ptr<SgtAnimDictionary>(a); }
SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
GuestAddress entry(GuestAddress list, int32_t i) { return qz_guest_read32(list_at(list)->entries + 4u * static_cast<uint32_t>(i)); }
int32_t entries_in(GuestAddress list) { return list_at(list)->numElementsFilled; }

// Entry callbacks are guest function addresses, so each goes through the call-target lookup, with
// "ii" for one word in and one word out.
GuestAddress call1(GuestAddress fn, GuestAddress a) {
  return qz_fn_call_target<GuestAddress(GuestAddress)>(fn, qz_fn_sig_parse("ii"))(a);
}

// Returns false with nothing written when the list yields no new slot; the caller still owns the
// value then.
bool append(GuestAddress list, GuestAddress value, uint32_t hint) {
  void* slot = qzsg__sgSListGetNewEntry(list_at(list), hint);
  if (!slot) return false;
  qz_guest_write32(qz_h2g(slot), value);
  return true;
}

// Destroys the entries, then the entry list.
void destroy_entries(GuestAddress d) {
  const SgtAnimDictionary& r = *dict_at(d);
  // The destroy callback is reached through the dictionary's kind, so that field must be set
  // before this runs.
  const GuestAddress destroy = kind_at(r.kind)->entry_destroy;
  for (int32_t i = 0; i < entries_in(r.entries); ++i) call1(destroy, entry(r.entries, i));
  qzsg__sgSListDestroy(list_at(r.entries));
}

}  // namespace

// A failed list creation returns 0 before either field of the kind is touched.
GuestAddress sg_anim_dict_kind_setup(GuestAddress k) {
  SgtAnimDictKind* kind = kind_at(k);
  SgSList* list = qzsg__sgSListCreate(4, kind->hint | 0x40000);
  if (!list) return 0;
  kind->dictionaries = qz_h2g(list);
  kind->current = 0;
  return k;
}
void* qzsg_func_003d5fb0(void* kind) {
  const GuestAddress r = sg_anim_dict_kind_setup(qz_h2g(kind));
  return r ? kind : nullptr;
}

// Only the list goes, not the dictionaries it names. Zeroing the field makes a second call
// harmless.
int32_t sg_anim_dict_kind_drop(GuestAddress k) {
  if (const GuestAddress list = kind_at(k)->dictionaries) qzsg__sgSListDestroy(list_at(list));
  kind_at(k)->dictionaries = 0;
  return 1;
}
void* qzsg_func_003d6010(void* kind) {
  // The result is the integer 1 carried in a pointer, not an address to follow.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(sg_anim_dict_kind_drop(qz_h2g(kind))));
}

// Removes by moving the last entry into the gap, so order is not kept: taking B from A, B, C, D
// leaves A, D, C. Returns 0 when the dictionary is not listed. The kind's list must still exist,
// so this has to come before sg_anim_dict_kind_drop.
GuestAddress sg_anim_dict_remove(GuestAddress k, GuestAddress d) {
  const GuestAddress list = kind_at(k)->dictionaries;
  const int32_t n = entries_in(list);
  for (int32_t i = 0; i < n; ++i) {
    if (entry(list, i) != d) continue;
    qz_guest_write32(list_at(list)->entries + 4u * static_cast<uint32_t>(i), entry(list, n - 1));
    qzsg__sgSListDestroyEndEntries(list_at(list), 1);
    return k;
  }
  return 0;
}

GuestAddress sg_anim_dict_current(GuestAddress k) { return kind_at(k)->current; }

GuestAddress sg_anim_dict_make_current(GuestAddress k, GuestAddress d) {
  kind_at(k)->current = d;
  return k;
}
void* qzsg_func_003d60e0(void* kind, void* dictionary) {
  // Null is mapped to guest address 0 by hand, which leaves the kind with no current dictionary.
  sg_anim_dict_make_current(qz_h2g(kind), dictionary ? qz_h2g(dictionary) : 0);
  return kind;
}

GuestAddress sg_anim_dict_read(GuestAddress k, SgStream* stream) {
  SgtAnimDictKind* kind = kind_at(k);
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(stream, 1, &length, &version)) return 0;
  // An older stream is handed over whole to the kind's legacy reader before anything is allocated
  // here.
  if (version < kind->compat_version) return call1(kind->legacy_read, qz_h2g(stream));
  int32_t count = 0;
  if (!qzsg_SgStreamReadInt32(stream, &count, 4)) return 0;
  const uint32_t hint = kind->hint | 0x30000;
  const GuestAddress d = sg_malloc_guest(sizeof(SgtAnimDictionary), hint);
  if (!d) {
    sg_error(kSgAnimDictPluginId, kSgErrNoMemory);
    return 0;
  }
  SgSList* entries = qzsg__sgSListCreate(4, hint);
  if (!entries) {
    sg_free_guest(d);
    return 0;
  }
  dict_at(d)->kind = k;
  dict_at(d)->entries = qz_h2g(entries);
  // The dictionary joins the kind's list before its entries are read, so any later failure must
  // take it out again before freeing it.
  if (!append(kind->dictionaries, d, kind->hint | 0x40000)) {
    qzsg__sgSListDestroy(entries);
    sg_free_guest(d);
    return 0;
  }
  // A count of zero or less skips the loop and yields a valid, empty dictionary.
  for (int32_t i = 0; i < count; ++i) {
    uint32_t l = 0, v = 0;
    const GuestAddress e = qzsg_SgStreamFindChunk(stream, kind->entry_chunk, &l, &v)
                               ? call1(kind->entry_read, qz_h2g(stream))
                               : 0;
    if (!e || !append(dict_at(d)->entries, e, hint)) {
      // An entry read but not held is released here, so the failure loses nothing it took.
      if (e) call1(kind->entry_destroy, e);
      if (kind->current == d) kind->current = 0;
      sg_anim_dict_remove(k, d);
      destroy_entries(d);
      sg_free_guest(d);
      return 0;
    }
    // The list's reference is taken before the reader's is given up; in the other order the count
    // could reach zero while the list still holds the entry. One destroy call per entry is then
    // left for destroy_entries.
    call1(kind->entry_add_ref, e);
    call1(kind->entry_destroy, e);
  }
  return d;
}
void* qzsg_func_003d6350(void* kind, void* stream) {
  const GuestAddress d = sg_anim_dict_read(qz_h2g(kind), static_cast<SgStream*>(stream));
  return d ? qz_g2h(d) : nullptr;
}

// The game's entry points of the two operations above, by guest address.
GuestAddress func_004b7760(GuestAddress kind, GuestAddress dictionary) {
  return sg_anim_dict_make_current(kind, dictionary);
}
QZ_NATIVE(0x4B7760, func_004b7760, "iii");
GuestAddress func_004b79d0(GuestAddress kind, GuestAddress stream) {
  return stream ? sg_anim_dict_read(kind, qz_guest_ptr<SgStream>(stream)) : 0;
}
QZ_NATIVE(0x4B79D0, func_004b79d0, "iii");

// Linear search that returns the first match, or 0 if none. Names are compared by the toolkit's
// own string-compare slot, where zero means equal.
GuestAddress func_004b77f0(GuestAddress d, GuestAddress name) {
  const SgtAnimDictionary& r = *dict_at(d);
  const GuestAddress name_of = kind_at(r.kind)->entry_name;
  const GuestAddress compare = sg_string_slot(kSgStrCmp);
  for (int32_t i = 0; i < entries_in(r.entries); ++i) {
    const GuestAddress e = entry(r.entries, i);
    const GuestAddress n = call1(name_of, e);
    if (qz_fn_call_target<int32_t(const void*, const void*)>(compare, qz_fn_sig_parse("ipp"))(qz_g2h(n), qz_g2h(name)) == 0)
      return e;
  }
  return 0;
}

// The dictionary's block, its place in the kind's list and the current pointer stay as they were.
// Following this with func_004b78b0 would walk the destroyed entry list again.
int32_t func_004b7770(GuestAddress d) {
  destroy_entries(d);
  return 1;
}

// Detaches the dictionary from its kind first, then destroys the entries, which still need the
// kind field, and frees the block last.
int32_t func_004b78b0(GuestAddress d) {
  const GuestAddress k = dict_at(d)->kind;
  if (kind_at(k)->current == d) kind_at(k)->current = 0;
  sg_anim_dict_remove(k, d);
  destroy_entries(d);
  sg_free_guest(d);
  return 1;
}

QZ_NATIVE(0x4B77F0, func_004b77f0, "iii");
QZ_NATIVE(0x4B7770, func_004b7770, "ii");
QZ_NATIVE(0x4B78B0, func_004b78b0, "ii");
