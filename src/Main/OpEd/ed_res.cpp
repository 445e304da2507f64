// The staff roll's archive: its request by scenario mode, the unpacking of the staff-roll table
// and the binding of its two fonts once loaded, and their release.
#include "Main/OpEd/ed_res.h"

#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/OpEd/ed_calls.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "src/Main/OpEd/ed_res";
// Flag 1 of a request: 256 zero bytes follow the loaded data.
constexpr int32_t kRequestZeroTail = 1;
constexpr int32_t kMemberTable = 0, kMemberLineFont = 1, kMemberCaptionFont = 2;

GuestAddress sWork = 0;

EdResWork* bound(int line) { return edBoundPart<EdResWork>(sWork, kSource, line); }

HCdvdRequest* request_of(const EdResWork* w) { return w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr; }

void load_font(HCdvdRequest* request, int32_t member, int32_t slot) {
  uint32_t size = 0;
  const void* image = edCalls().archive_get_file(request, member, &size);
  void* copy = image && size ? sg_malloc(size, kParamTableAllocHint) : nullptr;
  if (copy) std::memcpy(copy, image, size);
  // Mend: the copy is bound as the slot's own buffer with its size, so that the font is checked
  // against its bytes and the slot's release frees the copy (the image-only binding took no size).
  edCalls().font_load(static_cast<uint8_t>(slot), 0, copy ? qz_h2g(copy) : 0, size);
}

}  // namespace

EdResWork* edResWork() { return sWork ? qz_guest_ptr<EdResWork>(sWork) : nullptr; }

void edResInit(EdResWork* part) {
  part->pending = 0;
  part->loaded = 0;
  // Mend: the block is not zeroed; the words read before they are set start empty.
  part->request = part->table = 0;
  sWork = qz_h2g(part);
}

void edResShutdown() {
  EdResWork* w = bound(40);
  if (!w) return;
  if (w->loaded & kEdResBit) edResDestroy();
  // Mend: a request still pending when the roll ends is released rather than left loading.
  if (HCdvdRequest* r = request_of(w)) edCalls().destroy_request(r);
  w->request = 0;
  w->pending = 0;
  sWork = 0;
}

void edResRequest() {
  EdResWork* w = bound(50);
  if (!w) return;
  if ((w->pending | w->loaded) & kEdResBit) Q_Assert(kSource, 51);
  const char* path = edCalls().scenario() == 0 ? kEdResMainPath : kEdResEpiloguePath;
  HCdvdRequest* r = edCalls().request(path, kRequestZeroTail);
  w->request = r ? qz_h2g(r) : 0;
  w->pending |= kEdResBit;
}

uint32_t edResCheckRequest() {
  EdResWork* w = bound(60);
  return w ? (w->pending & kEdResBit) : 0;
}

void edResUpdate() {
  EdResWork* w = bound(70);
  if (!w || !(w->pending & kEdResBit)) return;
  HCdvdRequest* r = request_of(w);
  // Mend: a request the file service could not make never loads; it ends the wait with nothing
  // loaded instead of holding the staff roll for ever.
  if (r && !cdvd::loaded_or_stop(r, edCalls().is_loaded(r))) return;
  if (r) {
    uint32_t size = 0;
    const void* table = edCalls().archive_get_file(r, kMemberTable, &size);
    ParamTable* t = func_00279940(table, size);
    w->table = t ? qz_h2g(t) : 0;
    load_font(r, kMemberLineFont, kEdFontSlotLine);
    load_font(r, kMemberCaptionFont, kEdFontSlotCaption);
    w->loaded |= kEdResBit;
    edCalls().destroy_request(r);
  }
  w->request = 0;
  w->pending &= ~kEdResBit;
}

ParamTable* edResGetStream() {
  EdResWork* w = bound(80);
  return w && w->table ? qz_guest_ptr<ParamTable>(w->table) : nullptr;
}

void edResDestroy() {
  EdResWork* w = bound(90);
  if (!w) return;
  if (!(w->loaded & kEdResBit)) Q_Assert(kSource, 91);
  if (w->table) func_00279ac0(qz_guest_ptr<ParamTable>(w->table));
  w->table = 0;
  edCalls().font_free(kEdFontSlotLine);
  edCalls().font_free(kEdFontSlotCaption);
  w->loaded &= ~kEdResBit;
}
