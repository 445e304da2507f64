// The battle panel facade: the resident panel images loaded at boot, the work block and the two
// tasks of the battle panels, and the short operations through which the battle core and the
// battle actions drive every piece of battle interface.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct BpTexSet;

// Guest globals of the facade.
constexpr GuestAddress kBpRootTask = 0x7CE2E4;        // the "battle panel" task, 0 when none
constexpr GuestAddress kBsRootRaster0 = 0x7CE3A0;     // resident raster of bs_init member 0
constexpr GuestAddress kBsRootRaster1 = 0x7CE3A4;     // resident raster of bs_init member 1
constexpr GuestAddress kBsRootRushSet = 0x7CE3A8;     // resident BpTexSet of bs_init member 2
constexpr const char* kBsRootFile = "battle/panel/bs_init.bin";

// The battle panel work block (one per battle): the facade's words and every sub-panel's record
// at a fixed byte position.
constexpr uint32_t kBpRootWorkSize = 217136;
constexpr uint32_t kBpRootAllocHint = 0x40000;
namespace bp_root {
constexpr uint32_t kFlags = 0;
constexpr uint32_t kReserved = 4;
constexpr uint32_t kDrawTask = 8;
constexpr uint32_t kSelectionKind = 12;
constexpr uint32_t kAnalyzeUnit = 16;
constexpr uint32_t kBcm = 32;
constexpr uint32_t kBaus = 30688;
constexpr uint32_t kBpp = 48960;
constexpr uint32_t kBsa = 72112;
constexpr uint32_t kBse = 114816;
constexpr uint32_t kBpRes = 114828;
constexpr uint32_t kBi = 114976;
constexpr uint32_t kBpc = 177696;
constexpr uint32_t kBpm = 207120;
constexpr uint32_t kBpe = 208672;
constexpr uint32_t kBas = 208688;
constexpr uint32_t kBai = 208704;
constexpr uint32_t kBannerKind = 209680;
constexpr uint32_t kBpTut = 209684;
constexpr uint32_t kBpTuta = 209704;
constexpr uint32_t kBpo = 209728;
constexpr uint32_t kBpd = 210512;
constexpr uint32_t kDialog = 213424;
constexpr uint32_t kRush = 214752;
constexpr uint32_t kSemblan = 216832;
constexpr uint32_t kSelect = 216848;
// Each region ends where the next begins.
static_assert(kBcm + 30656 == kBaus && kBaus + 18272 == kBpp && kBpp + 23152 == kBsa && kBsa + 42704 == kBse &&
              kBse + 12 == kBpRes && kBpRes + 148 == kBi && kBi + 62720 == kBpc && kBpc + 29424 == kBpm &&
              kBpm + 1552 == kBpe && kBpe + 16 == kBas && kBas + 16 == kBai && kBai + 976 == kBannerKind &&
              kBannerKind + 4 == kBpTut && kBpTut + 20 == kBpTuta && kBpTuta + 24 == kBpo && kBpo + 784 == kBpd &&
              kBpd + 2912 == kDialog && kDialog + 1328 == kRush && kRush + 2080 == kSemblan &&
              kSemblan + 16 == kSelect && kSelect + 288 == kBpRootWorkSize);
}  // namespace bp_root

// Facade flags (byte 0 of the work block).
constexpr uint32_t kBpInputOpen = 0x4;
constexpr uint32_t kBpDecided = 0x8;
constexpr uint32_t kBpSuspended = 0x10;
constexpr uint32_t kBpAnalysisOpen = 0x100;
constexpr uint32_t kBpSelectionPending = 0x200;
constexpr uint32_t kBpResourcesLoading = 0x400;
constexpr uint32_t kBpOfferShowing = 0x1000;
constexpr uint32_t kBpAnalyzePending = 0x2000;
constexpr uint32_t kBpBannerKindStored = 0x4000;
constexpr uint32_t kBpBannerRunning = 0x8000;
constexpr uint32_t kBpTargetOpen = 0x10000;
constexpr uint32_t kBpSelectorHidden = 0x20000;
constexpr uint32_t kBpSuspendedInMenu = 0x40000;

// The decided command (20 bytes).
struct BtlCommandResult {
  uint32_t subKind;
  uint32_t kind;
  uint16_t itemId;
  uint16_t skillId;
  uint16_t semblanId;
  uint16_t reserved;
  uint32_t unitId;
};
static_assert(sizeof(BtlCommandResult) == 20 && offsetof(BtlCommandResult, itemId) == 8 &&
              offsetof(BtlCommandResult, semblanId) == 12 && offsetof(BtlCommandResult, unitId) == 16);
enum BtlCommandKind : uint32_t {
  kBtlCmdAttack = 1,
  kBtlCmdSkill = 2,
  kBtlCmdItem = 3,
  kBtlCmdSelection = 4,
  kBtlCmdSemblan = 5,
  kBtlCmdEscape = 6,
  kBtlCmdWait = 7,
  kBtlCmdAnalyze = 10,
  kBtlCmdRushToggle = 13,
};

// ---- Lifetime and resident images ----
void bsRootInit();
void* bsRootGetRaster(int32_t index);
BpTexSet* bsRootGetRushRaster();
// The battle panel task with its draw child, under `parent` (the battle task).
KwlnTask* bpRootCreateTasks(KwlnTask* parent);
GuestAddress bpRootUpdateBattlePanelTask(KwlnTask* task);
GuestAddress bpRootUpdateBattlePanelDrawTask(KwlnTask* task);
void bpRootDestroyTask(KwlnTask* task);
void bpRootDestroy(KwlnTask* task);
// The work block of the running panel task (null when there is none).
uint8_t* bp_root_work();

// ---- Command input and result ----
void bpRootBeginCommandInput();
void bpRootEndCommandInput();
int32_t bpRootHasCommandResult();
void bpRootGetCommandResult(BtlCommandResult* result);
void bpRoot001fdec0();
void bpRoot001fe120();
void bpRoot001fe1a0();
int32_t FUN_001FE220();
int32_t bpRootIsCurrentUnitTutorialPending();
int32_t bpRootIsAnyTutorialPending();

// ---- Root command enables ----
void bpRootDisableAttackCommand();
void bpRootEnableAttackCommand();
void bpRootDisableSkillCommand();
void bpRootEnableSkillCommand();
void bpRootDisableItemCommand();
void bpRootEnableItemCommand();
void bpRootDisableSemblanCommand();
void bpRootEnableSemblanCommand();
void bpRootDisableEscapeCommand();
void bpRootEnableEscapeCommand();
void bpRootDisableWaitCommand();
void bpRootEnableWaitCommand();
void bpRootDisableOperationCommand();
void bpRootEnableOperationCommand();

// ---- Target selection ----
void bpRootBeginTargetSelection(int32_t skillId);
void bpRootConfirmTargetSelection();
void bpRoot001fe920();
int32_t bpRootAddSelectedUnit(int32_t unitId);
int32_t bpRootSelectTargetUnit(int32_t unitId);
int32_t bpRootGetSelectedTargetUnitId();

// ---- Requests and their completion ----
void bpRoot001fe510(int32_t kind);
void bpRoot001fe3b0(int32_t unitId);
void bpRoot001fe430();
void bpRootRequestAnalyze(int32_t unitId);
void bpRootCompleteAnalyze();

// ---- Analysis screen ----
void bpRoot001fe270(int32_t unitId);
void bpRoot001fe2e0(int32_t unitId);
void bpRoot001fe350();
int32_t bpRoot001feb70();
int32_t bpRoot001febb0();

// ---- Message strip and dialogs ----
void bpRoot001fe9b0(const char* text);
void bpRoot001fea10(int32_t handle, int32_t id);
void bpRoot001fea70();
void FUN_001FEF90(int32_t charId);
void bpRootShowEscapeDialog(int32_t charId);
int32_t bpRoot001ff100();
int32_t bpRootIsEscapeDialogAnswered();
int32_t bpRoot001ff120();
int32_t bpRootGetEscapeDialogSelection();
void bpRoot001ff140();
void bpRootCloseEscapeDialog();
// The dialog's message ids {question, yes, no} for a character id (0, 0, 0 and the assertion
// hook for an id without proposal texts); `escape` picks the escape proposal.
void bp_root_dialog_ids(int32_t charId, bool escape, int32_t out[3]);

// ---- Tutorials, offers and overlays ----
void FUN_001FEAB0();
int32_t bpRoot001feb30();
void bpRoot001febf0(int32_t kind);
void bpRoot001fec50();
int32_t bpRoot001fecc0();
int32_t bpRoot001fec30();
void bpRootRequestResources();
int32_t bpRootIsLoadingResources();
void bpRoot001ff310();
void bpRoot001ff330();
void bpRootRequestRushSecondaryHide();
void bpRootClearRushSecondaryHideRequest();
void bpRoot001fef30(int32_t kind);
void bpRoot001fef50();
void bpRoot001fef70();

// ---- Party panel and unit info slots ----
void bpRoot001fdd20();
void bpRoot001fdd40();
void bpRoot001feea0(int32_t id);
void FUN_001FF390();
void FUN_001FF3B0();
// The pop-up request the battle actions build after each hit.
struct BpInfoRequest {
  int32_t first;    // the HP change (negative: a loss)
  int32_t second;
  uint32_t flags;   // 0x1/0x2/0x4/0x8 kind, 0x10 first number, 0x20 second number, 0x40 burst
  int32_t actor;    // not read
  int32_t target;   // target unit id
  int32_t hitCount;
  int32_t hitIndex;
};
static_assert(sizeof(BpInfoRequest) == 28);
void FUN_001FE650(const BpInfoRequest* request);
int32_t bpRoot001feb50(int32_t unitId);
int32_t bpRoot001fef10(int32_t unitId, float* point);
void FUN_001FF3D0();
void FUN_001FF3F0();
void FUN_001FF410(const float* position);
