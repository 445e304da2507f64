// The pause menu's item screen "H_CampNewItem": the entrance over the root menu, the archive and its
// three sprite sets, the items, equipment and key-items tabs in a ring, the party and Semblan target
// lists, the use of an item, the discard of a bag piece, the dungeon escape, and the close.
#include "Camp/h_camp_item.h"

#include <initializer_list>

#include <cstring>

#include "Camp/h_camp.h"
#include "Harlow/Field/q_fldDungeon.h"
#include "Harlow/Field/q_fldSight.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Presentation/camp_resources.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/settings/jq_platform.h"

namespace {

// Builds, fills and submits one sprite in a single call. When no sprite can be made the handle is
// 0 and nothing is drawn, so callers need no check of their own.
void own_sprite(GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  CampD8Sprite* s = qz_guest_ptr<CampD8Sprite>(a);
  s->x = x, s->y = y, s->fade = fade, s->depth = depth;
  campD8SetSprite(a, 1);
  campD8SubmitSprite(a);
}
const DatUsableRecord* own_use_record(int32_t item) { return datGetSkillCardRecord(item); }
int32_t own_queue_choice(int32_t action) { return nmMesWindowQueueCurrentChoice(action); }

// Filled by position, so the entries must stay in the order of the fields of CampItemServices. The
// three drawers at the end are indexed by the Tab values 0 to 2 in step_tab.
const CampItemServices kOwn = {sdkSndStartStream,
                               H_Cdvd_IsFileLoaded,
                               H_Cdvd_ArchiveGetFile,
                               H_Cdvd_Destroy,
                               func_00112420,
                               H_Maestro_00111f30,
                               func_001124b0,
                               own_sprite,
                               func_00114450,
                               jqws_active,
                               h_campDrawRootMenuEntriesFadeOut,
                               own_use_record,
                               datGetSkillKind,
                               datGetSkillTargetKind,
                               datCanPcSkillTakeEffect,
                               datApplyPcSkill,
                               FUN_0017bfa0,
                               Q_FldEvent_IsCharNearHeroBeforeBtl,
                               Q_FldDungeon_IsCurrentFloorExplorable,
                               nmMesWindowRequestCurrentMessage,
                               own_queue_choice,
                               nmMesWindowSetCurrentDefaultChoice,
                               nmMesWindowCurrentOpenState,
                               nmMesWindowGetCurrentChoice,
                               nmMesWindowReleaseCurrent,
                               {h_campItemDrawRecord, h_campItemDrawEquipmentRecord, h_campItemDrawKeyItemRecord}};
// Points at kOwn until h_campUseItemServices swaps it. That function puts kOwn back for null, so
// calls through sv need no null test.
const CampItemServices* sv = &kOwn;

using W = CampItemWork;

constexpr int32_t kHero = 1, kPartySlots = 3, kStock = 12, kWindow = 5;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueCancel = 2, kCueRefused = 8;
constexpr int32_t kFadeIn = 1, kFadeOut = 2, kCurve = 2;
constexpr int32_t kEscapeSkill = 233;
// A key item is held when the flag numbered id - 4488 is set: item 5001 is flag 513 and item 5127
// is flag 639.
constexpr int32_t kFirstItem = 4000, kLastItem = 4223, kFirstKeyItem = 5001, kLastKeyItem = 5127,
                  kKeyItemFlagBase = 4488;
constexpr int32_t kSharedScreenSet = 4;  // shared sprite-set slots 4 to 6
constexpr int32_t kBannerStart = 300;
constexpr uint32_t kListHint = 0x40000;
// The values index sv->draw, so renumbering a tab means reordering the drawer table as well.
enum Tab { kItems = 0, kEquipment = 1, kKeyItems = 2 };
enum Request { kToItems, kToEquipment, kToKeyItems, kToTargets };

W* work_of(KwlnTask* task) { return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
void item_used_cue() { sv->cue(1, 0, 3, 1); }

int32_t banner_scroll() { return static_cast<int32_t>(qz_guest_read32(kCampItemBannerScroll)); }
void set_banner_scroll(int32_t v) { qz_guest_write32(kCampItemBannerScroll, static_cast<uint32_t>(v)); }
int32_t used_item() { return static_cast<uint16_t>(qz_guest_read32(kCampUsedItemId)); }
// The id takes only the low 16 bits of the word; the upper half is read first and written back
// unchanged.
void set_used_item(int32_t id) {
  const uint32_t word = qz_guest_read32(kCampUsedItemId);
  qz_guest_write32(kCampUsedItemId, (word & 0xFFFF0000u) | static_cast<uint16_t>(id));
}

// The use record's words: usage (the second) and the effect skill (the third, read whole).
bool use_words(int32_t item, uint32_t* usage, uint32_t* skill) {
  const DatUsableRecord* r = sv->use_record(item);
  if (!r) return false;
  uint32_t words[3];
  std::memcpy(words, r, sizeof words);
  *usage = words[1], *skill = words[2];
  return true;
}
// Gives 0 both for an item without a use record and for a record whose skill word is 0; callers
// cannot tell the two apart.
uint32_t effect_skill(int32_t item) {
  uint32_t usage = 0, skill = 0;
  return use_words(item, &usage, &skill) ? skill : 0;
}

// The absolute row is the window's first row plus the cursor's place in the window: topRow 3 and
// cursorRow 2 select row 5, which exists only if count is at least 6.
CampItemRow* selected(CampItemList* l) {
  const int32_t r = l->topRow + l->cursorRow;
  // Mend: a cursor outside the valid rows selects nothing.
  return r >= 0 && r < l->count ? &l->rows[r] : nullptr;
}

MixTransition* tab_slots(W* w, int32_t tab) {
  return at<MixTransition>(tab == kItems ? w->itemSlots : tab == kEquipment ? w->equipSlots : w->keySlots);
}
int32_t tab_size(int32_t tab) { return tab == kItems ? kCampItemTabSlots : kCampEquipTabSlots; }

// Steps the tab's active slots in order and draws the visible ones; true when every active slot is
// at its end frame.
bool step_tab(W* w, int32_t tab) {
  MixTransition* slots = tab_slots(w, tab);
  // A tab whose slots were not allocated counts as finished, so a state waiting on it still moves
  // on.
  if (!slots) return true;
  bool finished = true;
  for (int32_t n = 0; n < tab_size(tab); ++n) {
    MixTransition* s = &slots[n];
    // Inactive slots are neither drawn nor waited for, so a tab with no active slot is finished at
    // once.
    if (!s->active) continue;
    if (h_sbnmixefcStepTransition(s)) sv->draw[tab](s, static_cast<uint32_t>(n), w);
    // The counter is compared after the step, so the call that brings the last slot to its end
    // frame already returns true. The loop does not stop early, because the later slots must be
    // stepped and drawn too.
    if (s->counter != s->endFrame) finished = false;
  }
  return finished;
}

// One request to the animation control; false while its request word is busy.
bool request(Request to) {
  KwlnTask* menu = task_at(sCampMenuTask);
  auto* m = menu ? static_cast<CampMenuAnimWork*>(kwlnTaskGetWorkData(menu)) : nullptr;
  // A nonzero state is a request the control has not finished. Nothing is changed then, and the
  // caller simply tries again on its next update.
  if (!m || m->state != 0) return false;
  m->shown = 0;
  // The old screen must be read before it is overwritten below, as the request word depends on
  // both ends of the move: going to the equipment tab posts 15 from screen 1, 31 from screen 12
  // and 21 from screen 9.
  const int32_t from = m->screen;
  int32_t word = 0, screen = 0;
  switch (to) {
    case kToItems:
      screen = kCampScreenItems;
      if (from == 1) word = 15;
      else if (from == 10 || from == 14) word = 19;
      else if (from == 11) word = 23;
      else if (from == 12) word = 29;
      else if (from == 0 || from == 2 || from == 3 || from == 9 || from == 13) m->shown = 1;
      break;
    case kToEquipment:
      screen = kCampScreenItemsEquipment;
      word = from == 1 ? 15 : from == 12 ? 31 : from == 9 ? 21 : 0;
      break;
    case kToKeyItems:
      screen = kCampScreenItemsKeyItems;
      word = from == 1 ? 15 : from == 11 ? 27 : from == 9 ? 25 : 0;
      break;
    case kToTargets:
      screen = kCampScreenItemDetail;
      word = from == 9 || from == 13 ? 17 : 0;
      break;
  }
  // Without a matching word the control stays idle, yet its screen is still updated and the
  // request counts as made, so the caller goes on.
  if (word) m->state = word;
  m->screen = screen;
  return true;
}

void start_banner(W* w, bool in) {
  if (in)
    h_sbnmixefcStartTransition(&w->banner, 0, kCurve, kFadeIn, {0, 0}, {0, 0}, 0, 0, 100.0f, 3, 13);
  else
    h_sbnmixefcStartTransition(&w->banner, 0, kCurve, kFadeOut, {0, 0}, {0, 0}, 0, 0, 100.0f, 0, 10);
}

// ---- Entrance ----

void entrance(int32_t c) {
  // The picture is drawn only if the control task exists, is in its state 3 and has a texture;
  // otherwise the entrance runs without it.
  KwlnTask* control = task_at(sCampSemblanControlTask);
  auto* sw = control ? static_cast<CampSemblanTexWork*>(kwlnTaskGetWorkData(control)) : nullptr;
  if (sw && sw->state == 3 && sw->texture != 0) {
    // Over frames 0 to 7 the alpha falls while the picture slides right. At c = 4, f is 127, the
    // alpha byte is 128 and x is 150; at c = 7 they are 223, 32 and 262.
    const int32_t f = 255 * c / 8;
    sv->picture(102.0f, 0xFFFFFF00u | static_cast<uint32_t>(255 - f), static_cast<int32_t>(0x4FA4FF19u),
                static_cast<float>(300 * c / 8), -87.0f, 640, 640, sw->texture);
  }
  // The sprite below leaves faster than the picture, on frames 0 to 5. At c = 3 it stands at 428 +
  // 300 = 728, or 780 on a wide screen, with fade 127.
  if (c > 5) return;
  const float x = static_cast<float>((sv->widescreen() ? 480 : 428) + 100 * c);
  sv->sprite(h_sbnefect2GetCampResource(2), 0, x, 27.0f, static_cast<uint8_t>(255 * c / 6), 101.0f);
  // One-time hand-overs tied to exact frames: the root menu's draw task is put in state 9 on the
  // first frame, and both kani control tasks get request 9 on the fifth. Calling entrance twice
  // with the same c would repeat them.
  if (c == 0) {
    KwlnTask* draw = task_at(sCampRootDrawTask);
    if (auto* d = draw ? static_cast<CampRootDrawWork*>(kwlnTaskGetWorkData(draw)) : nullptr) {
      sv->root_fade_out(d, 100.0f);
      d->state = 9, d->counter = 0;
    }
  } else if (c == 4) {
    h_campRequestMenuTransition(task_at(gCampPcKaniControlTask), 9);
    FUN_00122710(task_at(gCampSemblanKaniControlTask), 9);
  }
}

// ---- Loading and the lists ----

bool load_sets(W* w) {
  // Polled once per update from state 0. It returns false until the archive is loaded, and only
  // then makes the sets, so they are made once.
  HCdvdRequest* r = at<HCdvdRequest>(w->request);
  if (!r || !cdvd::loaded_or_stop(r, sv->is_loaded(r))) return false;
  for (int32_t n = 0; n < 3; ++n) {
    uint32_t size = 0;
    void* member = sv->member(r, n, &size);
    w->sets[n] = member ? sv->make_set(qz_h2g(member)) : 0;  // Mend: a missing member makes no set
    // Each set is also published in shared slots 4 to 6. h_campItemDrawBanner takes its set from
    // slot 4, and the destroy function clears the slots again.
    qz_guest_write32(kCampSharedSprSets + 4 * (kSharedScreenSet + n), w->sets[n]);
  }
  return true;
}

// An itemId of -1 marks an unused row. h_campItemConsumeSelected writes the same mark into the row
// it vacates at the end of the list.
CampItemList* new_item_list() {
  auto* l = static_cast<CampItemList*>(kwln::sg_calloc(1, sizeof(CampItemList), kListHint));
  if (l)
    for (CampItemRow& r : l->rows) r.itemId = -1, r.count = 0;
  return l;
}

// These six blocks belong to the work record and are freed one by one in
// h_campItemDestroyNewItemTask; a new block added here must be added there too.
void allocate(W* w) {
  w->itemSlots = g(h_sbnmixefcAllocTransitions(kCampItemTabSlots));
  w->equipSlots = g(h_sbnmixefcAllocTransitions(kCampEquipTabSlots));
  w->keySlots = g(h_sbnmixefcAllocTransitions(kCampKeyTabSlots));
  w->itemList = g(new_item_list());
  w->equipList = g(h_campNewEquipmentList());
  w->keyList = g(new_item_list());
}

void build(W* w) {
  if (CampItemList* l = at<CampItemList>(w->itemList)) {
    int32_t n = 0;
    // Ids are walked upwards, so the rows come out sorted by id without gaps. Only the low 16 bits
    // of the count decide whether the hero holds the item.
    for (int32_t id = kFirstItem; id <= kLastItem; ++id) {
      const int32_t count = datGetItemCount(kHero, id);
      if (static_cast<uint16_t>(count) != 0) l->rows[n++] = {id, count};
    }
    l->count = n;
  }
  if (CampEquipList* e = at<CampEquipList>(w->equipList)) h_campBuildEquipmentList(e);
  if (CampItemList* k = at<CampItemList>(w->keyList)) {
    int32_t n = 0;
    for (int32_t id = kFirstKeyItem; id <= kLastKeyItem; ++id)
      if (datGetFlag(id - kKeyItemFlagBase)) k->rows[n++] = {id, 1};
    k->count = n;
  }
  // Row 0 is the hero and the joined members follow, which gives 1 to 4 targets. The walk ends at
  // the first empty party slot.
  w->partyTargets[0] = kHero;
  w->partyCount = 1;
  for (int32_t p = 0; p < kPartySlots; ++p) {
    const int32_t id = datGetPartyId(p);
    if (static_cast<uint16_t>(id) == 0) break;
    w->partyTargets[w->partyCount++] = static_cast<int16_t>(id);
  }
  w->semblanCount = 0;
  // Stops at the first invalid stock slot, so a target row and its stock slot have the same
  // number; h_campItemUseOnSemblan is given the cursor directly as a slot.
  for (int32_t s = 0; s < kStock; ++s) {
    if (!datSemblanHeroSemblanValid(s)) break;
    w->semblanTargets[w->semblanCount++] = s;
  }
}

// ---- Input ----

struct Keys {
  // fresh holds the buttons that went down on this update, repeat the pad's repeat words; both
  // merge the buttons with the direction input.
  uint16_t fresh, repeat;
};
Keys keys() {
  const HPadRecord& p = pad();
  return {static_cast<uint16_t>(p.pressed | p.dirPressed), static_cast<uint16_t>(p.repeat | p.dirRepeat)};
}

// Moves a target cursor over `count` rows; the wrap at either end only on a fresh press. A cursor of
// -2 (the whole party) does not move.
int32_t move_target(int32_t t, int32_t count) {
  // Choice: an empty target list keeps its cursor (a wrap would give row -1).
  if (t == -2 || count <= 0) return t;
  // With 3 rows and the cursor on row 2, a held Down stays on row 2 while a new press of Down goes
  // to row 0. When both directions are down, Up wins.
  const Keys k = keys();
  if (k.repeat & kPadUp) {
    if (t > 0) return t - 1;
    if (t == 0 && (k.fresh & kPadUp)) return count - 1;
  } else if (k.repeat & kPadDown) {
    if (t < count - 1) return t + 1;
    if (t == count - 1 && (k.fresh & kPadDown)) return 0;
  }
  return t;
}

void items_tab(W* w) {
  // Input is ignored until the tab's transitions have ended, so a new state cannot start from a
  // half-moved list.
  if (!step_tab(w, kItems)) return;
  const HPadRecord& p = pad();
  const Keys k = keys();
  CampItemList* l = at<CampItemList>(w->itemList);
  if (p.pressed & kPadCross) {
    if (!l || l->cursorRow >= l->count) return;
    CampItemRow* row = selected(l);
    if (!row) return;
    // Kept outside the work record because h_campItemUseOnSemblan finds its effect skill through
    // this id, not through the row.
    set_used_item(row->itemId);
    // Only usage words 0 and 2 lead on to a target list; other values are refused with the cue and
    // the state stays 4.
    uint32_t usage = 0, skill = 0;
    // Mend: an item without a use record (its table is missing) is refused like an unusable one.
    if (!use_words(row->itemId, &usage, &skill) || (usage != 0 && usage != 2)) {
      cue(kCueRefused);
      return;
    }
    const int32_t s = static_cast<uint16_t>(skill);
    // Bit 4 of the target kind sends the item to the Semblan list through state 9; without it the
    // item goes to the party list through state 6.
    if (sv->target_kind(s) & 4) {
      w->semblanCursor = 0;
      w->state = 9;
      return;
    }
    // Kind 0 picks one target, starting on the hero in row 0. Kind 3 does nothing and plays no
    // cue. Other kinds set the cursor to -2, the whole party, which move_target leaves alone.
    const int32_t kind = sv->skill_kind(s);
    w->skillKind = static_cast<uint16_t>(kind);
    if (kind == 3) return;
    w->partyCursor = kind == 0 ? 0 : -2;
    w->state = 6;
  } else if (p.pressed & kPadCircle) {
    cue(kCueCancel);
    start_banner(w, false);
    h_campItemCloseItemsTab(w);
    w->state = 5;
  } else if (k.repeat & kPadRight) {
    // The tabs form a ring: from items, Right goes to equipment and Left to key items. Each step
    // passes through a requesting state and a switching state before the next tab takes input.
    w->state = 16;
  } else if (k.repeat & kPadLeft) {
    w->state = 29;
  } else if (l) {
    h_campUpdatePagedCursor(l->count, kWindow, &l->topRow, &l->cursorRow);
  }
}

// Returns true when the task ends (the dungeon escape).
bool party_list(W* w) {
  if (!step_tab(w, kItems)) return false;
  const HPadRecord& p = pad();
  CampItemList* l = at<CampItemList>(w->itemList);
  if (p.pressed & kPadCross) {
    CampItemRow* row = l ? selected(l) : nullptr;
    if (!row) return cue(kCueRefused), false;  // Mend: no row under the cursor uses nothing
    // The escape skill is not applied to a target. It is split off here, before the normal use,
    // because it ends the whole screen.
    if (effect_skill(row->itemId) != kEscapeSkill) {
      if (h_campItemUseSelectedOnTarget(l, w->partyCursor)) {
        item_used_cue();
        w->state = 8;
      } else {
        cue(kCueRefused);
      }
      return false;
    }
    if (!sv->explorable()) return cue(kCueRefused), false;
    // The piece is taken straight from the bag and the row is left as it was, since the task ends
    // on this update and its lists go with it.
    datSetItemCount(kHero, row->itemId, datGetItemCount(kHero, row->itemId) - 1);
    datSetFlag(kCampFlagCloseAfterItem, 1);
    cue(kCueDecide);
    return true;
  }
  if (p.pressed & kPadCircle) {
    cue(kCueCancel);
    w->state = 8;
    return false;
  }
  const int32_t t = w->partyCursor, n = move_target(t, w->partyCount);
  if (n != t) {
    // The new row is stored before the highlight is moved, and the old row is passed along, so the
    // callee has both ends of the move.
    w->partyCursor = n;
    cue(kCueCursor);
    h_campItemMoveTargetHighlight(w, t);
  }
  return false;
}

void semblan_list(W* w) {
  if (!step_tab(w, kItems)) return;
  const HPadRecord& p = pad();
  if (p.pressed & kPadCross) {
    CampItemList* l = at<CampItemList>(w->itemList);
    if (l && h_campItemUseOnSemblan(l, w->semblanCursor)) {
      item_used_cue();
      w->state = 11;
    } else {
      cue(kCueRefused);
    }
    return;
  }
  if (p.pressed & kPadCircle) {
    cue(kCueCancel);
    w->state = 11;
    return;
  }
  const int32_t s = w->semblanCursor, n = move_target(s, w->semblanCount);
  if (n != s) {
    w->semblanCursor = n;
    cue(kCueCursor);
    FUN_00145350(w, s);
  }
}

// The bag index of the row under the equipment list's cursor; -1 outside the rows.
int32_t equipment_source(const CampEquipList* e) {
  const int32_t r = e->topRow + e->cursorRow;
  // Mend: a cursor outside the record (-1 after the last piece went) reads as source -1.
  return r >= 0 && r < kCampEquipListRows ? e->rows[r].source : -1;
}

void equipment_tab(W* w) {
  if (!step_tab(w, kEquipment)) return;
  const HPadRecord& p = pad();
  const Keys k = keys();
  if (p.pressed & kPadCircle) {
    cue(kCueCancel);
    start_banner(w, false);
    h_campItemCloseEquipmentTab(w);
    w->state = 19;
  } else if (p.repeat & kPadSquare) {
    cue(kCueDecide);
    w->state = 22;
  } else if (k.repeat & kPadLeft) {
    w->state = 12;
  } else if (k.repeat & kPadRight) {
    w->state = 25;
  } else if (CampEquipList* e = at<CampEquipList>(w->equipList)) {
    h_campUpdatePagedCursor(e->count, kWindow, &e->topRow, &e->cursorRow);
  }
}

void ask_discard(W* w) {
  const CampEquipList* e = at<CampEquipList>(w->equipList);
  const int32_t source = e ? equipment_source(e) : -1;
  // A piece the hero has on in one of the four slots cannot be discarded: message 6 is shown and
  // state 23 only waits for it to close. Otherwise message 5 asks, with choice 0 queued and set as
  // default, and state 24 reads the answer.
  for (int32_t slot = 0; slot < 4; ++slot) {
    if (static_cast<int16_t>(datGetEquipmentIdx(kHero, slot)) == source) {
      sv->request_message(6);
      w->state = 23;
      return;
    }
  }
  sv->request_message(5);
  sv->queue_choice(0);
  sv->default_choice(0);
  w->state = 24;
}

void key_items_tab(W* w) {
  if (!step_tab(w, kKeyItems)) return;
  const HPadRecord& p = pad();
  const Keys k = keys();
  if (p.pressed & kPadCircle) {
    cue(kCueCancel);
    start_banner(w, false);
    h_campItemCloseKeyItemsTab(w);
    w->state = 28;
  } else if (k.repeat & kPadLeft) {
    w->state = 20;
  } else if (k.repeat & kPadRight) {
    w->state = 14;
  } else if (CampItemList* l = at<CampItemList>(w->keyList)) {
    h_campUpdatePagedCursor(l->count, kWindow, &l->topRow, &l->cursorRow);
  }
}

// Steps the tab, then makes the request and starts the transition once the control is free.
void step_then(W* w, int32_t tab, Request to, int32_t (*start)(W*), uint32_t next) {
  // The tab is stepped on each update even while the control is busy, so it stays drawn. The state
  // changes only once the request is accepted, so start runs once.
  step_tab(w, tab);
  if (!request(to)) return;
  start(w);
  w->state = next;
}
// A tab switch in flight: the tab left is stepped and tested, the tab entered only stepped.
void switching(W* w, int32_t from, int32_t into, uint32_t next) {
  // Only the tab being left decides when the switch is over. The entered tab may still be moving
  // then, and its own state holds input back until it has settled.
  if (step_tab(w, from)) w->state = next;
  step_tab(w, into);
}

}  // namespace

// The pointer is kept, not the table, so the caller's table must live as long as it is in use.
void h_campUseItemServices(const CampItemServices* services) { sv = services ? services : &kOwn; }

int32_t h_campItemDrawBanner(int32_t fade) {
  // The scroll drops by 1 per call. From -101 down a second copy 720 to the right follows the
  // first. At -720 the copies stand at -720 and 0; the step to -721 then wraps to -1, so the
  // motion continues without a jump.
  int32_t b = banner_scroll();
  const GuestAddress set = qz_guest_read32(kCampSharedSprSets + 4 * kSharedScreenSet);
  const uint8_t f = static_cast<uint8_t>(fade);
  if (b <= -101) sv->sprite(set, 58, static_cast<float>(b + 720), 309.0f, f, 104.0f);
  sv->sprite(set, 58, static_cast<float>(b), 309.0f, f, 104.0f);
  b -= 1;
  // The console adds 720 as floats and truncates; every value here is exact in a float.
  if (b <= -721) b += 720;
  set_banner_scroll(b);
  return b;
}

void h_campItemConsumeSelected(CampItemList* l) {
  CampItemRow* row = selected(l);
  if (!row) return;
  const int32_t n = row->count, id = row->itemId;
  if (n != 1) {
    row->count = n - 1;
    datSetItemCount(kHero, id, n - 1);
    return;
  }
  // The last piece is gone, so the rows after it move up by one and the list stays without gaps.
  datSetItemCount(kHero, id, 0);
  const int32_t r = static_cast<int32_t>(row - l->rows);
  for (int32_t i = r; i + 1 < l->count; ++i) l->rows[i] = l->rows[i + 1];
  l->rows[l->count - 1] = {-1, 0};
  const int32_t m = --l->count;
  if (m == 0) {
    l->cursorRow = l->topRow = 0;
  } else if (l->cursorRow >= m) {
    // cursorRow is a place in the window, so if it reaches the new count the whole list fits in
    // the window and topRow goes to 0.
    l->cursorRow = m - 1;
    l->topRow = 0;
  } else if (m <= 4) {
    l->topRow = 0;
  } else if (l->topRow > m - kWindow) {
    // Keeps the window full. With 8 rows, topRow 3 and cursorRow 4, removing the last row leaves m
    // = 7 and topRow becomes 2, so the cursor lands on row 6, the new last row.
    l->topRow = m - kWindow;
  }
}

int32_t h_campItemUseSelectedOnTarget(CampItemList* l, int32_t t) {
  CampItemRow* row = l ? selected(l) : nullptr;
  if (!row) return 0;
  const int32_t k = static_cast<uint16_t>(effect_skill(row->itemId));
  // A result of 0 from can_take_effect means the skill works on that target.
  auto passes = [&](int32_t c) { return sv->can_take_effect(kHero, c, k, 1) == 0; };
  auto apply = [&](int32_t c) { sv->apply_skill(kHero, c, k, 1); };
  // The whole party means the hero plus the members near him, each tested alone. One piece is used
  // however many of them it helped, and none if it helped nobody.
  if (t == -2) {
    bool any = false;
    if (passes(kHero)) apply(kHero), any = true;
    for (int32_t p = 0; p < kPartySlots; ++p) {
      const int32_t id = static_cast<int16_t>(datGetPartyId(p));
      if (id != 0 && sv->near_hero(id) && passes(id)) apply(id), any = true;
    }
    if (!any) return 0;
  } else if (t == 0) {
    if (!passes(kHero)) return 0;
    apply(kHero);
  } else if (t >= 1 && t <= 3) {
    int32_t member = 0;
    // Finds the t-th nonzero party id, skipping empty slots: with ids 2, 0 and 4 in the slots,
    // target 2 is member 4.
    for (int32_t p = 0, seen = 0; p < kPartySlots && !member; ++p) {
      const int32_t id = static_cast<int16_t>(datGetPartyId(p));
      if (id != 0 && ++seen == t) member = id;
    }
    if (member == 0 || !sv->near_hero(member) || !passes(member)) return 0;
    apply(member);
  } else {
    return 0;  // Choice: no other target exists
  }
  // Must come after the skill has been applied, and row must not be used afterwards, because
  // removing a row shifts another one into its place.
  h_campItemConsumeSelected(l);
  return 1;
}

int32_t h_campItemUseOnSemblan(CampItemList* l, int32_t slot) {
  const int32_t k = static_cast<int32_t>(effect_skill(used_item()));
  if (!dat0017bf70(k)) return 0;
  DatSemblan* s = datSemblanGetHeroSemblan(slot);
  if (!s) return 0;  // Choice: an empty stock slot is refused
  bool raised = false;
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t a = static_cast<uint8_t>(sv->raise(k, i));
    if (a == 0) continue;
    const int32_t total = static_cast<uint8_t>(datSemblanGetTotalStat(s, i));
    if (total == 99) continue;
    // The raise is cut so that the total stops at 99: a total of 95 with a raise of 10 adds 4,
    // with a raise of 3 adds 3. A stat already at 99 is skipped.
    s->bonus[i] = static_cast<int8_t>(s->bonus[i] + (total + a < 100 ? a : 99 - total));
    raised = true;
  }
  // If no stat could rise, the item is kept and the caller plays the refused cue.
  if (!raised) return 0;
  h_campItemConsumeSelected(l);
  return 1;
}

GuestAddress h_campUpdateNewItemTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  // Stepped before the state is looked at, so the banner keeps moving in the loading, waiting and
  // switching states as well.
  if (w->banner.active && h_sbnmixefcStepTransition(&w->banner)) h_campItemDrawBanner(w->banner.fadeLevel);
  // The opening runs through states 2, 0, 1 and 3 to 4, the items tab. States 18 and 27 are the
  // equipment and key-items tabs; 5, 19 and 28 play a tab's closing and then end the task.
  switch (w->state) {
    case 2:
      if (w->frame > 7) {
        w->state = 0;
        break;
      }
      entrance(w->frame++);
      break;
    case 0:
      set_banner_scroll(kBannerStart);
      if (load_sets(w)) w->state = 1;
      break;
    case 1:
      for (GuestAddress s : w->sets)
        if (s && !sv->set_loaded(s)) return 0;  // a set that could not be made is not waited for
      allocate(w);
      w->state = 3;
      break;
    case 3:
      // The lists are filled only once the control accepts the request, so they are built a single
      // time, just before the tab opens.
      if (!request(kToItems)) break;
      build(w);
      h_campItemOpenItemsTab(w);
      start_banner(w, true);
      w->state = 4;
      break;
    case 4: items_tab(w); break;
    case 5:
      if (step_tab(w, kItems)) return kKwlnTaskEnd;
      break;
    case 6: step_then(w, kItems, kToTargets, h_campItemOpenTargetList, 7); break;
    case 7:
      if (party_list(w)) return kKwlnTaskEnd;
      break;
    case 8: step_then(w, kItems, kToItems, h_campItemCloseTargetList, 4); break;
    case 9: step_then(w, kItems, kToTargets, FUN_00143ee0, 10); break;
    case 10: semblan_list(w); break;
    case 11: step_then(w, kItems, kToItems, FUN_00144910, 4); break;
    case 12: step_then(w, kEquipment, kToItems, h_campItemSwitchEquipmentToItems, 13); break;
    case 13: switching(w, kEquipment, kItems, 4); break;
    case 14: step_then(w, kKeyItems, kToItems, h_campItemSwitchKeyItemsToItems, 15); break;
    case 15: switching(w, kKeyItems, kItems, 4); break;
    case 16: step_then(w, kItems, kToEquipment, h_campItemSwitchItemsToEquipment, 17); break;
    case 17: switching(w, kItems, kEquipment, 18); break;
    case 18: equipment_tab(w); break;
    case 19:
      if (step_tab(w, kEquipment)) return kKwlnTaskEnd;
      break;
    case 20: step_then(w, kKeyItems, kToEquipment, h_campItemSwitchKeyItemsToEquipment, 21); break;
    case 21: switching(w, kKeyItems, kEquipment, 18); break;
    case 22:
      step_tab(w, kEquipment);
      ask_discard(w);
      break;
    case 23:
    case 24:
      step_tab(w, kEquipment);
      // Both message states wait here for the window to close. Only state 24 asked a question, and
      // only choice 0 acts on the piece; the choice is read before the window is released.
      if (sv->open_state() != 0) break;
      if (w->state == 24 && sv->choice() == 0)
        if (CampEquipList* e = at<CampEquipList>(w->equipList)) FUN_00141590(e);
      sv->release();
      w->state = 18;
      break;
    case 25: step_then(w, kEquipment, kToKeyItems, h_campItemSwitchEquipmentToKeyItems, 26); break;
    case 26: switching(w, kEquipment, kKeyItems, 27); break;
    case 27: key_items_tab(w); break;
    case 28:
      if (step_tab(w, kKeyItems)) return kKwlnTaskEnd;
      break;
    case 29: step_then(w, kItems, kToKeyItems, h_campItemSwitchItemsToKeyItems, 30); break;
    case 30: switching(w, kItems, kKeyItems, 27); break;
    default: break;
  }
  return 0;
}

void h_campItemDestroyNewItemTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return;
  for (int32_t n = 0; n < 3; ++n) {
    // A set that was never made leaves its shared slot alone. The sets are destroyed before the
    // archive they were made from is dropped below.
    if (!w->sets[n]) continue;
    sv->destroy_set(w->sets[n]);
    w->sets[n] = 0;
    qz_guest_write32(kCampSharedSprSets + 4 * (kSharedScreenSet + n), 0);
  }
  if (w->request) {
    sv->drop(at<HCdvdRequest>(w->request));
    w->request = 0;
  }
  for (GuestAddress a : {w->itemList, w->equipList, w->keyList, w->itemSlots, w->equipSlots, w->keySlots})
    if (a) kwln::sg_free(qz_g2h(a));
  // Freed last, as the addresses of the other blocks are read from it.
  kwln::sg_free(w);
}

QZ_HOSTFN(h_campUpdateNewItemTask, "ip");
QZ_HOSTFN(h_campItemDestroyNewItemTask, "vp");
// The update's result is the kernel's integer end code and the destroy returns nothing here.
QZ_NATIVE(0x14C5C0, h_campUpdateNewItemTask, "ip");
QZ_NATIVE(0x14ED20, h_campItemDestroyNewItemTask, "vp");
QZ_NATIVE(0x13BCE0, h_campItemDrawBanner, "ii");
QZ_NATIVE(0x13BE50, h_campItemUseSelectedOnTarget, "ipi");
