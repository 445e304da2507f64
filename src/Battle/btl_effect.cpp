// Battle effects: the effect entries of the units' pools and handles in one battle-wide list that
// the 3D draw task walks (fading, advancing and drawing what each entry holds), the status-effect
// handles, the effect formation slots of the battle effect archive, the boot formation, the skill
// effect script paths and the module's small packets.
#include "Battle/btl_effect.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_formation_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_battle.h"
#include "Graphics/Effect/eff_crossfade.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_fade.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

BtlEffectCalls default_calls() {
  return {btlFormationAllocState, btlFormationSetSlot, btlFormationReleaseState, btlFormationCopyDefault,
          btlFormationCreateWork, btlFormationResetState, func_002ba3a0,          func_002ba900,
          mdlUpdate,              mdlSetColor,            mdlDraw,                mdlDestroy,
          FUN_003252a0,           mdlEffectApplyPackedColor, FUN_00325500,        FUN_003257e0};
}

BtlEffectCalls& calls() {
  static BtlEffectCalls c = default_calls();
  return c;
}

// Choice: the module's records come from the engine allocator with the hint of the formation
// records they hold.
constexpr uint32_t kAllocHint = kSgHintEngine;

BtlEffectEntry* entry_at(GuestAddress a) { return a ? qz_guest_ptr<BtlEffectEntry>(a) : nullptr; }

// The effect list's head word, or null while no battle exists.
GuestAddress* list_head() {
  BtlWork* w = btlWork();
  return w ? &w->effectList : nullptr;
}

void push_head(BtlEffectEntry* e) {
  e->prev = 0;
  e->next = 0;
  GuestAddress* head = list_head();
  if (!head) return;
  const GuestAddress self = qz_h2g(e);
  e->next = *head;
  if (BtlEffectEntry* old = entry_at(*head)) old->prev = self;
  *head = self;
}

void unlink(BtlEffectEntry* e) {
  if (BtlEffectEntry* n = entry_at(e->next)) n->prev = e->prev;
  if (BtlEffectEntry* p = entry_at(e->prev)) {
    p->next = e->next;
  } else if (GuestAddress* head = list_head(); head && *head == qz_h2g(e)) {
    *head = e->next;
  }
  e->prev = e->next = 0;
}

void set_reset_values(BtlEffectEntry* e) {
  e->colour = kBtlEffectResetColour;
  e->fadeStep = kBtlEffectResetStep;
  e->frameCount = 0;
  e->flags = kBtlEffectEnabled;
}

// A zeroed entry with the reset values, pushed at the head of the effect list; null when the
// engine has no memory for it.
BtlEffectEntry* new_entry() {
  auto* e = static_cast<BtlEffectEntry*>(sg_malloc(sizeof(BtlEffectEntry), kAllocHint));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof *e);
  set_reset_values(e);
  push_head(e);
  return e;
}

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }

// A file of the game read at once: its request (dropped by the caller), or null with a line
// naming the file when it could not be requested or read.
HCdvdRequest* read_file(const char* path, const char* what) {
  HCdvdRequest* r = H_Cdvd_Request(path, 0);
  if (!r) {
    fprintf(stderr, "jqpc: btl: the %s \"%s\" cannot be requested; it is not loaded\n", what, path);
    return nullptr;
  }
  H_Cdvd_ReadSync(r);
  if (r->state != kCdvdDone || r->data == 0) {
    fprintf(stderr, "jqpc: btl: the %s \"%s\" could not be read; it is not loaded\n", what, path);
    H_Cdvd_Destroy(r);
    return nullptr;
  }
  return r;
}

// A new kind-2 state bound to a copy of the read file; 0 when no state could be made.
GuestAddress state_over_copy(const HCdvdRequest* r, GuestAddress* store) {
  const GuestAddress state = calls().alloc_state(2);
  *store = state;
  // Mend: without a state there is nothing to bind the copy to.
  if (!state) return 0;
  // Mend: an empty file still gets a buffer of its own (the engine gives none of 0 bytes).
  void* buffer = sg_malloc(r->size ? r->size : 1, kAllocHint);
  if (!buffer) {
    fprintf(stderr, "jqpc: btl: no memory for a formation file of %u bytes; its formation stays empty\n", r->size);
    return state;
  }
  std::memcpy(buffer, qz_g2h(r->data), r->size);
  calls().set_slot(state, qz_h2g(buffer));
  return state;
}

bool loose_files(const BtlWork* w) { return (w->testFlags & kBtlTestLooseEffectFiles) != 0; }

int32_t finish_load(BtlWork* w) {
  w->flags |= kBtlFlagEffectSlotsLoaded;
  return 1;
}

template <class T>
T* payload_as(void* payload) {
  return static_cast<T*>(payload);
}

}  // namespace

BtlEffectCalls btlEffectDefaultCalls() { return default_calls(); }
void btlEffectUseCalls(const BtlEffectCalls* c) { calls() = c ? *c : default_calls(); }

// ---- Pools, entries and the list ----

BtlEffectPool* btlEffectAllocPool() {
  auto* pool = static_cast<BtlEffectPool*>(sg_malloc(sizeof(BtlEffectPool), kAllocHint));
  if (!pool) return nullptr;
  std::memset(pool, 0, sizeof *pool);
  for (GuestAddress& slot : pool->entries) {
    BtlEffectEntry* e = new_entry();
    slot = e ? qz_h2g(e) : 0;
  }
  return pool;
}

void btlEffectFreePool(BtlEffectPool* pool) {
  if (!pool) return;
  for (GuestAddress& slot : pool->entries) {
    if (BtlEffectEntry* e = entry_at(slot)) btlEffectReleaseNode(e);
    slot = 0;
  }
  sg_free(pool);
}

BtlEffectEntry* btlEffectAllocEntry(BtlEffectPool* pool) {
  for (int i = 0; i < kBtlEffectPoolEntries; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    BtlEffectEntry* e = entry_at(pool->entries[i]);
    if ((pool->inUse & bit) || !e) continue;
    btlEffectResetEntry(e);
    pool->inUse |= bit;
    return e;
  }
  return nullptr;
}

int32_t btlEffectFreeEntry(BtlEffectPool* pool, BtlEffectEntry* entry) {
  if (!entry) return 0;
  const GuestAddress a = qz_h2g(entry);
  for (int i = 0; i < kBtlEffectPoolEntries; ++i) {
    if (pool->entries[i] != a) continue;
    btlEffectResetEntry(entry);
    pool->inUse &= ~(uint64_t{1} << i);
    return 1;
  }
  return 0;
}

void btlEffectResetEntry(BtlEffectEntry* e) {
  if (e->formationWork) {
    calls().reset_work(e->formationWork);
    e->formationWork = 0;
  }
  if (e->effectTree) {
    calls().tree_destroy(e->effectTree);
    e->effectTree = 0;
  }
  if (e->model) {
    calls().model_destroy(qz_g2h(e->model));
    e->model = 0;
  }
  set_reset_values(e);
}

void btlEffectReleaseNode(BtlEffectEntry* e) {
  btlEffectResetEntry(e);
  unlink(e);
  sg_free(e);
}

void btlUnitResourceClearFlag(BtlEffectPool* pool) {
  for (GuestAddress a : pool->entries)
    if (BtlEffectEntry* e = entry_at(a)) e->flags &= static_cast<uint16_t>(~kBtlEffectEnabled);
}

void btlEffectReleaseAllNodes() {
  GuestAddress* head = list_head();
  if (!head) return;
  for (BtlEffectEntry* e = entry_at(*head); e;) {
    BtlEffectEntry* next = entry_at(e->next);
    btlEffectReleaseNode(e);
    e = next;
  }
  btlEffectReleaseFormationSlots();
}

void btlEffectDrawAll() {
  GuestAddress* head = list_head();
  if (!head) return;
  constexpr uint16_t kFadeBits = kBtlEffectFrozen | kBtlEffectFadingIn | kBtlEffectFadingOut;
  const BtlEffectCalls& c = calls();
  for (BtlEffectEntry* e = entry_at(*head); e; e = entry_at(e->next)) {
    uint32_t a = e->colour >> 24;
    if (!(e->flags & kBtlEffectFrozen)) {
      const uint32_t step = e->fadeStep;
      if (e->flags & kBtlEffectFadingOut) {
        if (step < a) {
          a -= step;
        } else {
          a = 0;
          e->flags &= static_cast<uint16_t>(~kFadeBits);
        }
      } else if (e->flags & kBtlEffectFadingIn) {
        if (step < 255 - a) {
          a += step;
        } else {
          a = 255;
          e->flags &= static_cast<uint16_t>(~kFadeBits);
        }
      }
      if ((e->flags & (kBtlEffectEnabled | kBtlEffectAdvance)) == (kBtlEffectEnabled | kBtlEffectAdvance)) {
        if (e->model) c.model_update(qz_g2h(e->model));
        if (e->effectTree) c.tree_advance(e->effectTree);
        if (e->formationWork) c.update_work(e->formationWork);
      }
    }
    const uint32_t colour = (e->colour & 0x00FFFFFFu) | (a << 24);
    if ((e->flags & (kBtlEffectEnabled | kBtlEffectDraw)) == (kBtlEffectEnabled | kBtlEffectDraw) && a >= 1) {
      if (e->model) {
        uint8_t rgba[4];
        std::memcpy(rgba, &colour, 4);
        c.model_set_colour(qz_g2h(e->model), rgba);
        c.model_draw(qz_g2h(e->model));
      }
      if (e->effectTree) {
        c.tree_colour(e->effectTree, colour);
        c.tree_queue(e->effectTree);
      }
      if (e->formationWork) {
        qz_guest_write32(e->formationWork + kBtlFormationWorkColourAt, colour);
        c.draw_work(e->formationWork);
      }
    }
    e->colour = colour;
    e->frameCount += 1;
  }
}

// ---- Status-effect handles ----

BtlEffectHandle* btlEffectCreateHandle(GuestAddress unit) {
  auto* h = static_cast<BtlEffectHandle*>(sg_malloc(sizeof(BtlEffectHandle), kAllocHint));
  if (!h) return nullptr;
  std::memset(h, 0, sizeof *h);
  h->unit = unit;
  BtlEffectEntry* e = new_entry();
  h->entry = e ? qz_h2g(e) : 0;
  h->formationState = 0;
  h->formationId = -1;
  h->colour = 0xFFFFFFFFu;
  return h;
}

void btlEffectDestroyHandle(BtlEffectHandle* h) {
  if (!h) return;
  if (BtlEffectEntry* e = entry_at(h->entry)) btlEffectReleaseNode(e);
  h->entry = 0;
  if (h->formationState) {
    calls().release_state(h->formationState);
    h->formationState = 0;
  }
  sg_free(h);
}

void btlEffectHandleSetFormationId(BtlEffectHandle* h, int16_t id) {
  if (id == h->formationId) return;
  h->flags |= kBtlEffectHandleChanged;
  h->formationId = id;
}

int16_t btlEffectHandleGetFormationId(BtlEffectHandle* h) { return h->formationId; }

void btlEffectHandleSetAlphaColor(BtlEffectHandle* h, uint32_t colour) { h->colour = colour | 0x00FFFFFFu; }

void func_002bbe00(BtlEffectHandle* h) {
  BtlWork* w = btlWork();
  if (!w || !(w->flags & kBtlFlagEffectSlotsLoaded)) return;
  BtlEffectEntry* e = entry_at(h->entry);
  if (!e) return;
  const BtlEffectCalls& c = calls();
  if (h->flags & kBtlEffectHandleChanged) {
    btlEffectResetEntry(e);
    if (h->formationState) {
      c.release_state(h->formationState);
      h->formationState = 0;
    }
    // Mend: an id outside the 60 slots, or an empty slot, shows nothing (no state to reference).
    if (h->formationId >= 0 && h->formationId < kBtlEffectFormationSlots && w->formationSlots[h->formationId]) {
      h->formationState = w->formationSlots[h->formationId];
      c.copy_default(h->formationState);
      e->formationWork = c.create_work(h->formationState, 1, h->unit, h->unit, 0);
    }
    h->flags &= static_cast<uint8_t>(~kBtlEffectHandleChanged);
  }
  if (h->formationId == -1) {
    e->flags &= static_cast<uint16_t>(~(kBtlEffectAdvance | kBtlEffectDraw));
  } else {
    e->flags |= kBtlEffectAdvance | kBtlEffectDraw;
    e->colour = h->colour;
  }
}
QZ_NATIVE(0x2BBE00, func_002bbe00, "vp");

namespace {
// Ailment bit -> effect formation slot, and ailment bit -> tint (red, green, blue; -1 none).
constexpr int8_t kAilmentSlots[10] = {39, 40, 41, 42, 43, 36, 37, 38, 45, 44};
constexpr int16_t kAilmentTints[11][3] = {{255, 148, 188}, {178, 158, 255}, {205, 178, 205}, {168, 168, 255},
                                          {255, 178, 158}, {138, 198, 255}, {245, 218, 128}, {255, 108, 228},
                                          {-1, -1, -1},    {255, 58, 68},   {255, 64, 18}};

// The index of the one bit set in `status`, or -1 when none or several are.
int single_bit(uint32_t status) {
  if (status == 0 || (status & (status - 1)) != 0) return -1;
  return __builtin_ctz(status);
}
}  // namespace

int32_t btlEffectGetSlotIdFromMask(uint32_t status) {
  const int bit = single_bit(status);
  return bit >= 0 && bit < 10 ? kAilmentSlots[bit] : -1;
}

void func_002bc0e0(uint32_t status, uint8_t* colour) {
  const int bit = single_bit(status);
  if (bit < 0 || bit > 10 || kAilmentTints[bit][0] < 0) {
    std::memcpy(colour, qz_g2h(kBtlEffectDefaultTintWord), 4);
    return;
  }
  for (int i = 0; i < 3; ++i) colour[i] = static_cast<uint8_t>(kAilmentTints[bit][i]);
  colour[3] = 255;
}
QZ_NATIVE(0x2BC0E0, func_002bc0e0, "vip");

// ---- Effect formation slots, the boot formation and skill scripts ----

BtlPacket* btlEffectCreateLoadPacket() {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindEffectLoad, 0);
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlEffectInitLoadPacket), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlEffectUpdateLoadPacket), "ip");
  p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  return p;
}

int32_t btlEffectInitLoadPacket(void*) {
  BtlWork* w = btlWork();
  if (!loose_files(w) && w->effectArchive) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(w->effectArchive));
  w->effectArchive = 0;
  return 0;
}
QZ_HOSTFN(btlEffectInitLoadPacket, "ip");

int btl_effect_archive_members(GuestAddress request, GuestAddress members[kBtlEffectFormationSlots]) {
  auto* r = qz_guest_ptr<HCdvdRequest>(request);
  int found = 0;
  for (int n = 0; n < kBtlEffectFormationSlots; ++n) {
    members[n] = 0;
    uint32_t size = 0;
    const void* data = H_Cdvd_ArchiveGetFile(r, n, &size);
    if (!data) continue;
    // Mend: a member whose size runs past the archive's image is not used (its data would be read
    // beyond the file).
    const uint64_t at = qz_h2g(data) - uint64_t{r->data};
    if (qz_h2g(data) < r->data || at > r->size2 || size > r->size2 - at) continue;
    members[n] = qz_h2g(data);
    ++found;
  }
  return found;
}

int32_t btlEffectUpdateLoadPacket(void*) {
  BtlWork* w = btlWork();
  const BtlEffectCalls& c = calls();
  if (loose_files(w)) {
    for (int n = 0; n < kBtlEffectFormationSlots; ++n) {
      const GuestAddress path = word(kBtlEffectLoosePaths + 4u * n);
      // Mend: a slot the executable names no file for stays empty.
      if (!path) continue;
      HCdvdRequest* r = read_file(qz_guest_ptr<const char>(path), "effect formation file");
      if (!r) continue;
      state_over_copy(r, &w->formationSlots[n]);
      H_Cdvd_Destroy(r);
    }
    return finish_load(w);
  }
  if (!w->effectArchive) {
    HCdvdRequest* r = H_Cdvd_Request(kBtlEffectArchivePath, 1);
    if (!r) {
      // Mend: an archive that cannot be requested leaves every slot empty (no endless wait).
      fprintf(stderr, "jqpc: btl: the effect formation archive \"%s\" cannot be requested; no slot is loaded\n",
              kBtlEffectArchivePath);
      return finish_load(w);
    }
    w->effectArchive = qz_h2g(r);
    return 0;
  }
  auto* r = qz_guest_ptr<HCdvdRequest>(w->effectArchive);
  if (r->state == kCdvdFailed) {
    // Mend: the file service gave up on the archive: the slots stay empty and the battle goes on
    // rather than waiting for ever.
    fprintf(stderr, "jqpc: btl: the effect formation archive \"%s\" could not be read; no slot is loaded\n",
            kBtlEffectArchivePath);
    return finish_load(w);
  }
  if (!H_Cdvd_IsFileLoaded(r)) return 0;
  GuestAddress members[kBtlEffectFormationSlots];
  const int found = btl_effect_archive_members(w->effectArchive, members);
  if (found < kBtlEffectFormationSlots)
    fprintf(stderr, "jqpc: btl: the effect formation archive \"%s\" holds %d of its %d formations; the others stay empty\n",
            kBtlEffectArchivePath, found, kBtlEffectFormationSlots);
  for (int n = 0; n < kBtlEffectFormationSlots; ++n) {
    // Mend: a missing member leaves its slot empty rather than a state bound to nothing.
    if (!members[n]) continue;
    const GuestAddress state = c.alloc_state(2);
    w->formationSlots[n] = state;
    if (state) c.set_slot(state, members[n]);
  }
  return finish_load(w);
}
QZ_HOSTFN(btlEffectUpdateLoadPacket, "ip");

void btlEffectReleaseFormationSlots() {
  BtlWork* w = btlWork();
  if (!w) return;
  const BtlEffectCalls& c = calls();
  const bool loose = loose_files(w);
  for (GuestAddress& slot : w->formationSlots) {
    if (!slot) continue;
    if (loose) {
      const GuestAddress buffer = word(slot + kBtlFormationStateSourceAt);
      if (buffer) sg_free(qz_g2h(buffer));
    }
    c.release_state(slot);
    slot = 0;
  }
  if (!loose && w->effectArchive) {
    H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(w->effectArchive));
    w->effectArchive = 0;
  }
  w->flags &= ~kBtlFlagEffectSlotsLoaded;
}

void btlEffectLoadShadowFormations() {
  const GuestAddress path = word(kBtlEffectBootPathWord);
  if (!path) {
    // Mend: an executable that names no boot formation loads none (the console read its path
    // word unchecked).
    fprintf(stderr, "jqpc: btl: the executable names no boot formation; none is loaded\n");
    return;
  }
  HCdvdRequest* r = read_file(qz_guest_ptr<const char>(path), "boot formation");
  if (!r) return;
  GuestAddress state = 0;
  state_over_copy(r, &state);
  qz_guest_write32(kBtlEffectBootFormation, state);
  H_Cdvd_Destroy(r);
}

void btlEffectFormatSkillBedPath(int32_t skill, char* path) {
  const BtlWork* w = btlWork();
  // Both forms fit 20 bytes ("battle/BTL_TEST.BED", "skill/FFFF.BED").
  if (w && (w->testFlags & kBtlTestSkillScript))
    std::snprintf(path, 20, "battle/BTL_TEST.BED");
  else
    std::snprintf(path, 20, "%s%03X.BED", "skill/", static_cast<unsigned>(static_cast<uint16_t>(skill)));
}

// ---- Packets ----

namespace {
struct SelectUnitsPayload {
  GuestAddress units[3];
};
struct FadeOutPayload {
  uint8_t red, green, blue, fourth;
  int32_t frames;
};
static_assert(sizeof(FadeOutPayload) == 8);
}  // namespace

BtlPacket* btlEffectCreateReleasePacket(int16_t frames) {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindCrossfade, sizeof(int16_t));
  std::memcpy(qz_g2h(p->payload), &frames, sizeof frames);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002bc7b0), "ip");
  return p;
}

int32_t func_002bc7b0(void* payload) {
  int16_t frames;
  std::memcpy(&frames, payload, sizeof frames);
  mdlEffectStartCrossfade(frames);
  return 1;
}
QZ_NATIVE(0x2BC7B0, func_002bc7b0, "ip");

BtlPacket* btlFormationDispatchPacketNew(GuestAddress a, GuestAddress b, GuestAddress c) {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindSelectUnits, sizeof(SelectUnitsPayload));
  const SelectUnitsPayload units{{a, b, c}};
  std::memcpy(qz_g2h(p->payload), &units, sizeof units);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlFormationDispatchArgs), "ip");
  return p;
}

int32_t btlFormationDispatchArgs(void* payload) {
  const auto* s = payload_as<SelectUnitsPayload>(payload);
  mdlEffectSetSelectedUnitsTriple(s->units[0], s->units[1], s->units[2]);
  return 1;
}
QZ_HOSTFN(btlFormationDispatchArgs, "ip");

BtlPacket* btlEffectCreateFadeOutPacket(const uint8_t* colour, int32_t frames) {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindEffectFadeOut, sizeof(FadeOutPayload));
  auto* f = qz_guest_ptr<FadeOutPayload>(p->payload);
  std::memcpy(f, colour, 4);
  f->frames = frames;
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlEffectUpdateFadeOutPacket), "ip");
  return p;
}

int32_t btlEffectUpdateFadeOutPacket(void* payload) {
  const auto* f = payload_as<FadeOutPayload>(payload);
  H_Fade_FadeOut();
  H_Fade_SetType(8);
  H_Fade_SetCustomColor(f->red, f->green, f->blue);
  H_Fade_SetDuration(static_cast<int16_t>(f->frames));
  return 1;
}
QZ_HOSTFN(btlEffectUpdateFadeOutPacket, "ip");

// ---- Battle lifecycle hooks ----

void btlFormation002bb760() {}
QZ_NATIVE(0x2BB760, btlFormation002bb760, "v");
void btlFormation002bf970() {}
QZ_NATIVE(0x2BF970, btlFormation002bf970, "v");
void func_002bf980() {}
QZ_NATIVE(0x2BF980, func_002bf980, "v");
void btlFormation002bf990() {}
QZ_NATIVE(0x2BF990, btlFormation002bf990, "v");
void btlFormation002bf9a0() {}
QZ_NATIVE(0x2BF9A0, btlFormation002bf9a0, "v");
