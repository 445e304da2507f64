// The comic-panel (koma) cut-ins: the permanent manager task with its three panel slots, each
// playing one cut-in of the cut-in player through start, show and end, and the two script
// commands that drive a panel.
#include "Event/Fcl/fcl.h"
#include "Event/evt_service.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Presentation/presentation.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "mt_evtCutin";
constexpr const char* kManagerName = "koma_Manager";
constexpr uint32_t kManagerPriority = 16;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

KomaManagerWork* work_of(KwlnTask* manager) {
  return manager ? static_cast<KomaManagerWork*>(kwlnTaskGetWorkData(manager)) : nullptr;
}

// The slot of the running manager; null without a manager, a work or for a slot outside 0..2.
KomaSlot* slot_of(int32_t slot) {
  if (slot < 0 || slot >= kKomaSlots) return nullptr;
  KomaManagerWork* w = work_of(kwlnTaskGetTaskByName(kManagerName));
  return w ? &w->slots[slot] : nullptr;
}

// Destroys the slot's player with its children (when it still lives) and frees the slot.
void free_slot(KomaSlot* s) {
  KwlnTask* player = task_at(s->player);
  if (player && kwlnTaskExists(player)) kwlnTaskDestroyWithHierarchy(player);
  s->state = kKomaFree;
  s->showRequest = 0;
  s->player = 0;
}

}  // namespace

KomaCalls& koma_calls() {
  static KomaCalls calls = {func_00110f80, func_00111580, func_001114b0, func_00111530, func_00111500,
                            fclBankManager003cf5d0};
  return calls;
}

KwlnTask* mtMiscCreateKomaManagerTask(KwlnTask* parent) {
  auto* work = static_cast<KomaManagerWork*>(evtAllocPooled(sizeof(KomaManagerWork), kEvtPoolEffect));
  return kwlnTaskCreate(parent, kManagerName, kManagerPriority, mtMiscUpdateKomaManagerTask,
                        mtMiscDestroyKomaManagerTask, work);
}

GuestAddress mtMiscUpdateKomaManagerTask(KwlnTask* task) {
  KomaManagerWork* w = work_of(task);
  if (!w) return 0;
  for (KomaSlot& s : w->slots) {
    KwlnTask* player = task_at(s.player);
    if (s.state == kKomaLoading && player && koma_calls().player_ready(player) == 1) s.state = kKomaReady;
    if (s.state == kKomaReady && s.showRequest == 1 && player) {
      koma_calls().play(player);
      s.state = kKomaShown;
    }
    if (player && kwlnTaskGetState(player) == static_cast<int>(kKwlnTaskEnding)) {
      s.state = kKomaFree;
      s.player = 0;
    }
  }
  return 0;
}

void mtMiscDestroyKomaManagerTask(KwlnTask* task) {
  KomaManagerWork* w = work_of(task);
  if (!w) return;
  for (KomaSlot& s : w->slots) free_slot(&s);
  evtFreePooled(w, kEvtPoolEffect, sizeof(KomaManagerWork));
  kwlnTaskSetWorkData(task, nullptr);
}

int32_t mtMiscStartKoma(int32_t slot, int32_t x, int32_t y, int32_t k0, int32_t k1, int32_t k2, int32_t k3) {
  KomaSlot* s = slot_of(slot);
  if (!s) return 0;
  if (KwlnTask* old = task_at(s->player); old && kwlnTaskExists(old)) kwlnTaskDestroyWithHierarchy(old);
  s->state = kKomaLoading;
  const uint16_t key[4] = {static_cast<uint16_t>(k0), static_cast<uint16_t>(k1), static_cast<uint16_t>(k2),
                           static_cast<uint16_t>(k3)};
  KwlnTask* player = koma_calls().create_player(kwlnTaskGetTaskByName(kManagerName), key);
  s->player = player ? qz_h2g(player) : 0;
  // No player was made: the slot stays free and the start reports its failure.
  if (!player) {
    s->state = kKomaFree;
    return 0;
  }
  koma_calls().set_offset(player, static_cast<float>(x), static_cast<float>(y));
  s->showRequest = 0;
  koma_calls().end_portrait_banks();
  return 1;
}

int32_t mtMiscShowKoma(int32_t slot) {
  KomaSlot* s = slot_of(slot);
  if (!s || !s->player) return 0;
  s->showRequest = 1;
  return 1;
}

int32_t mtMiscGetKomaState(int32_t slot) {
  const KomaSlot* s = slot_of(slot);
  return s ? s->state : 0;
}

void mtMiscEndKoma(int32_t slot) {
  KomaSlot* s = slot_of(slot);
  if (!s || !s->player || s->state == kKomaFree) return;
  if (s->state != kKomaShown) {
    FUN_00397030(slot);
    return;
  }
  // Shown: the player plays its end and finishes by itself.
  koma_calls().end_play(task_at(s->player));
  s->state = kKomaFree;
  s->player = 0;
}

void FUN_00397030(int32_t slot) {
  if (KomaSlot* s = slot_of(slot)) free_slot(s);
}
QZ_NATIVE(0x397030, FUN_00397030, "vi");

void mtMiscDestroyAllKomaSlots() {
  for (int32_t i = 0; i < kKomaSlots; ++i) FUN_00397030(i);
}

int32_t evtCutinPlayKomaCommand() {
  const int32_t slot = scrGetIntPara(0);
  switch (scrGetCmdTimer()) {
    case 0:
      if (!mtMiscStartKoma(slot, scrGetIntPara(1), scrGetIntPara(2), scrGetIntPara(3), scrGetIntPara(4),
                           scrGetIntPara(5), scrGetIntPara(6)))
        Q_Assert(kSource, 412);
      return 0;
    case 1:
      if (!mtMiscShowKoma(slot)) Q_Assert(kSource, 420);
      return 0;
    default: return mtMiscGetKomaState(slot) == kKomaShown ? 1 : 0;
  }
}

int32_t evtCutinEndKomaCommand() {
  if (scrGetCmdTimer() != 0) return 1;
  mtMiscEndKoma(scrGetIntPara(0));
  return 0;
}
