// The user-data extension's module and object callbacks (see sg_userdata.h). Every block goes
// through the engine's memory functions; the extension owns its slot table, each array its name,
// its element block and, for strings, each string.
#include "sg/sg_userdata.h"

#include <cstring>

#include "sg/sg_base.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

SgUserDataList* list_of(void* object, int32_t offset) {
  return reinterpret_cast<SgUserDataList*>(static_cast<uint8_t*>(object) + offset);
}
const SgUserDataList* list_of(const void* object, int32_t offset) {
  return reinterpret_cast<const SgUserDataList*>(static_cast<const uint8_t*>(object) + offset);
}
SgUserDataArray* slots(const SgUserDataList* l) {
  return l->slots ? qz_guest_ptr<SgUserDataArray>(l->slots) : nullptr;
}
GuestAddress* elements(const SgUserDataArray& a) { return qz_guest_ptr<GuestAddress>(a.elements); }
const char* text(GuestAddress a) { return static_cast<const char*>(qz_g2h(a)); }

GuestAddress duplicate(GuestAddress s, uint32_t hint) {
  if (!s) return 0;
  const uint32_t n = static_cast<uint32_t>(std::strlen(text(s))) + 1;
  const GuestAddress d = sg_malloc_guest(n, hint);
  if (d) std::memcpy(qz_g2h(d), text(s), n);
  return d;
}

void release_array(SgUserDataArray& a) {
  sg_free_guest(a.name);
  if (a.format == 3 && a.elements)
    for (int32_t e = 0; e < a.count; ++e) sg_free_guest(elements(a)[e]);
  sg_free_guest(a.elements);
  a.name = 0;
  a.elements = 0;
}

void release_arrays(SgUserDataList* l) {
  if (SgUserDataArray* a = slots(l))
    for (int32_t i = 0; i < l->count; ++i) release_array(a[i]);
  sg_free_guest(l->slots);
  l->count = 0;
  l->slots = 0;
}

bool read_exact(SgStream* stream, void* buffer, uint32_t n) { return qzsg_SgStreamRead(stream, buffer, n) == n; }
bool read_i32(SgStream* stream, int32_t* v) { return read_exact(stream, v, 4); }
// A block of n bytes read raw from the stream, or 0 (freed again on a short read).
GuestAddress read_block(SgStream* stream, uint32_t n) {
  const GuestAddress b = sg_malloc_guest(n, kSgUserDataHint);
  if (!b) return 0;
  if (!read_exact(stream, qz_g2h(b), n)) {
    sg_free_guest(b);
    return 0;
  }
  return b;
}

// One array from the stream; false at the first failure (the slot keeps what was read).
bool read_array(SgStream* stream, SgUserDataArray& a) {
  int32_t nameLength = 0;
  if (!read_i32(stream, &nameLength)) return false;
  if (nameLength > 0) {
    a.name = read_block(stream, static_cast<uint32_t>(nameLength));
    if (!a.name) return false;
    // A name read without its terminator is ended at its last byte.
    static_cast<char*>(qz_g2h(a.name))[nameLength - 1] = 0;
  }
  if (!read_i32(stream, &a.format) || !read_i32(stream, &a.count)) return false;
  if (a.format < 1 || a.format > 3 || a.count < 0 || a.count > 0x3FFFFFFF) return false;
  const uint32_t bytes = 4u * static_cast<uint32_t>(a.count);
  if (a.format != 3) {
    a.elements = read_block(stream, bytes);
    return a.elements != 0 || a.count == 0;
  }
  a.elements = sg_malloc_guest(bytes, kSgUserDataHint);
  if (!a.elements) return a.count == 0;
  std::memset(qz_g2h(a.elements), 0, bytes);
  for (int32_t e = 0; e < a.count; ++e) {
    int32_t n = 0;
    if (!read_i32(stream, &n)) return false;
    if (n <= 0) continue;
    const GuestAddress s = read_block(stream, static_cast<uint32_t>(n));
    if (!s) return false;
    static_cast<char*>(qz_g2h(s))[n - 1] = 0;
    elements(a)[e] = s;
  }
  return true;
}

bool write_i32(SgStream* stream, int32_t v) { return qzsg_SgStreamWrite(stream, &v, 4) != nullptr; }
bool write_text(SgStream* stream, GuestAddress s) {
  const int32_t n = s ? static_cast<int32_t>(std::strlen(text(s))) + 1 : 0;
  return write_i32(stream, n) && (n == 0 || qzsg_SgStreamWrite(stream, text(s), static_cast<uint32_t>(n)));
}
bool write_array(SgStream* stream, const SgUserDataArray& a) {
  if (!write_text(stream, a.name) || !write_i32(stream, a.format) || !write_i32(stream, a.count)) return false;
  if (!a.elements) return true;
  if (a.format != 3) return qzsg_SgStreamWrite(stream, elements(a), 4u * static_cast<uint32_t>(a.count)) != nullptr;
  for (int32_t e = 0; e < a.count; ++e)
    if (!write_text(stream, elements(a)[e])) return false;
  return true;
}

int32_t set_slots(const SgUserDataList* l) {
  int32_t n = 0;
  if (const SgUserDataArray* a = slots(l))
    for (int32_t i = 0; i < l->count; ++i) n += a[i].format != 0;
  return n;
}

}  // namespace

void* qzsg_func_003bbe60(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgUserDataOpenCount, qz_guest_read32(kSgUserDataOpenCount) + 1);
  return instance;
}

void* qzsg_func_003bbe80(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgUserDataOpenCount, qz_guest_read32(kSgUserDataOpenCount) - 1);
  return instance;
}

void* qzsg_UserDataObjectConstruct(void* object, int32_t offset, int32_t) {
  *list_of(object, offset) = SgUserDataList{0, 0};
  return object;
}

void* qzsg_func_003bcbe0(void* object, int32_t offset, int32_t) {
  release_arrays(list_of(object, offset));
  return object;
}

void* qzsg_func_003bcc80(void* destination, const void* source, int32_t offset, int32_t) {
  SgUserDataList* d = list_of(destination, offset);
  const SgUserDataList* s = list_of(source, offset);
  release_arrays(d);
  if (s->count <= 0 || !s->slots) return destination;
  const uint32_t bytes = sizeof(SgUserDataArray) * static_cast<uint32_t>(s->count);
  const GuestAddress table = sg_malloc_guest(bytes, kSgUserDataHint);
  // No memory for the table: the copy has no arrays rather than a table it cannot hold.
  if (!table) return destination;
  std::memset(qz_g2h(table), 0, bytes);
  d->count = s->count;
  d->slots = table;
  SgUserDataArray* to = slots(d);
  const SgUserDataArray* from = slots(s);
  for (int32_t i = 0; i < s->count; ++i) {
    to[i].format = from[i].format;
    to[i].count = from[i].count;
    to[i].name = duplicate(from[i].name, kSgUserDataCopyHint);
    if (!from[i].elements) continue;
    const uint32_t n = static_cast<uint32_t>(qzsg_func_003bd110(from[i].format)) * static_cast<uint32_t>(from[i].count);
    to[i].elements = sg_malloc_guest(n, kSgUserDataHint);
    // Elements that cannot be held leave an empty array, which writes consistently.
    if (!to[i].elements) {
      to[i].count = 0;
      continue;
    }
    if (from[i].format == 3) {
      for (int32_t e = 0; e < from[i].count; ++e)
        elements(to[i])[e] = duplicate(elements(from[i])[e], kSgUserDataCopyHint);
    } else {
      std::memcpy(qz_g2h(to[i].elements), qz_g2h(from[i].elements), n);
    }
  }
  return destination;
}

SgStream* qzsg_func_003bcd50(SgStream* stream, int32_t, void* object, int32_t offset, int32_t) {
  SgUserDataList* l = list_of(object, offset);
  int32_t count = 0;
  // A count that cannot be read or held leaves the object without arrays.
  if (!read_i32(stream, &count) || count <= 0 || count > 0x0FFFFFFF) return stream;
  const uint32_t bytes = sizeof(SgUserDataArray) * static_cast<uint32_t>(count);
  const GuestAddress table = sg_malloc_guest(bytes, kSgUserDataHint);
  if (!table) return stream;
  std::memset(qz_g2h(table), 0, bytes);
  l->count = count;
  l->slots = table;
  SgUserDataArray* a = slots(l);
  for (int32_t i = 0; i < count; ++i) {
    if (!read_array(stream, a[i])) {
      // The array that failed stays empty like the ones after it.
      release_array(a[i]);
      a[i] = SgUserDataArray{0, 0, 0, 0};
      break;
    }
  }
  return stream;
}

SgStream* qzsg_UserDataObjectStreamWrite(SgStream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  const SgUserDataList* l = list_of(object, offset);
  const int32_t n = set_slots(l);
  if (n == 0 || !write_i32(stream, n)) return stream;
  const SgUserDataArray* a = slots(l);
  for (int32_t i = 0; i < l->count; ++i)
    if (a[i].format != 0 && !write_array(stream, a[i])) break;
  return stream;
}

int32_t qzsg_func_003bce50(const void* object, int32_t offset, int32_t) {
  const SgUserDataList* l = list_of(object, offset);
  if (set_slots(l) == 0) return 0;
  int32_t size = 4;
  const SgUserDataArray* a = slots(l);
  for (int32_t i = 0; i < l->count; ++i) {
    if (a[i].format == 0) continue;
    size += 12;
    if (a[i].name) size += static_cast<int32_t>(std::strlen(text(a[i].name))) + 1;
    if (a[i].format == 1 || a[i].format == 2) {
      size += 4 * a[i].count;
    } else if (a[i].format == 3) {
      for (int32_t e = 0; e < a[i].count; ++e) {
        const GuestAddress s = a[i].elements ? elements(a[i])[e] : 0;
        size += 4 + (s ? static_cast<int32_t>(std::strlen(text(s))) + 1 : 0);
      }
    }
  }
  return size;
}

int32_t qzsg_func_003bd110(int32_t format) { return format >= 1 && format <= 3 ? 4 : 0; }

QZ_HOSTFN(qzsg_func_003bbe60, "ppii");
QZ_HOSTFN(qzsg_func_003bbe80, "ppii");
QZ_HOSTFN(qzsg_UserDataObjectConstruct, "ppii");
QZ_HOSTFN(qzsg_func_003bcbe0, "ppii");
QZ_HOSTFN(qzsg_func_003bcc80, "pppii");
QZ_HOSTFN(qzsg_func_003bcd50, "ppipii");
QZ_HOSTFN(qzsg_UserDataObjectStreamWrite, "ppipii");
QZ_HOSTFN(qzsg_func_003bce50, "ipii");
