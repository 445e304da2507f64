// Panel resources: the panel archive by scenario, taken apart in one frame into the shared texture
// sets, the party members' sets and own copies of the message files; the tutorial archive's three
// message files on demand; the getters and the release.
#include "Main/Battle/Cmd/bp_res.h"

#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bp_res";

const BpResServices kOwn = {H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,
                            datGetScenarioMode, datGetFlag, datGetPartyId, bp_tex_build_set, func_0021cc20};
const BpResServices* sServices = &kOwn;
const BpResServices& s() { return *sServices; }

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
template <class T>
GuestAddress addr(T* p) {
  return p ? qz_h2g(p) : 0;
}

// The record, checked through the assertion hook.
// Mend (every operation): with no record the operation does nothing and gives nothing; the console
// went on through the null record.
BpResWork* bound() {
  BpResWork* w = bp_res_work();
  if (!w) Q_Assert(kSource, 89);
  return w;
}

// What becomes of the panel archive's members 0 to 12: a shared texture set or a message file.
struct MemberUse {
  bool texture;
  int32_t slot;
};
constexpr MemberUse kMembers[13] = {{true, 0},  {true, 3},  {true, 4},  {true, 5},  {true, 1},
                                    {false, 3}, {false, 4}, {false, 1}, {true, 6},  {false, 0},
                                    {true, 2},  {false, 2}, {false, 5}};

const void* member(GuestAddress request, int32_t index, uint32_t* size) {
  *size = 0;
  return s().archive_get_file(at<HCdvdRequest>(request), index, size);
}

// Mend: a member the archive lacks builds no set and makes no copy (the console used the null
// member).
GuestAddress build_set(GuestAddress request, int32_t index) {
  uint32_t size;
  const void* m = member(request, index, &size);
  return m ? addr(s().tex_set_build(m, size)) : 0;
}

// A byte-exact copy of a member in its own engine block, so that it outlives the request.
GuestAddress copy_member(GuestAddress request, int32_t index) {
  uint32_t size;
  const void* m = member(request, index, &size);
  if (!m) return 0;
  void* block = kwln::sg_malloc(size, kBpResAllocHint);
  if (!block) return 0;  // Mend: no memory, no copy
  func_00521250(block, m, size);
  return qz_h2g(block);
}

void drop(GuestAddress* request) {
  if (HCdvdRequest* r = at<HCdvdRequest>(*request)) s().destroy_request(r);
  *request = 0;
}
void destroy_set(GuestAddress set) {
  if (BpTexSet* t = at<BpTexSet>(set)) s().tex_set_destroy(t);
}
void free_block(GuestAddress block) {
  if (block) kwln::sg_free(qz_g2h(block));
}

const char* panel_archive() {
  if (s().scenario_mode() == 0) return "snd_benc/panel/bp_all.bin";
  return s().get_flag(kBpResAgsFlag) ? "snd_benc/panel/AGS_bp_all.bin" : "snd_benc/panel/AGS2_bp_all.bin";
}

bool party_sets_built(const BpResWork* w) {
  for (int32_t i = 0; i < w->partyCount && i < 3; ++i)
    if (!(w->loadedFlags & (kBpResMemberSet0 << i))) return false;
  return true;
}

void update_panel(BpResWork* w) {
  if (!(w->pendingFlags & kBpResPanelPending)) return;
  if (!(w->loadedFlags & kBpResPanelLoaded) &&
      cdvd::loaded_or_stop(at<HCdvdRequest>(w->panelRequest), s().is_loaded(at<HCdvdRequest>(w->panelRequest)))) {
    for (int32_t i = 0; i < 13; ++i) {
      const MemberUse& u = kMembers[i];
      if (u.texture)
        w->textureSets[u.slot] = build_set(w->panelRequest, i);
      else
        w->messageFiles[u.slot] = copy_member(w->panelRequest, i);
    }
    // Mend: at most three slots are walked, whatever the count word holds.
    for (int32_t i = 0; i < w->partyCount && i < 3; ++i) {
      const uint32_t bit = kBpResMemberSet0 << i;
      if (w->loadedFlags & bit) continue;
      w->memberTextureSets[i] = build_set(w->panelRequest, bp_res_member_of_character(w->partyIds[i]));
      w->loadedFlags |= bit;
    }
    w->loadedFlags |= kBpResPanelLoaded;
    drop(&w->panelRequest);
  }
  if ((w->loadedFlags & kBpResPanelLoaded) && party_sets_built(w)) w->pendingFlags &= ~kBpResPanelPending;
}

void update_tutorial(BpResWork* w) {
  if (!(w->pendingFlags & kBpResTutorialPending) ||
      !cdvd::loaded_or_stop(at<HCdvdRequest>(w->tutorialRequest), s().is_loaded(at<HCdvdRequest>(w->tutorialRequest))))
    return;
  w->pendingFlags &= ~kBpResTutorialPending;
  if (w->loadedFlags & kBpResTutorialLoaded) Q_Assert(kSource, 357);
  for (int32_t i = 0; i < 3; ++i) w->tutorialFiles[i] = copy_member(w->tutorialRequest, i);
  w->loadedFlags |= kBpResTutorialLoaded;
  drop(&w->tutorialRequest);
}

void* message(const BpResWork* w, int32_t slot, int line) {
  if (!(w->loadedFlags & kBpResPanelLoaded)) Q_Assert(kSource, line);
  return w->messageFiles[slot] ? qz_g2h(w->messageFiles[slot]) : nullptr;
}

}  // namespace

void bpResUseServices(const BpResServices* services) { sServices = services ? services : &kOwn; }

BpResWork* bp_res_work() { return at<BpResWork>(qz_guest_read32(kBpResWorkPointer)); }

int32_t bp_res_member_of_character(int32_t id) { return id <= 5 ? id + 11 : id + 10; }

void bpResInit(void* block) {
  if (!block) return;  // Mend: no block, no record
  // Departure: the whole record is cleared. The engine's allocator does not zero the facade's
  // block, and the getters read the fields before the archive has loaded.
  std::memset(block, 0, sizeof(BpResWork));
  qz_guest_write32(kBpResWorkPointer, qz_h2g(block));
}
QZ_HOSTFN(bpResInit, "vp");

void bpResRequestPanelArchive() {
  BpResWork* w = bound();
  if (!w) return;
  w->panelRequest = addr(s().request(panel_archive(), 1));
  w->partyCount = 0;
  for (int32_t position = 0; position < 3; ++position) {
    const int32_t id = s().party_id(position);
    if ((id & 0xFFFF) == 0) continue;
    w->partyIds[w->partyCount] = static_cast<int16_t>(id);
    w->slotReserved[w->partyCount] = 0;
    ++w->partyCount;
  }
  w->pendingFlags |= kBpResPanelPending;
}
QZ_HOSTFN(bpResRequestPanelArchive, "v");

int32_t bpRes0021bab0() {
  const BpResWork* w = bound();
  return w ? static_cast<int32_t>(w->pendingFlags & kBpResPanelPending) : 0;
}
QZ_NATIVE(0x21BAB0, bpRes0021bab0, "i");

void bpRes0021bb00(int32_t kind) {
  if (BpResWork* w = bound()) w->overlayKind = kind;
}
QZ_NATIVE(0x21BB00, bpRes0021bb00, "vi");

int32_t func_0021bb50() { return 0; }
QZ_NATIVE(0x21BB50, func_0021bb50, "i");

void bpResUpdate() {
  BpResWork* w = bound();
  if (!w) return;
  update_panel(w);
  update_tutorial(w);
}
QZ_HOSTFN(bpResUpdate, "v");

void func_0021c7e0() {}
QZ_NATIVE(0x21C7E0, func_0021c7e0, "v");

void bpResShutdown() {
  BpResWork* w = bound();
  if (!w) return;
  if (w->loadedFlags & kBpResPanelLoaded) {
    for (GuestAddress set : w->textureSets) destroy_set(set);
    for (GuestAddress file : w->messageFiles) free_block(file);
  }
  if (w->loadedFlags & kBpResTutorialLoaded) bpRes0021c930();
  for (int32_t i = 0; i < 3; ++i)
    if (w->loadedFlags & (kBpResMemberSet0 << i)) destroy_set(w->memberTextureSets[i]);
  qz_guest_write32(kBpResWorkPointer, 0);
}
QZ_HOSTFN(bpResShutdown, "v");

void bpRes0021c930() {
  BpResWork* w = bound();
  if (!w) return;
  if (!(w->loadedFlags & kBpResTutorialLoaded)) Q_Assert(kSource, 502);
  for (GuestAddress& file : w->tutorialFiles) {
    free_block(file);
    file = 0;  // Mend: a second release frees nothing (the console freed the same blocks again)
  }
  w->loadedFlags &= ~kBpResTutorialLoaded;
}
QZ_NATIVE(0x21C930, bpRes0021c930, "v");

void bpResRequestTutorialArchive() {
  BpResWork* w = bound();
  if (!w) return;
  // Departure: requested as an archive (mode 1). The file service counts members only for archive
  // requests and gives a plain file's request one member, so members 1 and 2 would be missing.
  w->tutorialRequest = addr(s().request(kBpResTutorialFile, 1));
  w->pendingFlags |= kBpResTutorialPending;
}
QZ_HOSTFN(bpResRequestTutorialArchive, "v");

int32_t bpRes0021c860() {
  const BpResWork* w = bound();
  return w ? static_cast<int32_t>(w->pendingFlags & kBpResTutorialPending) : 0;
}
QZ_NATIVE(0x21C860, bpRes0021c860, "i");

// ---- Getters ----

BpTexSet* bpResGetTexture(int32_t index) {
  const BpResWork* w = bound();
  // Mend: an index outside 0 to 6 gives no set (the console read the words beside the table).
  if (!w || index < 0 || index >= 7) return nullptr;
  return at<BpTexSet>(w->textureSets[index]);
}
QZ_HOSTFN(bpResGetTexture, "pi");

BpTexSet* func_0021c450(int32_t charId) {
  const BpResWork* w = bound();
  if (!w) return nullptr;
  const auto id = static_cast<int16_t>(charId);
  if (id == 1) {
    if (!(w->loadedFlags & kBpResPanelLoaded)) Q_Assert(kSource, 403);
    return at<BpTexSet>(w->textureSets[5]);
  }
  for (int32_t i = 0; i < w->partyCount && i < 3; ++i)
    if (w->partyIds[i] == id) return at<BpTexSet>(w->memberTextureSets[i]);
  Q_Assert(kSource, 414);
  return nullptr;  // a character outside the recorded party has no set
}
QZ_NATIVE(0x21C450, func_0021c450, "pi");

void* func_0021c550(int32_t index) {
  const BpResWork* w = bound();
  // Mend: an index outside 0 to 2 gives no file (the console read past the table).
  if (!w || index < 0 || index > 2) return nullptr;
  return message(w, 3 + index, 425);
}
QZ_NATIVE(0x21C550, func_0021c550, "pi");

void* bpResGetTacticsMessage() {
  const BpResWork* w = bound();
  return w ? message(w, 1, 433) : nullptr;
}
QZ_HOSTFN(bpResGetTacticsMessage, "p");

void* func_0021c640() {
  const BpResWork* w = bound();
  return w ? message(w, 0, 441) : nullptr;
}
QZ_NATIVE(0x21C640, func_0021c640, "p");

void* func_0021c6b0() {
  const BpResWork* w = bound();
  return w ? message(w, 2, 449) : nullptr;
}
QZ_NATIVE(0x21C6B0, func_0021c6b0, "p");

void* func_0021c720() {
  const BpResWork* w = bound();
  return w ? message(w, 5, 457) : nullptr;
}
QZ_NATIVE(0x21C720, func_0021c720, "p");

void* func_0021c790(int32_t index) {
  bound();  // the raster does not depend on the record
  return bsRootGetRaster(index);
}
QZ_NATIVE(0x21C790, func_0021c790, "pi");

void* func_0021c8b0(int32_t index) {
  const BpResWork* w = bound();
  if (!w || index < 0 || index > 2) return nullptr;  // Mend: only files 0 to 2 exist
  if (!(w->loadedFlags & kBpResTutorialLoaded)) Q_Assert(kSource, 492);
  return w->tutorialFiles[index] ? qz_g2h(w->tutorialFiles[index]) : nullptr;
}
QZ_NATIVE(0x21C8B0, func_0021c8b0, "pi");
