// The end of the status check: the followers and the enemies leave the field, a follower may
// change its model, and everyone comes back and fades in; on a few fields everyone is healed.
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"

namespace {

int32_t& stage() { return fld_word<int32_t>(kFldStatusCheckStage); }

// The follower row (1 to 3) in use that holds the character, or 0; with `onField` it must stand on
// the field too.
int follower_row_of(int32_t c, bool onField) {
  for (int m = 1; m < kFldPartyRowCount; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (row->genus && (!onField || row->sceneRes) && row->charId == c) return m;
  }
  return 0;
}

int32_t final_check() {
  const SceneInfo* s = MT_Scene_GetScene();
  if (s && ((s->major == 32 && s->minor == 2) || (s->major == 39 && (s->minor == 1 || s->minor == 3))))
    fld_party_unit_calls().restore_all_characters();
  return 1;
}

}  // namespace

int32_t Q_Cmd_END_STATUS_CHECK() {
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  const int32_t c = calls.int_param(0);
  switch (stage()) {
    case 0: {
      if (!func_001d1a90() || !calls.enemy_fades_done() || !calls.enemies_set_up()) return 0;
      calls.save_think_states();
      const int r = follower_row_of(c, true);
      Q_FldUnit_ReleasePcSceneRes(0);
      calls.release_enemies(0);
      if (r) {
        Q_FldUnit_DestroyPcMdl(r);
        calls.purge_free_lists();
        fld_party_row(r)->model = Q_FldUnit_LoadPcModel(c);
      }
      ++stage();
      return 0;
    }
    case 1: {
      if (const int r = follower_row_of(c, false); r && !calls.model_ready(fld_party_row(r)->model)) return 0;
      FldUnit* hero = fld_party_row(0);
      // Mend: a hero task still running (no BEGIN_STATUS_CHECK before) ends rather than leaks.
      if (hero->badstatTask) kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(hero->badstatTask));
      KwlnTask* badstat = Q_FldUnit_CreateBadstatCtlTask(nullptr, hero);
      hero->badstatTask = badstat ? qz_h2g(badstat) : 0;
      Q_FldUnit_RestorePcUnits(0);
      Q_FldUnit_ShowPcModels();
      calls.restore_enemies();
      calls.show_enemies();
      Q_FldUnit_SetPcShadowsPaused(0);
      ++stage();
      return 0;
    }
    case 2:
      if (!func_001d1a90() || !calls.enemy_fades_done()) return 0;
      calls.pause_skirmishes(1);
      return final_check();
    default:
      return final_check();
  }
}
