// The evolution scene's resources: the evolution archive (ground images, a card texture and four
// effect files, copied out) and a copy of the fusion message file with the arrival lines,
// requested from the file service and taken apart by the per-frame loader.
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/brp_birth.h"
#include "Main/Battle/Result/btl_result.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/brp_res";
// The assertion lines are not known for this unit: every report carries line 0.
constexpr int kLine = 0;

GuestAddress sWork = 0;  // the module pointer

// The scene and its resources share one seam.
const BrpBirthCalls& calls() { return brp_birth_current_calls(); }

BrpResWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kLine);
    return nullptr;
  }
  return qz_guest_ptr<BrpResWork>(sWork);
}
HCdvdRequest* request_at(GuestAddress g) { return g ? qz_guest_ptr<HCdvdRequest>(g) : nullptr; }
GuestAddress addr(const void* p) { return p ? qz_h2g(p) : 0; }

// A copy of `size` bytes in an allocation of its own, 0 when there is none to copy or no memory.
GuestAddress copy_of(const void* data, uint32_t size) {
  if (!data) return 0;  // Mend: a missing member has nothing to copy.
  void* copy = sg_malloc(size, kBrpResAllocHint);
  if (!copy) return 0;  // Mend: no memory, no copy (the console copied through a null block).
  std::memcpy(copy, data, size);
  return qz_h2g(copy);
}

void install_archive(BrpResWork* w) {
  HCdvdRequest* r = request_at(w->archiveRequest);
  uint32_t size = 0;
  const void* ground = calls().archive_get_file(r, kBrpResGroundMember, &size);
  calls().ground_rasters(ground, size);  // bounded by the member's size
  // Mend: the card member is made into rasters bounded by its size (the console's maker had none).
  size = 0;
  const void* cards = calls().archive_get_file(r, kBrpResCardMember, &size);
  calls().card_texture_install(cards, size);
  for (int n = 0; n < 4; ++n) {
    size = 0;
    const void* member = calls().archive_get_file(r, kBrpResFirstEffectMember + n, &size);
    w->effectFiles[n] = copy_of(member, size);
  }
  w->loaded |= kBrpResArchive;
  calls().destroy_request(r);
  w->archiveRequest = 0;
  w->pending &= ~kBrpResArchive;
}

void install_message(BrpResWork* w) {
  HCdvdRequest* r = request_at(w->messageRequest);
  w->messageFile = r && r->data ? copy_of(qz_g2h(r->data), r->size) : 0;
  w->loaded |= kBrpResMessage;
  calls().destroy_request(r);
  w->messageRequest = 0;
  w->pending &= ~kBrpResMessage;
}

void free_copy(GuestAddress* g) {
  if (*g) sg_free(qz_g2h(*g));
  *g = 0;
}

}  // namespace

BrpResWork* brpResGetWork() { return sWork ? qz_guest_ptr<BrpResWork>(sWork) : nullptr; }

void brpRes0024ba30(void* work) {
  sWork = qz_h2g(work);
  auto* w = static_cast<BrpResWork*>(work);
  w->pending = 0;
  w->loaded = 0;
}
QZ_NATIVE(0x24BA30, brpRes0024ba30, "vp");

void brpResRequestBirthArchive() {
  BrpResWork* w = bound();
  if (!w) return;
  if (w->loaded & kBrpResArchive) Q_Assert(kSource, kLine);
  w->archiveRequest = addr(calls().request(sBrpBirthArchivePath, 1));
  w->pending |= kBrpResArchive;
}
QZ_HOSTFN(brpResRequestBirthArchive, "v");

int32_t brpRes0024bed0() {
  const BrpResWork* w = bound();
  return w ? static_cast<int32_t>(w->pending & kBrpResArchive) : 0;
}
QZ_NATIVE(0x24BED0, brpRes0024bed0, "i");

GuestAddress brpRes0024bf20(int32_t n) {
  const BrpResWork* w = bound();
  if (!w || n < 0 || n > 3) return 0;  // Mend: only effect files 0 to 3 exist.
  return w->effectFiles[n];
}
QZ_NATIVE(0x24BF20, brpRes0024bf20, "ii");

void func_0024bf80() {
  BrpResWork* w = bound();
  if (!w) return;
  if ((w->pending | w->loaded) & kBrpResMessage) Q_Assert(kSource, kLine);
  w->messageRequest = addr(calls().request(sBrpCombineMessagePath, 0));
  w->pending |= kBrpResMessage;
}
QZ_NATIVE(0x24BF80, func_0024bf80, "v");

int32_t brpRes0024c040() {
  const BrpResWork* w = bound();
  return w ? static_cast<int32_t>((w->pending >> 1) & 1) : 0;
}
QZ_NATIVE(0x24C040, brpRes0024c040, "i");

GuestAddress brpRes0024c090() {
  const BrpResWork* w = bound();
  if (!w) return 0;
  if (!(w->loaded & kBrpResMessage)) Q_Assert(kSource, kLine);
  return w->messageFile;
}
QZ_NATIVE(0x24C090, brpRes0024c090, "i");

void func_0024bb30() {
  BrpResWork* w = bound();
  if (!w) return;
  auto loaded = [](GuestAddress request) {
    return cdvd::loaded_or_stop(request_at(request), calls().is_loaded(request_at(request)));
  };
  if ((w->pending & kBrpResArchive) && loaded(w->archiveRequest)) install_archive(w);
  if ((w->pending & kBrpResMessage) && loaded(w->messageRequest)) install_message(w);
}
QZ_NATIVE(0x24BB30, func_0024bb30, "v");

void func_0024ba50() {
  BrpResWork* w = bound();
  if (!w) return;
  if (w->loaded & kBrpResArchive)
    for (GuestAddress& f : w->effectFiles) free_copy(&f);
  if (w->loaded & kBrpResMessage) free_copy(&w->messageFile);
  sWork = 0;
}
QZ_NATIVE(0x24BA50, func_0024ba50, "v");
