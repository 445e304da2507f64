// String objects of 2D scenes (kind 4): a line of text in a named font, drawn with its own brush
// at a given height inside the object's transformation; read from the scene's stream.
#include <cstring>

#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kTextHint = 0x301A7, kReadHint = 0x101A7;
constexpr int32_t kFontPlugin = 0x190;
constexpr uint32_t kSetUpClears = 1;

Sgt2dObject* object_at(GuestAddress a) { return qz_guest_ptr<Sgt2dObject>(a); }
GuestAddress data_of(GuestAddress object) { return object + offsetof(Sgt2dObject, label); }
void* host(GuestAddress a) { return qz_g2h(a); }

// Reads exactly n bytes; false on a short read.
bool read_exactly(GuestAddress stream, void* to, uint32_t n) { return qzsg_SgStreamRead(host(stream), to, n) == n; }

// Mend: the stream's lengths are signed; a negative one or one past 65,535 is refused (L = -3
// would allocate nothing and read 2^32 - 2 bytes, N = 0x7FFFFFFF would wrap N + 1).
bool length_fits(int32_t n) { return n >= 0 && n <= kStringLengthLimit; }

}  // namespace

GuestAddress func_004ad480(GuestAddress stringData, GuestAddress text) {
  auto* d = qz_guest_ptr<String2dData>(stringData);
  const bool wide = d->fontEntry && FUN_004a9bd0(qz_guest_ptr<Font2dEntry>(d->fontEntry)->font);
  const auto* p = static_cast<const uint8_t*>(host(text));
  uint32_t length = 0, size = 0;
  if (wide) {
    while (p[length] || p[length + 1]) length += 2;
    size = length + 2;
  } else {
    length = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(p)));
    size = length + 1;
  }
  d->text = sg_malloc_guest(size, kTextHint);
  if (!d->text) return 0;
  func_00521250(host(d->text), p, size);
  d->length = static_cast<int32_t>(length);
  return stringData;
}
QZ_NATIVE(0x4AD480, func_004ad480, "iii");

GuestAddress func_004ad700(GuestAddress object, GuestAddress fontName) {
  Sgt2dObject* o = object_at(object);
  o->label.fontEntry = fontName ? func_004a9a80(fontName) : 0;
  if (o->label.fontEntry) return object;
  sg_error(kFontPlugin, 0);
  o->flags |= kSgt2dFontMissing;
  return 0;
}
QZ_NATIVE(0x4AD700, func_004ad700, "iii");

GuestAddress func_004ad5b0(GuestAddress object, GuestAddress text, GuestAddress fontName) {
  Sgt2dObject* o = object_at(object);
  o->label.height = 1.0f;
  o->flags &= ~kSetUpClears;
  o->label.brush = func_004a5470();
  if (!o->label.brush) return 0;
  func_004ad700(object, fontName);
  if (!text) {
    o->label.text = 0;
    o->label.length = 0;
  } else if (!func_004ad480(data_of(object), text)) {
    func_004a5540(host(o->label.brush));
    o->label.brush = 0;
    return 0;
  }
  return object;
}
QZ_NATIVE(0x4AD5B0, func_004ad5b0, "iiii");

int func_004ad6a0(GuestAddress object) {
  Sgt2dObject* o = object_at(object);
  if (o->label.text) sg_free_guest(o->label.text);
  if (o->label.brush) return func_004a5540(host(o->label.brush));
  return 1;
}
QZ_NATIVE(0x4AD6A0, func_004ad6a0, "ii");

GuestAddress func_004ad750(GuestAddress object) {
  Sgt2dObject* o = object_at(object);
  if ((o->flags & (kSgt2dFontMissing | kSgt2dVisible)) != kSgt2dVisible) return object;
  // Mend (guard): a label whose body failed before its brush or font was set draws nothing; a
  // scene draws such a child like any other.
  if (!o->label.brush || (o->label.text && !o->label.fontEntry)) return object;
  // Linux form: the position the show function advances lives in the drawer's stack frame on the
  // console; here it is an engine allocation for the call (no position, no draw).
  const GuestAddress position = sg_malloc_guest(2 * sizeof(float), kReadHint);
  if (!position) return object;
  qz_guest_write32(position, 0);
  qz_guest_write32(position + 4, 0);
  const bool pushed = t2d_push_object(object);
  {
    const Brush2dTint tint(qz_guest_ptr<Brush2d>(o->label.brush), o->colourMult, o->colourOffset);
    if (o->label.text)
      FUN_004a9a70(qz_guest_ptr<Font2dEntry>(o->label.fontEntry)->font, o->label.text, position, o->label.brush,
                   o->label.height);
    if (pushed) func_004aad50();  // Mend: pop only after a push the stack took.
  }
  sg_free_guest(position);
  return object;
}
QZ_NATIVE(0x4AD750, func_004ad750, "ii");

GuestAddress func_004ad940(GuestAddress object, GuestAddress stream) {
  int32_t length = 0, nameLength = 0;
  float height = 0.0f;
  if (!read_exactly(stream, &length, 4) || !read_exactly(stream, &height, 4)) return 0;
  if (!length_fits(length)) return 0;
  const uint32_t l = static_cast<uint32_t>(length);
  // Mend: one byte more than the two zero bytes after the text, so that a two-byte text whose
  // stream terminator is not 0 still ends in a zero unit inside the buffer.
  const GuestAddress buffer = sg_malloc_guest(l + 4, kReadHint);
  if (!buffer) return 0;
  GuestAddress name = 0;
  auto release = [&] {
    if (name) sg_free_guest(name);
    sg_free_guest(buffer);
    return GuestAddress{0};
  };
  if (!read_exactly(stream, host(buffer), l + 1) || !read_exactly(stream, &nameLength, 4)) return release();
  func_00521408(static_cast<uint8_t*>(host(buffer)) + l + 1, 0, 3);
  if (!length_fits(nameLength)) return release();
  if (nameLength > 0) {
    const uint32_t n = static_cast<uint32_t>(nameLength);
    name = sg_malloc_guest(n + 1, kReadHint);
    if (!name) return release();
    if (!read_exactly(stream, host(name), n + 1)) return release();
    // Mend: the name ends at its length whatever byte the stream holds there.
    static_cast<char*>(host(name))[n] = 0;
  }
  if (!func_004ad5b0(object, buffer, name)) return release();
  if (!qzsg_SgStreamFindChunk(host(stream), kBrushChunk, nullptr, nullptr)) return release();
  if (!func_004a6530(object_at(object)->label.brush, stream)) return release();
  object_at(object)->label.height = height;
  release();  // the temporaries go; the object keeps its own copy of the text
  return object;
}
QZ_NATIVE(0x4AD940, func_004ad940, "iii");
