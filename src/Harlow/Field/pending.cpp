// Trap bodies of the field, which is not built yet.
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Harlow/Field/q_vpad.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Harlow/Field/q_shadow.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"


// The shadow colours of the console executable's data: their guest words are not known yet.
uint32_t FldShadow_GetRingColour() { return QZPC_PENDING("FldShadow_GetRingColour (the ring colour word)"); }
uint32_t FldShadow_GetClearColour() { return QZPC_PENDING("FldShadow_GetClearColour (the shadow clear colour word)"); }

int32_t Q_FldUnit_GetHeroPosition(float*) { return QZPC_PENDING("Q_FldUnit_GetHeroPosition"); }
void Q_FldDungeon_ResumeFollowers() { QZPC_PENDING("Q_FldDungeon_ResumeFollowers"); }

void Q_Scene_HideField() { QZPC_PENDING("Q_Scene_HideField"); }
void Q_Eff_ClearFieldSlots() { QZPC_PENDING("Q_Eff_ClearFieldSlots"); }
// The default camera position lies in the console executable's data at an address not known yet.
void Q_Field_ResetMainCamera() { QZPC_PENDING("Q_Field_ResetMainCamera"); }
// The everyday script task's name and script path (console executable data, addresses not known).
#include "Harlow/Field/q_fldAltMinor.h"
const char* Q_Fldrc_EverydayScriptName() {
  QZPC_PENDING("Q_Fldrc_EverydayScriptName (the everyday script task's name in the executable's data)");
  return nullptr;
}
const char* Q_Fldrc_EverydayScriptPath() {
  QZPC_PENDING("Q_Fldrc_EverydayScriptPath (the everyday script's path in the executable's data)");
  return nullptr;
}
