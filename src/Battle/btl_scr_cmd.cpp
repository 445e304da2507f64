// Battle core: the battle module's script commands (start a battle, watch for the hero's death in
// the dungeon, the encounter fade and its wait).
#include <cstdio>
#include <cstring>

#include "Battle/btl_core_calls.h"
#include "Battle/btl_main.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_work.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/admini.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Pennick/w_time_limit.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kEncountRowBytes = 28;
constexpr uint32_t kEncountStageMajor = 18;
constexpr uint32_t kEncountStageMinor = 20;
constexpr int32_t kFlagHeroDied = 5149;
constexpr uint32_t kHeroDiedScriptPriority = 10;

uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}

}  // namespace

int32_t btlScrCmd_CALL_BATTLE() {
  const int32_t encounter = scrGetIntPara(0);
  // Mend: with no encounter table, or an id past its rows, the enemies' row and the stage were
  // read through null or past the table; the battle is refused.
  if (!datUnitHasEncountRow(encounter)) {
    std::fprintf(stderr, "qzpc: CALL_BATTLE: encounter %d has no row in the encounter table; no battle\n", encounter);
    return 1;
  }
  btlFadeCreateTask(1);
  BtlRequest request{};
  request.hero = datUnitCreatePc(1);
  for (int32_t i = 0; i < 3; ++i)
    if (const int32_t id = datGetPartyId(i)) request.members[i] = datUnitCreatePc(id);
  request.enemies = datUnitCreateEc(encounter);
  const GuestAddress row = qz_guest_read32(kBtlEncountTable) + static_cast<uint32_t>(encounter) * kEncountRowBytes;
  request.stageMajor = static_cast<int16_t>(read16(row + kEncountStageMajor));
  request.stageMinor = static_cast<int16_t>(read16(row + kEncountStageMinor));
  if (request.stageMajor == 0 && request.stageMinor == 0) {
    request.stageMajor = 221;
    request.stageMinor = 1;
  }
  adminiChangeSeq(kAdminiSeqBattle, &request, sizeof request, 0);
  return 1;
}
QZ_PATCH(0x7B9750, btlScrCmd_CALL_BATTLE, "i");

int32_t btlScrCmd_CHK_HERO_DIED_VIDAVERU() {
  if (scrGetCmdTimer() <= 10) return 0;
  if (btlWork()) {
    qz_guest_write32(kBtlHeroDiedGuard, 0);
    return 0;
  }
  if (qz_guest_read32(kBtlHeroDiedGuard) == 1) return 0;
  if (!datCalcIsDead(qz_h2g(datGetUnit(1)), 0)) return 1;
  datSetFlag(kFlagHeroDied, 1);
  W_TimeLimit_Stop();
  const GuestAddress image = qz_guest_read32(kFldMainScript);
  fld_game_over_started(scrCreateTaskFromScriptMemory(kHeroDiedScriptPriority, image ? qz_g2h(image) : nullptr,
                                                      qz_guest_read32(kFldMainScriptSize), 1));
  const ScrProcessRecord* current = scrGetCurrent();
  // A script driven by its owner has no task word: then there is no task to shut down.
  if (current && current->task) Q_Misc_CreateScrShutdownTask(qz_guest_ptr<KwlnTask>(current->task));
  qz_guest_write32(kBtlHeroDiedGuard, 1);
  return 0;
}
QZ_PATCH(0x7B97E0, btlScrCmd_CHK_HERO_DIED_VIDAVERU, "i");

int32_t btlScrCommand_ENCOUNT_FADE() {
  btlFadeCreateTask(1);
  return 1;
}
QZ_PATCH(0x7BA0C0, btlScrCommand_ENCOUNT_FADE, "i");

int32_t btlScriptHasCmdTimer() { return scrGetCmdTimer() > 0 && btlFadeAllowsBattleTransition() ? 1 : 0; }
QZ_PATCH(0x7BA0C8, btlScriptHasCmdTimer, "i");
