// What the battle's life calls of the battle modules that are not built yet (trap bodies in this
// folder's pending.cpp): the module resets of battle creation, the per-frame updates and draws of
// the battle task and its draw tasks, the releases of the teardown, and the encounter fade.
#pragma once
#include <cstdint>

struct KwlnTask;

// Resets at battle creation.
void btlTargetResetRouteSearch();
void btlCameraInit();
void btlSoundReset();
void btlVoiceInit();
void btlFormation002bb760();
void btlOrderInit();
void btlMainSetStateNon();
void btlEfficacyReset();
void btlFormation002bf970();
// Selects a main state (its init runs at once).
void btlMainSetState(int32_t state);

// The battle task's per-frame updates.
void btlTargetUpdateRushToggle();
void btlMainUpdateState();
void btlActionUpdateAll();
void btlOrder0029ae40();
void btlMainUpdateSceneLights();
void btlUnitUpdateAll();
void btlSoundUpdateRecords();
void btlFormation002bf990();
void btlCameraMain();
void btlVoice002e2f20();
void btlSoundUpdate();

// The draw tasks' passes.
void btlUnitDrawAll();
void btlEffectDrawAll();
void btlCameraDebugDraw();
void btlUnitDrawFrontModels();
void btlMainDrawColorOverlay();
void btlFormation002bf9a0();

// Releases of the teardown.
void btlActionDestroyAll();
void btlUnitReleaseAll();
void btlEffectReleaseAllNodes();
void btlVoiceFreePlaybackBuffers();
void func_002dcd20();
void btlCameraFreeCurveSpline();
void btlReleaseSoundBank();
void func_002bf980();
void btlBossReleasePak();

// The encounter fade.
KwlnTask* btlFadeCreateTask(int32_t mode);
int32_t btlFadeAllowsBattleTransition();

// What the battle panels ask of the battle core and rules.
// The fusion-spell row ({i16 spell, i16 Semblan, i16 Semblan}) the hero can cast now, or null.
const int16_t* datCalcGetAvailableFusionSpell();
// The battle unit with that running id (its guest address), or 0.
uint32_t btlUnitFindFromId(uint32_t unitId);
// The acting unit's ailment refusal message for command kind 1, 6, 2, 3, 5 and 7.
void func_002bf850();
void func_002bf880();
void func_002bf8b0();
void func_002bf8e0();
void func_002bf910();
void func_002bf940();
// Arms or disarms a turn timer (0, 1 or 2) of the support actions.
void btlActionArmTurnTimer(int32_t timer);
void btlActionDisarmTurnTimer(int32_t timer);
// Records the unit (its running id) whose turn the analysis command takes.
void FUN_002db650(int32_t unitId);
// Records a member's assigned target (the "Assign Target" tactic), both by running id.
void func_002c0a50(int32_t unitId, int32_t targetUnitId);
// Whether a turn timer (0, 1 or 2) of the support actions is running.
int32_t btlActionIsTurnTimerRunning(int32_t timer);
// The help-request state of the support actions: 0, or 1 to 3.
int32_t FUN_002db480();
// Queues the support character's spoken line (speaker 32).
void FUN_002db9f0(int32_t speaker, int32_t line);
// Stops the command sound record.
void FUN_002dbac0();
