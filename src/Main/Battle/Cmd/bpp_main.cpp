// The battle party panel's list of plates, driven through the battle panel facade: created at the
// battle's start, rebuilt when the party changes, updated in the panel task and drawn in the
// panel draw task.
#include "Main/Battle/Cmd/bpp_main.h"

#include "Battle/btl_action.h"
#include "Battle/btl_order.h"
#include "Battle/btl_unit.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bp_misc.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Keeps up to four party plates in one block of guest memory, found through the word at
// kBppMainWorkPointer. Initialising binds the block, creating fills its entries from the party
// list, and enabling lets the update and draw tasks work on it. An update steps one shared slide
// counter, follows the playing action to mark the acting member's plate, and sends a plate only
// the values that differ from those it last got. Drawing turns the slide counter into a staggered
// amount per plate.
constexpr const char* kSource = "Main/Battle/Cmd/bpp_main";
void assert_hook(int line) { Q_Assert(kSource, line); }

const BppMainCalls kOwnCalls = {bpMiscCountPartyUnits, FUN_001FF630,   bpMiscFindUnitById, btlOrderGetActionPlaying,
                                func_0029b0c0,         datGetHp,       datGetSp,           datGetMaxHp,
                                datGetMaxSp,           datGetBadStatusNoDown, datGetPhysicalCondition};
const BppMainCalls* sCalls = &kOwnCalls;
const BppMainCalls& c() { return *sCalls; }

// Gives null after reporting a missing block through the assertion hook, so callers still have to
// test the result.
BppMainWork* bound() {
  BppMainWork* w = bppMainWork();
  if (!w) assert_hook(67);
  return w;
}

// The character id of the unit's data unit (0 without one).
int32_t data_char_id(const BtlUnit* u) {
  if (!u || !u->datUnit) return 0;
  return qz_guest_ptr<DatUnit>(u->datUnit)->charId;
}
bool on_party_side(const BtlUnit* u) { return u && u->side == 0; }

// An id that is not in the list has already tripped the assertion in bppMainGetEntry when this
// gives null.
BppPanel* plate_of(int32_t id) {
  BppEntry* e = bppMainGetEntry(id);
  return e ? &e->plate : nullptr;
}

void deactivate(int32_t id) {
  if (BppPanel* p = plate_of(id)) bppPanelDeactivateDetail(p);
}

// The tracked unit, when it is still found and stands on the party side.
const BtlUnit* tracked_party_unit(const BppMainWork* w) {
  // Only the battle id is kept between updates, so the unit is looked up afresh and may be gone.
  const BtlUnit* t = c().find_unit(w->trackedUnit);
  return on_party_side(t) ? t : nullptr;
}

// Compares the playing action's unit with the tracked one. The same unit still running changes
// nothing; once its action has ended, the mark is taken off. A different unit drops the old mark
// and falls through, so the new unit can be taken up in the same call. With no action playing, the
// flags stay as they are.
void track_action(BppMainWork* w) {
  const GuestAddress a = c().action_playing();
  if (!a) return;
  const GuestAddress ua = qz_guest_ptr<BtlAction>(a)->unit;
  // Mend: an action without a unit has nothing to track (the console read through address 0).
  if (!ua) return;
  const BtlUnit* u = qz_guest_ptr<BtlUnit>(ua);
  if (w->flags & kBppMainTracking) {
    if (u->id == w->trackedUnit) {
      if (c().action_running(a)) return;  // same action, still running
      if (const BtlUnit* t = tracked_party_unit(w)) {
        // Tracking a party-side unit sets the acting flag along with it, so the two are expected
        // together here.
        if (!(w->flags & kBppMainActing)) assert_hook(147);
        deactivate(data_char_id(t));
      }
      w->flags &= ~(kBppMainTracking | kBppMainActing);
      return;
    }
    if (w->flags & kBppMainActing) {
      if (const BtlUnit* t = tracked_party_unit(w)) deactivate(data_char_id(t));
      w->flags &= ~kBppMainActing;
    }
    w->flags &= ~kBppMainTracking;
  }
  // An action that is not running yet is left untracked; a later update takes it up once it runs.
  if (!c().action_running(a)) return;
  if (on_party_side(u)) {
    const int32_t id = data_char_id(u);
    if (BppPanel* p = plate_of(id)) bppPanelActivateDetail(p);
    w->actingMember = static_cast<int16_t>(id);
    w->flags |= kBppMainActing;
  }
  // Units of the other side are tracked too, without the acting flag, so that a change of unit is
  // still noticed.
  w->trackedUnit = u->id;
  w->flags |= kBppMainTracking;
}

// Compares each value with the copy last sent, so a plate setter runs only on a change.
void push_values(BppMainWork* w) {
  for (int32_t i = 0; i < w->count; ++i) {
    BppEntry& e = w->entries[i];
    const int32_t id = e.charId;
    const int32_t hp = c().hp(id);
    if (hp != e.shownHp) {
      e.shownHp = hp;
      bppPanelSetHp(&e.plate, hp);
    }
    const int32_t sp = static_cast<int16_t>(c().sp(id));
    if (sp != e.shownSp) {
      e.shownSp = sp;
      bppPanelSetSp(&e.plate, sp);
    }
    const uint32_t status = c().bad_status(id);
    // Only the low 20 bits decide whether the status is sent, but the whole word is passed on. A
    // step from 0x000001 to 0x100001 therefore sends nothing. The masked value cannot equal the
    // initial -1, so a new plate gets its status on the first update.
    const int32_t low = static_cast<int32_t>(status & 0xFFFFF);
    if (low != e.shownStatus) {
      e.shownStatus = low;
      bppPanelSetBadStatus(&e.plate, static_cast<int32_t>(status));
    }
    const int32_t condition = static_cast<int16_t>(c().condition(id));
    if (condition != e.shownCondition) {
      e.shownCondition = condition;
      bppPanelSetCondition(&e.plate, condition);
    }
  }
}

void set_flag(uint32_t bits) {
  if (BppMainWork* w = bound()) w->flags |= bits;
}
void clear_flag(uint32_t bits) {
  if (BppMainWork* w = bound()) w->flags &= ~bits;
}

}  // namespace

// Keeps the pointer and not a copy, so the table must outlive its use.
void bppMainUseCalls(const BppMainCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BppMainWork* bppMainWork() {
  const GuestAddress a = qz_guest_read32(kBppMainWorkPointer);
  return a ? qz_guest_ptr<BppMainWork>(a) : nullptr;
}

// ---- Life ----

void bppMainInit(void* work) {
  auto* w = static_cast<BppMainWork*>(work);
  // The entries are left unset: a count of 0 keeps the loops off them, and trackedUnit and
  // actingMember mean something only while their flags are set.
  w->flags = 0;
  w->count = 0;
  w->slideCounter = 0;
  w->slideLimit = 0;
  qz_guest_write32(kBppMainWorkPointer, qz_h2g(w));
}
QZ_HOSTFN(bppMainInit, "vp");

void bppMainEnable() { set_flag(kBppMainEnabled); }
QZ_HOSTFN(bppMainEnable, "v");

void bppMainShutdown() {
  if (!bound()) return;
  // Must come before the word is cleared, because the plates are reached through it.
  bppMain0020f680();
  qz_guest_write32(kBppMainWorkPointer, 0);
}
QZ_HOSTFN(bppMainShutdown, "v");

// Leaves the slide counters and the tracking flags alone, which lets a rebuild carry them over.
void bppMain0020f680() {
  BppMainWork* w = bound();
  if (!w) return;
  for (int32_t i = 0; i < w->count; ++i) bppPanelDestroy(&w->entries[i].plate);
  w->count = 0;
  w->flags &= ~kBppMainCreated;
}
QZ_NATIVE(0x20F680, bppMain0020f680, "v");

void bppMainCreateEntries() {
  BppMainWork* w = bound();
  if (!w) return;
  int32_t n = c().party_count();
  // The list holds four plates: party units beyond the fourth get none.
  if (n > kBppMainEntries) n = kBppMainEntries;
  if (n < 0) n = 0;
  for (int32_t i = 0; i < n; ++i) {
    BppEntry& e = w->entries[i];
    e.charId = static_cast<uint16_t>(c().party_member(i));
    e.shownHp = e.shownSp = e.shownStatus = e.shownCondition = -1;
  }
  // The first plate starts 2 * (n - 1) steps in and takes 6 more, which makes 2n + 4: 12 steps for
  // four plates.
  const int32_t limit = 2 * n + 4;
  // Keeps the slide at the same proportion when the party size changes: 6 of 12 with four plates
  // becomes 6 * 10 / 12 = 5 of 10 with three. A limit of 0 means no earlier list, so the slide
  // starts from 0.
  w->slideCounter = w->slideLimit ? w->slideCounter * limit / w->slideLimit : 0;
  w->slideLimit = limit;
  w->count = n;
  for (int32_t i = 0; i < n; ++i) {
    BppEntry& e = w->entries[i];
    bppPanelInit(&e.plate, e.charId);
    e.plate.x = 476.0f;
    // Plates stand 100 apart: 4, 104, 204 and 304.
    e.plate.y = qzpc_ee_add(static_cast<float>(i) * 100.0f, 4.0f);
    e.plate.maxHp = c().max_hp(e.charId);
    e.plate.maxSp = c().max_sp(e.charId);
  }
  w->flags |= kBppMainCreated;
}
QZ_HOSTFN(bppMainCreateEntries, "v");

// Creates the plates anew and then restores the acting mark, since the new plate knows nothing of
// it. If the acting member has left the party, both tracking flags are dropped and the next update
// starts afresh.
void bppMainRebuildEntries() {
  BppMainWork* w = bound();
  if (!w) return;
  bppMain0020f680();
  bppMainCreateEntries();
  if (!(w->flags & kBppMainActing)) return;
  const int32_t n = c().party_count();
  for (int32_t i = 0; i < n; ++i) {
    if (c().party_member(i) != w->actingMember) continue;
    if (BppPanel* p = plate_of(w->actingMember)) bppPanelShow(p);
    return;
  }
  w->flags &= ~(kBppMainTracking | kBppMainActing);
}
QZ_HOSTFN(bppMainRebuildEntries, "v");

// ---- Frames ----

void bppMainUpdate() {
  BppMainWork* w = bound();
  if (!w || !(w->flags & kBppMainEnabled)) return;
  // Any one of the three hide flags slides the list out; it comes back only when all of them are
  // clear.
  if (w->flags & kBppMainHidden) {
    if (w->slideCounter > 0) --w->slideCounter;
  } else if (w->slideCounter < w->slideLimit) {
    ++w->slideCounter;
  }
  if (w->flags & kBppMainCreated) track_action(w);
  push_values(w);
}
QZ_HOSTFN(bppMainUpdate, "v");

void bppMainDraw() {
  BppMainWork* w = bound();
  if (!w || !(w->flags & kBppMainEnabled)) return;
  for (int32_t i = 0; i < w->count; ++i) {
    // The last plate leads on the way in and the first plate leaves first. With four plates, plate
    // 0 starts at step 6, so a counter of 8 gives it 2 / 6, while plate 3 has been fully in since
    // step 6.
    const int32_t start = 2 * (w->count - 1 - i);
    float s = 1.0f;
    if (w->slideCounter < start) s = 0.0f;
    else if (w->slideCounter < start + 6) s = qzpc_ee_div(static_cast<float>(w->slideCounter - start), 6.0f);
    BppPanel* p = &w->entries[i].plate;
    bppPanelSetPrimaryAnimation(s, p);
    bppPanelSetSecondaryAnimation(1.0f, p);
    func_0022c8a0(p);
    func_0022df10(p);
  }
}
QZ_HOSTFN(bppMainDraw, "v");

// ---- Per-member requests ----

BppEntry* bppMainGetEntry(int32_t id) {
  // The result points into the block's own array, so after a rebuild the same address may hold
  // another member.
  BppMainWork* w = bound();
  if (!w) return nullptr;
  for (int32_t i = 0; i < w->count; ++i)
    if (w->entries[i].charId == static_cast<uint16_t>(id)) return &w->entries[i];
  assert_hook(412);
  return nullptr;
}
QZ_HOSTFN(bppMainGetEntry, "pi");

int32_t bppMainRequestStatusRefresh(int32_t id) {
  if (BppPanel* p = plate_of(id)) bppPanelRequestStatusRefresh(p);
  return 0;
}
QZ_HOSTFN(bppMainRequestStatusRefresh, "ii");

int32_t bppMainCancelStatusRefresh(int32_t id) {
  if (BppPanel* p = plate_of(id)) bppPanelCancelStatusRefresh(p);
  return 0;
}
QZ_HOSTFN(bppMainCancelStatusRefresh, "ii");

void bppMainRequestHide(int32_t id) {
  if (BppPanel* p = plate_of(id)) bppPanelRequestHide(p);
}
QZ_HOSTFN(bppMainRequestHide, "vi");

int32_t bppMainEnableActionOverlay(int32_t id) {
  if (BppPanel* p = plate_of(id)) bppPanelEnableActionOverlay(p);
  return 0;
}
QZ_HOSTFN(bppMainEnableActionOverlay, "ii");

int32_t bppMainDisableActionOverlay(int32_t id) {
  if (BppPanel* p = plate_of(id)) bppPanelDisableActionOverlay(p);
  return 0;
}
QZ_HOSTFN(bppMainDisableActionOverlay, "ii");

// ---- Hide flags ----

void bppMain0020fc40() { set_flag(kBppMainHiddenMenu); }
QZ_NATIVE(0x20FC40, bppMain0020fc40, "v");
void bppMain0020fc90() { clear_flag(kBppMainHiddenMenu); }
QZ_NATIVE(0x20FC90, bppMain0020fc90, "v");
void bppMain0020fce0() { set_flag(kBppMainHiddenAnalysis); }
QZ_NATIVE(0x20FCE0, bppMain0020fce0, "v");
void bppMain0020fd30() { clear_flag(kBppMainHiddenAnalysis); }
QZ_NATIVE(0x20FD30, bppMain0020fd30, "v");
void bppMain0020fd80() { set_flag(kBppMainHiddenEvent); }
QZ_NATIVE(0x20FD80, bppMain0020fd80, "v");
void bppMain0020fdd0() { clear_flag(kBppMainHiddenEvent); }
QZ_NATIVE(0x20FDD0, bppMain0020fdd0, "v");
