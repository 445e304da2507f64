// Maestro labels: named numbers read from the .anm file, their names kept as raw bytes in one
// growing text list, looked up by index by messages.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_base.h"
#include "sg/sg_stream.h"

namespace {

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
SgStream* stream_at(GuestAddress a) { return qz_guest_ptr<SgStream>(a); }

void clear_label(Sgt2dLabel* l) { *l = Sgt2dLabel{0, -1, 0, 0}; }

}  // namespace

GuestAddress FUN_004b2e20(GuestAddress at) {
  SgSList* l = qzsg__sgSListCreate(sizeof(Sgt2dLabel), kAnimListHint);
  maestro_at(at)->labels = l ? qz_h2g(l) : 0;
  return l ? at : 0;
}
QZ_NATIVE(0x4B2E20, FUN_004b2e20, "ii");

GuestAddress FUN_004b2bc0() {
  SgSList* l = qzsg__sgSListCreate(1, kAnimListHint);
  return l ? qz_h2g(l) : 0;
}
QZ_NATIVE(0x4B2BC0, FUN_004b2bc0, "i");

int32_t func_004b2bf0(GuestAddress text, GuestAddress source, int32_t length) {
  const int32_t before = qzsg__sgSListGetNumEntries(list_at(text));
  const GuestAddress first = func_004c1f70(text, length, kAnimListHint);
  if (!first) return -1;
  if (source) std::memcpy(qz_g2h(first), qz_g2h(source), uint32_t(length));
  return before;
}
QZ_NATIVE(0x4B2BF0, func_004b2bf0, "iiii");

GuestAddress thunk_FUN_004c21b0(GuestAddress list, int32_t index) {
  return qz_h2g(qzsg__sgSListGetEntry(list_at(list), index));
}

GuestAddress func_004b2c80(GuestAddress at, GuestAddress label, GuestAddress stream) {
  if (!label) {
    void* r = sg_free_list_entry_alloc(qz_g2h(anim2d_pool(4)), kAnimListHint);
    if (!r) return 0;
    label = qz_h2g(r);
    clear_label(static_cast<Sgt2dLabel*>(r));
  }
  int32_t length = 0;
  if (!anim2d_read_i32(stream, &length)) return 0;
  int32_t offset = -1;
  if (length >= 1) {
    // Mend: a name longer than the stream's rest is refused before the text grows by it.
    if (!t2d_count_fits(stream, uint32_t(length), 1, 1)) return 0;
    Sgt2dMaestro* m = maestro_at(at);
    // Mend: a text list whose creation failed is created now, as the other tables are.
    if (!m->labelText) m->labelText = FUN_004b2bc0();
    if (!m->labelText) return 0;
    offset = func_004b2bf0(m->labelText, 0, length);
    if (offset < 0) return 0;
    void* to = qzsg__sgSListGetEntry(list_at(m->labelText), offset);
    if (qzsg_SgStreamRead(stream_at(stream), to, uint32_t(length)) != uint32_t(length)) return 0;
  }
  Sgt2dLabel* l = qz_guest_ptr<Sgt2dLabel>(label);
  l->nameOffset = offset;
  if (!anim2d_read_i32(stream, &l->info) || !anim2d_read_i32(stream, &l->value)) return 0;
  return label;
}
QZ_NATIVE(0x4B2C80, func_004b2c80, "iiii");

GuestAddress func_004b2f10(GuestAddress at, GuestAddress stream) {
  int32_t count = 0;
  // A label takes at least 12 bytes of the stream.
  if (!anim2d_read_count(stream, &count, 12, sizeof(Sgt2dLabel))) return 0;
  if (!count) return at;
  Sgt2dMaestro* m = maestro_at(at);
  if (!m->labels && !FUN_004b2e20(at)) return 0;
  const int32_t first = qzsg__sgSListGetNumEntries(list_at(m->labels));
  if (!func_004c1f70(m->labels, count, kAnimListHint)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    // The list may have moved when it grew; take each entry's address afresh.
    const GuestAddress l = thunk_FUN_004c21b0(maestro_at(at)->labels, first + i);
    clear_label(qz_guest_ptr<Sgt2dLabel>(l));
    if (!func_004b2c80(at, l, stream)) return 0;
  }
  return at;
}
QZ_NATIVE(0x4B2F10, func_004b2f10, "iii");

GuestAddress func_004b3030(GuestAddress at, int32_t index) {
  const GuestAddress labels = maestro_at(at)->labels;
  if (!labels) return 0;
  const int32_t n = qzsg__sgSListGetNumEntries(list_at(labels));
  if (n < 1 || index < 0 || index >= n) return 0;
  return thunk_FUN_004c21b0(labels, index);
}
QZ_NATIVE(0x4B3030, func_004b3030, "iii");

GuestAddress func_004b2e70(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  if (!m->labels) return at;
  const int32_t n = qzsg__sgSListGetNumEntries(list_at(m->labels));
  for (int32_t i = 0; i < n; ++i) clear_label(qz_guest_ptr<Sgt2dLabel>(thunk_FUN_004c21b0(m->labels, i)));
  qzsg__sgSListDestroy(list_at(m->labels));
  m->labels = 0;
  return at;
}
QZ_NATIVE(0x4B2E70, func_004b2e70, "ii");

int func_004b2bd0(GuestAddress text) {
  qzsg__sgSListDestroy(list_at(text));
  return 1;
}
QZ_NATIVE(0x4B2BD0, func_004b2bd0, "ii");
