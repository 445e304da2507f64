// The pause menu's skill screen "H_NewCampSkillDraw": the entrance, the list of the skills of the
// hero's Semblans, the target list of the party and the use of a skill with its HP or SP cost.
#include "Camp/h_camp_skill.h"

#include <cstring>

#include "Battle/dat_calc.h"
#include "Harlow/Field/q_fldSight.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/settings/jq_platform.h"

namespace {

void own_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_001159f0(0, set, frame, x, y, static_cast<uint8_t>(fade), depth);
}
void own_tinted(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_00115bc0(0, set, frame, x, y, static_cast<uint8_t>(fade), 32, 67, 120, depth);
}
void own_dimmed(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_00115ad0(0, set, frame, x, y, 39, static_cast<uint8_t>(fade), depth);
}
// The sprite's fields must be filled before it is submitted. If no sprite could be made, the call
// draws nothing.
void own_queued(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth, float angle) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  CampD8Sprite* s = qz_guest_ptr<CampD8Sprite>(a);
  s->x = x, s->y = y, s->fade = static_cast<uint8_t>(fade), s->depth = depth, s->angle = angle;
  campD8SetSprite(a, 1);
  campD8SubmitSprite(a);
}
void own_picture(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t width, int32_t height,
                 GuestAddress texture) {
  func_00114450(depth, rgba, edge, x, y, width, height, texture);
}
// Filled by position, as the order of CampSkillServices demands; several neighbours share a
// signature, so a swapped pair would go unnoticed by the compiler.
const CampSkillServices kOwn = {sdkSndStartStream,
                                H_Cdvd_IsFileLoaded,
                                H_Cdvd_ArchiveGetFile,
                                H_Cdvd_Destroy,
                                func_00112420,
                                H_Maestro_00111f30,
                                func_001124b0,
                                H_Maestro_001120a0,
                                own_sprite,
                                own_tinted,
                                own_dimmed,
                                own_queued,
                                func_00113a30,
                                own_picture,
                                nmHelpMessageDraw,
                                frFontDrawTextWidthScaled,
                                jqws_active,
                                FUN_0017b480,
                                datGetPcSkillCostType,
                                datGetPcSkillCost,
                                datGetPcSkillUsability,
                                datIsSkillUsableInCamp,
                                datGetSkillKind,
                                datCanPcSkillTakeEffect,
                                datApplyPcSkill,
                                Q_FldEvent_IsCharNearHeroBeforeBtl,
                                datCalcGetSkillName,
                                datGetSkillIconIndex,
                                datSemblanGetStatWithEquipment,
                                datGetPartyId,
                                datGetHp,
                                datSetHp,
                                datGetSp,
                                datSetSp,
                                datGetMaxHp,
                                datGetMaxSp,
                                datGetLevel,
                                datGetBadStatusNoDown,
                                datGetPhysicalCondition,
                                datSemblanGetGivenName};
const CampSkillServices* sv = &kOwn;

using W = CampSkillWork;

// kAllTargets is negative so that it cannot be mistaken for an index into the target list.
constexpr int32_t kHero = 1, kStockSlots = 12, kWindow = 5, kAllTargets = -2;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueCancel = 2, kCueRefused = 8;
constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kSkillSetSlot = 4;  // skill set n lives in shared sprite-set slot 4 + n

W* work_of(KwlnTask* task) { return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
template <class T>
T* task_work(GuestAddress task) {
  KwlnTask* t = task_at(task);
  return t ? static_cast<T*>(kwlnTaskGetWorkData(t)) : nullptr;
}
MixTransition* slots_of(const W* w) { return w->slots ? qz_guest_ptr<MixTransition>(w->slots) : nullptr; }
CampSkillList* list_of(const W* w) { return w->list ? qz_guest_ptr<CampSkillList>(w->list) : nullptr; }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
void cue_used() { sv->cue(1, 0, 3, 1); }
// The shared table holds 4-byte guest addresses. Set 1 goes to slot 5, which is byte offset 20.
void set_shared(int32_t n, GuestAddress set) {
  qz_guest_write32(kCampSharedSprSets + 4 * static_cast<GuestAddress>(kSkillSetSlot + n), set);
}

// The row under the cursor; null outside the list.
const CampSkillListEntry* current(const CampSkillList* l) {
  // The row is the scroll position plus the place in the window: topRow 5 and cursorRow 2 give row
  // 7. A missing list yields -1, which the range test rejects.
  const int32_t i = l ? l->topRow + l->cursorRow : -1;
  return i >= 0 && i < l->count && i < kCampSkillRows ? &l->rows[i] : nullptr;
}

// Fills a row's costs for the equipped Semblan.
void costs(CampSkillListEntry* e) {
  // The costs asked for are those under the equipped Semblan, so the row's stock slot must be
  // equipped before the call. A cost type other than 1 or 2 leaves both fields as they were.
  if (sv->type_byte(e->skill) == 2) {
    e->spCost = e->hpCost = 0;
    return;
  }
  const int32_t type = sv->cost_type(kHero, e->skill);
  if (type == 2) e->spCost = sv->cost(kHero, e->skill), e->hpCost = 0;
  if (type == 1) e->spCost = 0, e->hpCost = sv->cost(kHero, e->skill);
}

int32_t stat1(int32_t slot) {
  const DatSemblan* s = datSemblanGetHeroSemblan(slot);
  return s ? static_cast<uint8_t>(sv->semblan_stat(s, 1)) : 0;
}

bool first(int32_t a, int32_t b) {  // skill b sorts before skill a
  // Skills 192 to 255 form a group placed ahead of the rest, and within either group the lower
  // number comes first. So 200 sorts before 10, and 10 before 20.
  const bool ha = a >= 192 && a <= 255, hb = b >= 192 && b <= 255;
  return (hb && !ha) || (ha == hb && b < a);
}

// Whether the skill would take on the character, who must be with the hero.
bool takes(int32_t character, int32_t skill) {
  // can_take_effect answers 0 when the skill would work, hence the comparison.
  return sv->near_hero(character) && sv->can_take_effect(kHero, character, skill, 0) == 0;
}

// The menu animation task: idle, the hand-over flag cleared and the list's screen requested.
bool hand_to_list() {
  auto* m = task_work<CampMenuAnimWork>(sCampMenuTask);
  // While the menu animation is busy nothing is changed and the caller tries again next frame. The
  // old screen must be read before it is overwritten at the end, since it selects the animation.
  if (!m || m->state != 0) return false;
  m->shown = 0;
  switch (m->screen) {
    case kCampScreenRoot:
      m->state = 39;
      break;
    case kCampScreenSkillDetail:
      m->state = 43;
      break;
    case kCampScreenClosed:
    case kCampScreenStatusMember:
    case kCampScreenStatusSemblan:
    case kCampScreenItems:
    case kCampScreenItemDetail:
    case kCampScreenSkill:
      // Coming from these screens no animation is started, so the flag that was just cleared is
      // set again at once.
      m->shown = 1;
      break;
    default:
      break;
  }
  m->screen = kCampScreenSkill;
  return true;
}
bool hand_to_targets() {
  auto* m = task_work<CampMenuAnimWork>(sCampMenuTask);
  if (!m || m->state != 0) return false;
  m->shown = 0;
  // The opening animation is started only when the list screen is the one being left; the screen
  // value changes either way.
  if (m->screen == kCampScreenSkill) m->state = 41;
  m->screen = kCampScreenSkillDetail;
  return true;
}

// Steps every active slot and draws the visible ones; true when all have finished.
bool step_all(W* w) {
  MixTransition* s = slots_of(w);
  if (!s) return true;
  bool done = true;
  for (int32_t n = 0; n < kCampSkillElements; ++n) {
    if (!s[n].active) continue;
    if (h_sbnmixefcStepTransition(&s[n])) h_campSkillDrawRecord(&s[n], static_cast<uint32_t>(n), w);
    if (s[n].counter < s[n].endFrame) done = false;
  }
  return done;
}

// Draws the picture and the banner shifted right by d and faded by f. f must lie in 0 to 255,
// because 255 - f is put straight into the colour's low byte.
void entrance(float d, int32_t f) {
  const auto* tex = task_work<CampSemblanTexWork>(sCampSemblanControlTask);
  if (tex && tex->state == 3 && tex->texture) {
    const int32_t a = 255 - f;
    // The edge colour's alpha follows the picture's but is capped at 25: a fade of 0 gives 25, a
    // fade of 240 gives 15.
    sv->picture(102.0f, 0xFFFFFF00u | static_cast<uint8_t>(a), 0x4FA4FF00 | (a < 25 ? a : 25), d, -87.0f, 640, 640,
                tex->texture);
  }
  sv->queued(h_sbnefect2GetCampResource(2), 0, (sv->widescreen() ? 480.0f : 428.0f) + d, 27.0f, f, 101.0f, 0.0f);
}

void list_input(W* w) {
  CampSkillList* l = list_of(w);
  const HPadRecord& p = pad();
  if (p.pressed & kPadCircle) {
    cue(kCueCancel);
    h_campSkillCloseListRecords(w);
    w->state = 7;
    return;
  }
  if (p.pressed & kPadCross) {
    const CampSkillListEntry* e = l && l->cursorRow < l->count ? current(l) : nullptr;
    if (!e) return;  // an empty list
    // The usability check looks at the equipped Semblan, so the row's owner is equipped for the
    // length of the test and the player's own choice is put back below. A return added in between
    // would leave the wrong Semblan equipped.
    const int32_t kept = datSemblanGetEquippedHeroSemblanSlot();
    datSemblanSetEquippedHeroSemblan(e->stockSlot);
    if (sv->type_byte(e->skill) == 2 || sv->usability(kHero, e->skill) != 0 || sv->usable_in_camp(e->skill) != 1) {
      cue(kCueRefused);
    } else {
      cue(kCueDecide);
      // Kind 0 opens the target list on a single character, starting with the hero. Kind 3 leaves
      // the state unchanged, and other kinds open it with the whole party marked.
      const int32_t kind = sv->kind(e->skill);
      w->kind = kind & 0xFFFF;
      if (kind == 0) {
        w->targetCursor = 0;
        w->state = 8;
      } else if (kind != 3) {
        w->targetCursor = kAllTargets;
        w->state = 8;
      }
    }
    datSemblanSetEquippedHeroSemblan(kept);
    return;
  }
  if (l) h_campUpdatePagedCursor(l->count, kWindow, &l->topRow, &l->cursorRow);
}

void target_input(W* w) {
  CampSkillList* l = list_of(w);
  const HPadRecord& p = pad();
  const int32_t t = w->targetCursor;
  if (p.pressed & kPadCircle) {
    cue(kCueCancel);
    w->state = 10;
    return;
  }
  if (p.pressed & kPadCross) {
    const CampSkillListEntry* e = current(l);
    const int32_t k = e ? e->skill : 0;
    bool ok = false;
    // For a single target the chosen character must be able to take the skill; for the whole party
    // one such character is enough, and the search stops at the first.
    if (static_cast<int16_t>(w->kind) == 0) {
      ok = t >= 0 && t < w->targetCount && takes(w->targets[t], k);
    } else {
      for (int32_t i = 0; i < w->targetCount && !ok; ++i) ok = takes(w->targets[i], k);
    }
    if (ok && e) {
      cue_used();
      h_campSkillUseSelectedOnTarget(l, static_cast<int16_t>(w->kind) == 0 ? t : kAllTargets);
      // After a use the target list closes, so a repeated use goes through the checks in
      // list_input again.
      w->state = 10;
    } else {
      cue(kCueRefused);
    }
    return;
  }
  const uint16_t repeat = p.repeat | p.dirRepeat, fresh = p.pressed | p.dirPressed;
  const int32_t last = w->targetCount - 1;
  if (repeat & kPadUp) {
    // kAllTargets must not move. Up leaves it alone because -2 passes neither test; down needs the
    // explicit exclusion below, or -2 would become -1. As in the paged lists, a held button stops
    // at the ends and a fresh press wraps.
    if (t > 0) {
      cue(kCueCursor);
      w->targetCursor = t - 1;
    } else if (t == 0 && (fresh & kPadUp)) {
      cue(kCueCursor);
      w->targetCursor = last;
    }
  } else if (repeat & kPadDown) {
    if (t != kAllTargets && t != last) {
      cue(kCueCursor);
      w->targetCursor = t + 1;
    } else if (t == last && (fresh & kPadDown)) {
      cue(kCueCursor);
      w->targetCursor = 0;
    }
  }
  // The old position is passed so that the highlight can be moved from it; the new one is already
  // in the work.
  if (w->targetCursor != t) h_campSkillMoveTargetHighlight(w, t);
}

}  // namespace

void h_campUseSkillServices(const CampSkillServices* services) { sv = services ? services : &kOwn; }
const CampSkillServices& h_campSkillServices() { return *sv; }

// Builds one row for each distinct skill of the hero's Semblans. If several know it, the row
// belongs to the one with the highest stat1, and on a tie to the earlier stock slot. With values
// 12 in slot 2 and 18 in slot 5, the row ends up with slot 5 and its costs.
void h_campSkillBuildEntryPool(CampSkillList* list) {
  if (!list) return;
  const int32_t kept = datSemblanGetEquippedHeroSemblanSlot();
  int32_t n = 0;
  for (int32_t s = 0; s < kStockSlots; ++s) {
    if (!datSemblanHeroSemblanValid(s)) continue;
    const DatSemblan* semblan = datSemblanGetHeroSemblan(s);
    if (!semblan) continue;
    // costs asks about the equipped Semblan, so the slot under inspection is equipped first. The
    // original choice is restored at the end.
    datSemblanSetEquippedHeroSemblan(s);
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t k = semblan->skills[i];
      if (k == 0) continue;
      // A linear search through the rows so far; j reaching n means the skill is new. At most 12 ×
      // 8 = 96 rows can arise.
      int32_t j = 0;
      while (j < n && list->rows[j].skill != k) ++j;
      if (j == n) {
        // Both costs start at 0, which is what remains if costs finds neither an HP nor an SP
        // cost.
        list->rows[n] = {k, semblan->id, s, 0, 0};
        costs(&list->rows[n++]);
      } else if (stat1(s) > stat1(list->rows[j].stockSlot)) {
        CampSkillListEntry& e = list->rows[j];
        e.semblanId = semblan->id, e.stockSlot = s;
        costs(&e);
      }
    }
  }
  list->count = n;
  // A plain exchange sort, run after the merging so that the order has no influence on which
  // Semblan owns a row.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (first(list->rows[i].skill, list->rows[j].skill)) std::swap(list->rows[i], list->rows[j]);
  datSemblanSetEquippedHeroSemblan(kept);
}

void h_campSkillUseSelectedOnTarget(CampSkillList* list, int32_t target) {
  const CampSkillListEntry* e = current(list);
  if (!e) return;  // Mend: no row under the cursor, nothing to use
  const int32_t kept = datSemblanGetEquippedHeroSemblanSlot();
  datSemblanSetEquippedHeroSemblan(e->stockSlot);
  // Usability is tested once more here under the row's Semblan. If it fails, neither effect nor
  // cost is applied.
  if (sv->usability(kHero, e->skill) == 0) {
    const int32_t k = e->skill;
    if (target == kAllTargets) {
      sv->apply(kHero, kHero, k, 0);
      for (int32_t p = 0; p < 3; ++p) {
        const int32_t m = sv->party_id(p);
        if (m != 0 && takes(m, k)) sv->apply(kHero, m, k, 0);
      }
    } else if (target == 0) {
      if (takes(kHero, k)) sv->apply(kHero, kHero, k, 0);
    } else if (target >= 1 && target <= 3) {
      // Targets 1 to 3 count the filled party places. With ids 3, 7 and 0, target 2 is character
      // 7, which matches w->targets built in state 0. The short circuit keeps empty places out of
      // the count.
      int32_t seen = 0;
      for (int32_t p = 0; p < 3; ++p) {
        const int32_t m = sv->party_id(p);
        if (m == 0 || ++seen != target) continue;
        if (takes(m, k)) sv->apply(kHero, m, k, 0);
        break;
      }
    }
    // The cost is taken once for the whole use, not per target, and one of the two amounts is 0.
    // HP and SP are read after the effects, so a change the skill made to the hero is kept.
    sv->set_hp(kHero, sv->hp(kHero) - e->hpCost);
    sv->set_sp(kHero, static_cast<int16_t>(sv->sp(kHero) - e->spCost));
  }
  datSemblanSetEquippedHeroSemblan(kept);
}

// States 0 and 1 play the entrance, 2 and 3 load the sprites and build the list, 4 and 5 bring it
// in, and 6 takes its input. State 7 plays the close and ends the task; 8 opens the targets, 9
// takes their input and 10 returns to 6. States that hand over a screen repeat until the menu
// animation is idle.
GuestAddress h_campSkillUpdateSkillDrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return kKwlnTaskEnd;  // Mend: a task without its work ends
  switch (w->state) {
    case 0: {
      h_campSkillBannerScroll() = 0;
      entrance(0.0f, 0);
      MixTransition* s = h_sbnmixefcAllocTransitions(kCampSkillElements);
      w->slots = s ? qz_h2g(s) : 0;
      // The hero is target 0 and party members follow up to the first empty place, giving 1 to 4
      // targets.
      w->targets[0] = kHero;
      w->targetCount = 1;
      for (int32_t p = 0; p < 3; ++p) {
        const int32_t id = sv->party_id(p);
        if (id == 0) break;
        w->targets[w->targetCount++] = id;
      }
      w->frame = 0;
      w->state = 1;
      break;
    }
    case 1: {
      const int32_t c = w->frame;
      if (c >= 10) {
        w->state = 2;
        break;
      }
      if (c <= 8) {
        // The picture rests for frames 0 to 3 and then leaves: frame 5 gives a shift of 160 and a
        // fade of 102, frame 8 gives 400 and 255. Frame 9 draws nothing, and frame 10 moves on to
        // loading.
        const int32_t t = c >= 3 ? c - 3 : 0;
        entrance(static_cast<float>(80 * t), 51 * t);
      }
      if (c == 0) {
        if (auto* root = task_work<CampRootDrawWork>(sCampRootDrawTask)) {
          h_campDrawRootMenuEntriesFadeOut(root, 100.0f);
          root->state = 9, root->counter = 0;
        }
      }
      if (c == 4) {
        h_campRequestMenuTransition(task_at(gCampPcKaniControlTask), kCampScreenSkill);
        FUN_00122710(task_at(gCampSemblanKaniControlTask), kCampScreenSkill);
      }
      w->frame = c + 1;
      break;
    }
    case 2: {
      // The update makes no request itself; it waits for the one held in the work.
      auto* r = w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr;
      if (!r || cdvd::loaded_or_stop(r, sv->is_loaded(r)) != 1) break;
      for (int32_t n = 0; n < 3; ++n) {
        uint32_t size = 0;
        void* member = sv->member(r, n, &size);
        w->sets[n] = member ? sv->make_set(qz_h2g(member)) : 0;  // a missing member leaves its set empty
      }
      auto* l = static_cast<CampSkillList*>(kwln::sg_calloc(1, sizeof(CampSkillList), kAllocHint));
      w->list = l ? qz_h2g(l) : 0;
      if (l) {
        std::memset(l->rows, 0, sizeof l->rows);
        h_campSkillBuildEntryPool(l);
      }
      // Published in the shared table as soon as they exist; drawing starts later, once state 3
      // has seen them loaded.
      for (int32_t n = 0; n < 3; ++n) set_shared(n, w->sets[n]);
      w->state = 3;
      break;
    }
    case 3: {
      bool ready = true;
      for (GuestAddress s : w->sets)
        if (s && !sv->set_loaded(s)) ready = false;
      if (ready) w->state = 4;
      break;
    }
    case 4:
      if (!hand_to_list()) break;
      h_campSkillOpenListRecords(w);
      w->state = 5;
      break;
    case 5:
      if (step_all(w)) w->state = 6;
      break;
    case 6:
      // Slots are drawn on each frame, but input waits until they have finished moving.
      if (step_all(w)) list_input(w);
      break;
    case 7:
      if (step_all(w)) return kKwlnTaskEnd;
      break;
    case 8:
      step_all(w);
      if (!hand_to_targets()) break;
      h_campSkillOpenTargetList(w);
      w->state = 9;
      break;
    case 9:
      if (step_all(w)) target_input(w);
      break;
    case 10:
      step_all(w);
      if (!hand_to_list()) break;
      h_campSkillCloseTargetList(w);
      // State 5 can be skipped, because state 6 also holds back input until the closing
      // transitions are done.
      w->state = 6;
      break;
    default:
      break;
  }
  return 0;
}

void h_campSkillDestroySkillDrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return;
  // Pointers to the fields are used so that the addresses can be zeroed in the work after the
  // free.
  for (GuestAddress* a : {&w->slots, &w->list}) {
    if (*a) kwln::sg_free(qz_g2h(*a));
    *a = 0;
  }
  for (int32_t n = 0; n < 3; ++n) {
    if (w->sets[n]) sv->destroy_set(w->sets[n]);
    w->sets[n] = 0;
    // The shared entries are cleared along with the sets, or other screens would find addresses of
    // destroyed sets there.
    set_shared(n, 0);
  }
  if (w->request) sv->drop(qz_guest_ptr<HCdvdRequest>(w->request));
  w->request = 0;
  kwln::sg_free(w);
}

// The update's 0 or -1 is a guest word; the destroy's result no caller uses.
QZ_NATIVE(0x160800, h_campSkillUpdateSkillDrawTask, "ip");
QZ_NATIVE(0x1616D0, h_campSkillDestroySkillDrawTask, "vp");
QZ_HOSTFN(h_campSkillUpdateSkillDrawTask, "ip");
QZ_HOSTFN(h_campSkillDestroySkillDrawTask, "vp");
// The letters give the result first and then the parameters: v for none, i for an integer, p for a
// pointer. They must change with the function's signature.
QZ_NATIVE(0x15C840, h_campSkillBuildEntryPool, "vp");
QZ_NATIVE(0x15C520, h_campSkillUseSelectedOnTarget, "vpi");
