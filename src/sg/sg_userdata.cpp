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

// An element block of n bytes, zeroed. At least 4 bytes are taken: an array of no elements keeps
// a block, so it never reads as a free slot that hides the arrays after it from lookups.
GuestAddress element_block(uint32_t n, uint32_t hint) {
  const uint32_t bytes = n < 4 ? 4 : n;
  const GuestAddress b = sg_malloc_guest(bytes, hint);
  if (b) std::memset(qz_g2h(b), 0, bytes);
  return b;
}

// The sub-chunk being read: no read takes more than the bytes it has left.
struct Reader {
  SgStream* stream;
  uint32_t left;
  bool read(void* buffer, uint32_t n) {
    if (n > left || qzsg_SgStreamRead(stream, buffer, n) != n) return false;
    left -= n;
    return true;
  }
  bool i32(int32_t* v) { return read(v, 4); }
  // A block of n bytes read raw, or 0 (freed again on a short read).
  GuestAddress block(uint32_t n) {
    if (n > left) return 0;
    const GuestAddress b = sg_malloc_guest(n, kSgUserDataHint);
    if (!b) return 0;
    if (!read(qz_g2h(b), n)) {
      sg_free_guest(b);
      return 0;
    }
    return b;
  }
  // A NUL-terminated text of n bytes (a text read without its terminator is ended at its last byte).
  GuestAddress text(int32_t n) {
    const GuestAddress t = block(static_cast<uint32_t>(n));
    if (t) static_cast<char*>(qz_g2h(t))[n - 1] = 0;
    return t;
  }
};

// One array from the stream; false at the first failure (the slot keeps what was read).
// Mend: counts and lengths are bounded by what is left of the sub-chunk, and names and strings
// are terminated, so damaged data neither allocates past its size nor reads past its chunk.
bool read_array(Reader& r, SgUserDataArray& a) {
  int32_t nameLength = 0;
  if (!r.i32(&nameLength)) return false;
  if (nameLength > 0) {
    a.name = r.text(nameLength);
    if (!a.name) return false;
  }
  if (!r.i32(&a.format) || !r.i32(&a.count)) return false;
  if (a.format < 1 || a.format > 3 || a.count < 0 || static_cast<uint32_t>(a.count) > r.left / 4) return false;
  const uint32_t bytes = 4u * static_cast<uint32_t>(a.count);
  a.elements = element_block(bytes, kSgUserDataHint);
  if (!a.elements) return false;
  if (a.format != 3) return r.read(qz_g2h(a.elements), bytes);
  for (int32_t e = 0; e < a.count; ++e) {
    int32_t n = 0;
    if (!r.i32(&n)) return false;
    if (n <= 0) continue;
    const GuestAddress t = r.text(n);
    if (!t) return false;
    elements(a)[e] = t;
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
    to[i].elements = element_block(n, kSgUserDataHint);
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

SgStream* qzsg_func_003bcd50(SgStream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  SgUserDataList* l = list_of(object, offset);
  Reader r{stream, length > 0 ? static_cast<uint32_t>(length) : 0};
  int32_t count = 0;
  // A count that cannot be read, or one the sub-chunk's bytes cannot even begin (4 bytes at
  // least each), leaves the object without arrays; a damaged array further on keeps those before it.
  if (r.i32(&count) && count > 0 && static_cast<uint32_t>(count) <= r.left / 4) {
    const uint32_t bytes = sizeof(SgUserDataArray) * static_cast<uint32_t>(count);
    if (const GuestAddress table = sg_malloc_guest(bytes, kSgUserDataHint)) {
      std::memset(qz_g2h(table), 0, bytes);
      l->count = count;
      l->slots = table;
      SgUserDataArray* a = slots(l);
      for (int32_t i = 0; i < count; ++i) {
        if (!read_array(r, a[i])) {
          // The array that failed stays empty like the ones after it.
          release_array(a[i]);
          a[i] = SgUserDataArray{0, 0, 0, 0};
          break;
        }
      }
    }
  }
  // Mend: the read ends at the end of its sub-chunk; a stream that cannot get there fails.
  if (r.left && !qzsg_SgStreamSkip(stream, r.left)) return nullptr;
  return stream;
}

SgStream* qzsg_UserDataObjectStreamWrite(SgStream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  const SgUserDataList* l = list_of(object, offset);
  const int32_t n = set_slots(l);
  if (n == 0) return stream;
  // Mend: a refused write fails the write rather than leaving a short sub-chunk unreported.
  if (!write_i32(stream, n)) return nullptr;
  const SgUserDataArray* a = slots(l);
  for (int32_t i = 0; i < l->count; ++i)
    if (a[i].format != 0 && !write_array(stream, a[i])) return nullptr;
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

// ---- Arrays on objects ----

namespace {

SgUserDataList* extension(GuestAddress object, int32_t kind) {
  return qz_guest_ptr<SgUserDataList>(object + qz_guest_read32(kSgUserDataResults + 8u * static_cast<uint32_t>(kind)));
}

int32_t in_use(const SgUserDataList* l) {
  int32_t n = 0;
  if (const SgUserDataArray* a = slots(l))
    for (int32_t i = 0; i < l->count; ++i) n += a[i].elements != 0;
  return n;
}

GuestAddress array_at(const SgUserDataList* l, int32_t index) {
  if (index >= l->count || !l->slots) return 0;
  return l->slots + sizeof(SgUserDataArray) * static_cast<uint32_t>(index);
}

SgUserDataArray* array(GuestAddress a) { return qz_guest_ptr<SgUserDataArray>(a); }
uint32_t* element(GuestAddress a, int32_t i) {
  return qz_guest_ptr<uint32_t>(array(a)->elements + 4u * static_cast<uint32_t>(i));
}

}  // namespace

int32_t qzsg_func_003bc9c0(GuestAddress ext, GuestAddress name, int32_t format, int32_t count) {
  SgUserDataList* l = qz_guest_ptr<SgUserDataList>(ext);
  int32_t index = -1;
  if (const SgUserDataArray* a = slots(l))
    for (int32_t i = 0; i < l->count && index < 0; ++i)
      if (!a[i].elements) index = i;
  if (index < 0) {
    const uint32_t old = static_cast<uint32_t>(l->count);
    const GuestAddress table = sg_malloc_guest(sizeof(SgUserDataArray) * (old + 1), kSgUserDataHint);
    if (!table) return -1;
    if (l->slots) {
      std::memcpy(qz_g2h(table), qz_g2h(l->slots), sizeof(SgUserDataArray) * old);
      sg_free_guest(l->slots);
    }
    l->slots = table;
    slots(l)[old] = SgUserDataArray{0, 0, 0, 0};
    index = l->count++;
  }
  SgUserDataArray& a = slots(l)[index];
  // A count whose block size would wrap gets no block.
  if (count < 0 || count > 0x3FFFFFFF) return -1;
  a.elements = element_block(static_cast<uint32_t>(qzsg_func_003bd110(format)) * static_cast<uint32_t>(count),
                             kSgUserDataHint);
  if (!a.elements) return -1;
  a.name = duplicate(name, kSgUserDataCopyHint);
  a.format = format;
  a.count = count;
  return index;
}

int32_t SgpMaterialAddUserDataArray(GuestAddress material, GuestAddress name, int32_t format, int32_t count) {
  return qzsg_func_003bc9c0(qz_h2g(extension(material, kSgUserDataMaterialKind)), name, format, count);
}
int32_t SgpMaterialGetUserDataArrayCount(GuestAddress material) {
  return in_use(extension(material, kSgUserDataMaterialKind));
}
GuestAddress SgpMaterialGetUserDataArray(GuestAddress material, int32_t index) {
  return array_at(extension(material, kSgUserDataMaterialKind), index);
}
int32_t qzsg_func_003bcf10(GuestAddress frame) { return in_use(extension(frame, kSgUserDataFrameKind)); }
GuestAddress qzsg_func_003bcf60(GuestAddress frame, int32_t index) {
  return array_at(extension(frame, kSgUserDataFrameKind), index);
}

GuestAddress SgpUserDataArrayGetName(GuestAddress a) { return array(a)->name; }
int32_t SgpUserDataArrayGetFormat(GuestAddress a) { return array(a)->format; }
int32_t qzsg_func_003bd060(GuestAddress a) { return array(a)->count; }
int32_t func_0048ef30(GuestAddress a) { return qzsg_func_003bd060(a); }
int32_t SgpUserDataArrayGetInt(GuestAddress a, int32_t i) { return static_cast<int32_t>(*element(a, i)); }
float qzsg_func_003bd090(GuestAddress a, int32_t i) {
  float v;
  std::memcpy(&v, element(a, i), 4);
  return v;
}
uint32_t func_0048ef80(GuestAddress a, int32_t i) { return *element(a, i); }
void SgpUserDataArraySetInt(GuestAddress a, int32_t i, int32_t v) { *element(a, i) = static_cast<uint32_t>(v); }
void qzsg_func_003bd0f0(GuestAddress a, int32_t i, float v) { std::memcpy(element(a, i), &v, 4); }

QZ_NATIVE(0x48EF80, func_0048ef80, "iii");
QZ_NATIVE(0x48EF30, func_0048ef30, "ii");

QZ_HOSTFN(qzsg_func_003bbe60, "ppii");
QZ_HOSTFN(qzsg_func_003bbe80, "ppii");
QZ_HOSTFN(qzsg_UserDataObjectConstruct, "ppii");
QZ_HOSTFN(qzsg_func_003bcbe0, "ppii");
QZ_HOSTFN(qzsg_func_003bcc80, "pppii");
QZ_HOSTFN(qzsg_func_003bcd50, "ppipii");
QZ_HOSTFN(qzsg_UserDataObjectStreamWrite, "ppipii");
QZ_HOSTFN(qzsg_func_003bce50, "ipii");
