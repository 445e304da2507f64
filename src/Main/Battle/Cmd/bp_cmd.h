// The battle command menu and its small panels: what the battle panel facade calls of them. Each
// module keeps its record inside the facade's work block; the functions not built yet have trap
// bodies in this folder's pending.cpp.
#pragma once
#include <cstdint>

// Command menu (bcm_main).
void bcmInit(void* work);
void bcmDestroy();
void bcmBeginCommandInput();
void bcmEndCommandInput();
void bcmUpdate();
void bcmDraw();
void bcmLockCommandInput();
void FUN_00201C30();  // suspend
void FUN_00201E00();  // resume
void FUN_00201D10();  // unlock
void FUN_00205410();  // withdraw the decision
int32_t bcmIsCommandDecided();
int32_t bcmIsCommandInputReady();
int32_t bcmGetSelectedCommand();
int32_t bcmGetSelectedSkillId();
int32_t bcmGetSelectedItemId();
int32_t bcmGetSelectedSemblanId();
int32_t func_00207f70();  // rush-toggle decision
int32_t func_00207fc0();  // wait-shortcut decision
void func_002085e0();     // set hidden bit 27
void func_00208630();     // clear hidden bit 27
void func_00208680();     // set hidden bit 28
void func_002086d0();     // clear hidden bit 28
void bcmDisableAttackCommand();
void bcmEnableAttackCommand();
void bcmDisableSkillCommand();
void bcmEnableSkillCommand();
void bcmDisableItemCommand();
void bcmEnableItemCommand();
void bcmDisableSemblanCommand();
void bcmEnableSemblanCommand();
void bcmDisableEscapeCommand();
void bcmEnableEscapeCommand();
void bcmDisableWaitCommand();
void bcmEnableWaitCommand();
void bcmDisableOperationCommand();
void bcmEnableOperationCommand();
int32_t bcmIsCurrentUnitTutorialPending();
int32_t bcmIsTacticsTutorialPending();
int32_t bcmCanStartBasicTutorial();

// Party panel list (bpp_main).
void bppMainInit(void* work);
void bppMainEnable();
void bppMainShutdown();
void bppMainUpdate();
void bppMainDraw();
void bppMainCreateEntries();
void bppMainRebuildEntries();
void bppMainRequestHide(int32_t id);
void bppMain0020fc40();  // hidden for the command menu: set
void bppMain0020fc90();  //   clear
void bppMain0020fce0();  // hidden for the analysis screen: set
void bppMain0020fd30();  //   clear
void bppMain0020fd80();  // hidden by a battle event: set
void bppMain0020fdd0();  //   clear
void bppMain0020f680();  // destroys the entries
int32_t bppMainRequestStatusRefresh(int32_t id);
int32_t bppMainCancelStatusRefresh(int32_t id);
int32_t bppMainEnableActionOverlay(int32_t id);
int32_t bppMainDisableActionOverlay(int32_t id);

// Analysis screen (bsa_main).
void bsaMain0020fe20(void* work);
int32_t bsaMainBeginAnalyze(void* work, int32_t mode, int32_t unitId);
void bsaMain00210d60(void* work);
void bsaMainUpdate(void* work);
void bsaMainDraw(void* work);
void bsaMainReleaseVoiceResource(void* work);
int32_t bsaMainIsActive(void* work);
int32_t bsaMainIsTransitioning(void* work);

// Selection request (bse_main) and analyze request (bas_main).
void bseInit(void* work);
void bseShutdown();
void bseCompleteSelection(int32_t unitId);
void bseCancelSelection();
void basInit(void* work);
void basShutdown();
void basClearAnalyzePending();

// Panel resources (bp_res).
#include "Main/Battle/Cmd/bp_res.h"

// Target selector (bpc_main).
void bpcInit(void* work);
void bpcShutdown();
void bpcUpdate();
void func_00243150();  // render pass
void bpcSetSkillId(int32_t skillId);
void func_002441b0(int32_t kind);  // open
void bpcConfirmSelection();
void FUN_00244a00();  // cancel with its cue
int32_t bpcAddSelectedUnit(int32_t unitId);
int32_t bpcSelectUnit(int32_t unitId);
int32_t bpcGetSelectedUnitId();
void FUN_00245e00();  // hide the name plate and stat rows
void bpcClearFlag80();

// Message strip (bpm_main).
void bpmInit(void* work);
void bpmShutdown();
void FUN_00248500(const char* text);
void func_00248580(int32_t handle, int32_t id);
void func_00248620();  // per-frame timer and layout
void bpmUpdate();
int32_t bpmIsActive();
void bpmDraw();

// Fusion-spell offer (bpe_main).
void bpeInit(void* work);
void bpeShutdown();
void func_00249420(uint32_t spellId, int32_t firstSemblan, int32_t secondSemblan);
void bpeUpdate();
int32_t bpeIsActive();

// Battle-start overlay (bai_main).
void FUN_0024c100(void* work);
void FUN_0024cf00(int32_t kind);
void baiMainUpdate();
void baiMainDraw();
int32_t baiMainIsActive();

// Tutorials (bp_tut, bp_tuta).
void bpTutInit(void* work);
void bpTutShutdown();
void bpTutUpdate();
void bpTutaInit(void* work);
void bpTutaUpdate();

// Action-start banner (bpo_main).
void bpoInit(void* work);
void bpoShutdown();
void FUN_00251f40(int32_t kind);
void bpoUpdate();
void bpoDraw();

// Down markers (bpd_main).
void bpdInit(void* work);
void bpdShutdown();
void bpdEnable();
void bpdDisable();
void bpd00253410();  // the ten marker quads' frames
void bpdUpdate();
void bpdDraw();

// Yes/no dialog (bp_dialog).
void bpDialogInit(void* work);
void bpDialogShutdown();
void bpDialogOpen(int32_t question, int32_t first, int32_t second);
void bpDialogClose();
int32_t bpDialogIsAnswered();
int32_t bpDialog0025c1e0();  // the answer
void bpDialogUpdate();
void bpDialogDraw();

// Rush overlay (bp_rush).
void bpRushInit(void* work);
void FUN_0025cf20();  // lays the overlay out from the resident texture set
void bpRushShutdown();
void bpRushUpdate();
void bpRushDraw();
void bpRushRequestSecondaryHide();
void bpRushClearSecondaryHideRequest();
void bpRushShowSpinner();
void bpRushHideSpinner();

// Party panel list (bpp_main): the target marks the target selector puts on members.
int32_t bppMainRequestStatusRefresh(int32_t id);
int32_t bppMainCancelStatusRefresh(int32_t id);
int32_t bppMainEnableActionOverlay(int32_t id);
int32_t bppMainDisableActionOverlay(int32_t id);
