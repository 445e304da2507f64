// Semblan effect 1 "H_SbnEfect1Draw": one cut-in from an effect archive chosen by type, held on its
// frame 50 until the battle core asks for the end, and its mark "H_sMarkSprDraw", a frame of the
// archive's sprite set that slides in from the right, wobbles, rests and fades out at the end.
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/cutin.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect_work.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kTaskName = "H_SbnEfect1Draw";
constexpr const char* kMarkName = "H_sMarkSprDraw";
// The first three numbers of the cut-in key. step_files appends the index from
// sbnEfectHeldCutinIndex as the fourth, so type 4 gives {41, 4, 10, 2}.
constexpr uint16_t kEffect1Key[3] = {41, 4, 10};
// The mark's slide, rest point and sprite.
constexpr MixVec2 kMarkFrom{666.0f, 120.0f}, kMarkRest{187.0f, 120.0f};
constexpr float kMarkDepth = 100.0f;
constexpr int16_t kMarkPivotX = 16, kMarkPivotY = 96;
constexpr int32_t kSineCurve = 2, kNoFade = 0, kFadeOut = 2;

SbnEfect1Work* work_of(KwlnTask* task) {
  return task ? static_cast<SbnEfect1Work*>(kwlnTaskGetWorkData(task)) : nullptr;
}
SMarkSprWork* mark_of(KwlnTask* task) {
  return task ? static_cast<SMarkSprWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
// The work record keeps guest addresses, with 0 for none; these helpers turn 0 into a null pointer
// and back, so an absent task or request is not converted as an address.
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress address_of(const void* p) { return p ? qz_h2g(p) : 0; }

// Runs on each update until the archive is loaded, then builds everything in one go. Entry 0
// becomes the player's cut-in and entry 1 the mark's sprite set. Both entries are held in requests
// inside the work record, which func_00116cf0 later clears.
void step_files(KwlnTask* task, SbnEfect1Work* w) {
  HCdvdRequest* archive = request_at(w->archive);
  if (!archive || cdvd::loaded_or_stop(archive, sbnEfectServices().is_loaded(archive)) == 0) return;
  sbnEfectTakeEntry(archive, 0, &w->request[0]);
  sbnEfectTakeEntry(archive, 1, &w->request[1]);
  const uint16_t key[4] = {kEffect1Key[0], kEffect1Key[1], kEffect1Key[2],
                           uint16_t(sbnEfectHeldCutinIndex(w->type, datGetScenarioMode()))};
  w->player = address_of(func_00111260(task, key, &w->request[0]));
  // Mend: without the sprite entry no set is made (the effect then waits, as for a missing file).
  if (w->request[1].data) w->spriteSet = sbnEfectServices().sprset_create(w->request[1].data);
  w->state = kSbnEfectWaitPlayers;
}

// Counts one frame per update up to the hold frame and then stands still. Once the end is
// requested, each update moves the counter and calls func_00111500 on the player together. A
// request made before the hold stays set, so the count then passes the hold without stopping.
void step_playing(SbnEfect1Work* w) {
  if (w->frameCounter < kSbnEfect1HoldFrame) {
    ++w->frameCounter;
  } else if (w->endRequest != 0) {
    ++w->frameCounter;
    func_00111500(task_at(w->player));
  }
}

// One frame of the mark at the slot's position.
void draw_mark(const SMarkSprWork* m, int32_t angle, uint8_t fade) {
  // The sprite lives for one call only: it is made from frame 0 of the set, filled, drawn and
  // freed, so nothing about it carries over to the next update.
  const GuestAddress sprite = campD8MakeSprite(0, m->spriteSet, 0);
  auto* sp = sprite ? qz_guest_ptr<CampD8Sprite>(sprite) : nullptr;
  if (!sp) return;
  sp->x = m->slot.pos.x;
  sp->y = m->slot.pos.y;
  sp->depth = kMarkDepth;
  sp->pivotX = kMarkPivotX;
  sp->pivotY = kMarkPivotY;
  sp->angle = float(angle);
  sp->fade = fade;
  sbnEfectServices().draw_sprite(sprite, 1);
  maestroSpriteFree(sprite);
}

// The angle of the wobble's n-th frame.
int32_t wobble_angle(int32_t n) {
  // With the case below, n = 1 to 6 gives 5, -10, -10, -5, 0, 0. The slide ends at 20 degrees,
  // which is also this formula's value for n = 0, so the swing carries on from there.
  if (n <= 2) return 20 - 15 * n;
  if (n <= 5) return 5 * (n - 1) - 20;
  return 0;
}

}  // namespace

// Gives the number used both in the archive's file name and in the cut-in key; the escape effect
// uses it too. Only type 9 depends on the scenario: 6 in scenario 0, 8 in any other. A type
// without a case, such as 6, gets 0.
int16_t sbnEfectHeldCutinIndex(int32_t type, uint32_t scenario) {
  switch (type) {
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 7: return 4;
    case 8: return 5;
    case 9: return scenario != 0 ? 8 : 6;
    case 10: return 7;
    default: return 0;
  }
}

KwlnTask* func_00116e20(KwlnTask* parent, int32_t type) {
  auto* w = static_cast<SbnEfect1Work*>(kwln::sg_calloc(1, sizeof(SbnEfect1Work), kSbnEfectWorkHint));
  if (!w) return nullptr;
  KwlnTask* task =
      kwlnTaskCreateWithAutoPriority(parent, kSbnEfectBasePriority, kTaskName, func_001167f0, func_00116cf0, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  // The type is stored after the task exists, but the update reads it only from its request state
  // on, to name the archive and complete the key.
  w->type = type;
  return task;
}

// True only between the end of loading and the start: once func_00116ef0 moves the state on, this
// returns 0 again.
int32_t func_00116ed0(KwlnTask* task) {
  const SbnEfect1Work* w = work_of(task);
  return w && w->state == kSbnEfectReady ? 1 : 0;
}

// Call this only after func_00116ed0 has returned 1. The state is overwritten whatever it was, so
// an earlier start would skip the load steps that make the player and the sprite set.
void func_00116ef0(KwlnTask* task) {
  if (SbnEfect1Work* w = work_of(task)) w->state = kSbnEfectStart;
}

int32_t func_00116f10() { return kSbnEfect1Length; }

int32_t H_Maestro_GetSbnEfect1Frame(KwlnTask* task) {
  const SbnEfect1Work* w = work_of(task);
  return w ? w->frameCounter : 0;
}

// Stays 1 after the release as well, because the counter never goes down.
int32_t func_00116f30(KwlnTask* task) {
  const SbnEfect1Work* w = work_of(task);
  return w && w->frameCounter >= kSbnEfect1HoldFrame ? 1 : 0;
}

// Tells both parts to finish: the flag lets step_playing go past the hold, and the mark gets its
// own flag to fade out. The mark exists only once the start state has run; until then its address
// is 0 and is skipped.
void func_00116f50(KwlnTask* task) {
  SbnEfect1Work* w = work_of(task);
  if (!w) return;
  w->endRequest = 1;
  if (w->mark) func_00117470(task_at(w->mark));
}

GuestAddress func_001167f0(KwlnTask* task) {
  sbnEfectSetRenderStates();
  SbnEfect1Work* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case kSbnEfectRequest: {
      // The index fills two digits, so type 4 requests battle/cutin/sbn_efc1_02.bin.
      const int16_t n = sbnEfectHeldCutinIndex(w->type, datGetScenarioMode());
      char name[64];
      qzpf_snprintf(name, sizeof name, "battle/cutin/sbn_efc1_%02d.bin", 0, int32_t(n));
      w->archive = address_of(sbnEfectServices().request(name, 1));
      w->state = kSbnEfectWaitFiles;
      break;
    }
    case kSbnEfectWaitFiles: step_files(task, w); break;
    case kSbnEfectWaitPlayers: {
      // The read-end line is printed on every update on which the player is read.
      if (func_001114b0(task_at(w->player)) != 1) break;
      if (H_Maestro_00111f30(w->spriteSet) != 1) break;
      // The player receives its hold frame before the effect reports ready, so it is in place
      // before any start.
      func_00111520(task_at(w->player), kSbnEfect1HoldFrame);
      w->state = kSbnEfectReady;
      break;
    }
    case kSbnEfectStart:
      func_00111530(task_at(w->player));
      // The mark is a child task and only borrows the sprite set, which this effect destroys.
      w->mark = address_of(func_00117490(task, w->spriteSet));
      w->state = kSbnEfectPlaying;
      break;
    case kSbnEfectPlaying:
      step_playing(w);
      // The player decides when the effect ends, not the frame counter: the task finishes once the
      // player's task is in its ending state.
      if (kwlnTaskGetState(task_at(w->player)) == int(kKwlnTaskEnding)) return kKwlnTaskEnd;
      break;
    default: break;  // ready: waits for the start
  }
  return 0;
}

void func_00116cf0(KwlnTask* task) {
  SbnEfect1Work* w = work_of(task);
  if (!w) return;
  // The sprite set goes first because it was made from the data of entry 1, which the loop below
  // drops from the cache; the archive request follows last.
  if (w->spriteSet) {
    sbnEfectServices().sprset_destroy(w->spriteSet);
    w->spriteSet = 0;
  }
  for (HCdvdRequest& r : w->request) {
    if (r.data) H_Cdvd_CacheRemove(r.data);
    r.data = 0;
  }
  if (w->archive) {
    sbnEfectServices().destroy_request(request_at(w->archive));
    w->archive = 0;
  }
  // The task lets go of the record before it is freed, so a later work_of gives null instead of a
  // freed address.
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(w);
}

// ---- The mark ----

KwlnTask* func_00117490(KwlnTask* parent, GuestAddress spriteSet) {
  auto* m = static_cast<SMarkSprWork*>(kwln::sg_calloc(1, sizeof(SMarkSprWork), kSbnEfectWorkHint));
  if (!m) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kMarkName, kSMarkPriority, func_00116f80, func_00117440, m);
  if (!task) {
    kwln::sg_free(m);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  m->spriteSet = spriteSet;
  return task;
}

// Only sets a flag, which the rest state reads. A mark still sliding or wobbling finishes that
// first and fades afterwards.
void func_00117470(KwlnTask* mark) {
  if (SMarkSprWork* m = mark_of(mark)) m->endFlag = 1;
}

GuestAddress func_00116f80(KwlnTask* task) {
  SMarkSprWork* m = mark_of(task);
  if (!m) return 0;
  MixTransition* slot = &m->slot;
  switch (m->state) {
    case kSMarkStart:
      // Moves x from 666 to 187 at a constant y of 120, between frames 4 and 8.
      h_sbnmixefcStartTransition(slot, 0, kSineCurve, kNoFade, kMarkFrom, kMarkRest, 0, 0, kMarkDepth, 4, 8);
      m->state = kSMarkSlide;
      break;
    case kSMarkSlide:
      if (h_sbnmixefcStepTransition(slot) == 1) {
        qzpf_printf(" endPos.x = %f : nowPos.x = %f \n", 0, double(slot->to.x), double(slot->pos.x));
        if (slot->counter == slot->endFrame) {
          m->state = kSMarkWobble;
          m->wobble = 0;
        }
        // Turns the mark while it slides, in integer steps: four frames before the end it is 0 / 4
        // - 5 = -5, one frame before 75 / 4 - 5 = 13, and on the end frame 100 / 4 - 5 = 20.
        draw_mark(m, (25 * (slot->counter - slot->endFrame) + 100) / 4 - 5, 0);
      }
      break;
    case kSMarkWobble:
      if (h_sbnmixefcStepTransition(slot) == 1) {
        const int32_t n = ++m->wobble;
        // The sixth frame is still drawn, at angle 0, after the state has changed, so the wobble
        // passes into the rest without a jump.
        if (n >= 6) {
          m->state = kSMarkRest;
          m->wobble = 0;
        }
        draw_mark(m, wobble_angle(n), 0);
      }
      break;
    case kSMarkRest:
      if (h_sbnmixefcStepTransition(slot) == 1) draw_mark(m, 0, 0);
      if (m->endFlag != 0) {
        // The start and end points are the same, so this transition only fades, over frames 0 to
        // 10. The mark has already been drawn unfaded in this update.
        h_sbnmixefcStartTransition(slot, 0, kSineCurve, kFadeOut, kMarkRest, kMarkRest, 0, 0, kMarkDepth, 0, 10);
        m->state = kSMarkFade;
      }
      break;
    case kSMarkFade:
      // The fade level comes from the transition. This state has no successor and the update
      // returns 0 throughout, so the mark never ends its own task.
      if (h_sbnmixefcStepTransition(slot) == 1) draw_mark(m, 0, uint8_t(slot->fadeLevel));
      break;
    default: break;
  }
  return 0;
}

// Frees only the record; the sprite set belongs to the effect.
void func_00117440(KwlnTask* task) {
  SMarkSprWork* m = mark_of(task);
  if (!m) return;
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(m);
}

QZ_HOSTFN(func_001167f0, "ip");
QZ_HOSTFN(func_00116cf0, "vp");
QZ_HOSTFN(func_00116f80, "ip");
QZ_HOSTFN(func_00117440, "vp");
