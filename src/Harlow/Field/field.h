// Field: the field state record and the "field root", the field archives, start-up loaders,
// scene drawing tasks, the shadow VBLANK handler and the tiled screenshot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

void Q_FldFilter_Init();
void Q_Support_LoadFieldIconTextures();
int func_001b7d00();
void Q_Data_LoadFldMainScript();
void Q_Data_LoadDngFloorsData(int32_t n);
void Q_FldCamera_LoadOpmap();
void Q_Data_LoadDivaScript();
void Q_Data_CreateFldBaseMdl();
int32_t Q_FldUnit_LoadEnemyTable();
void Q_Data_LoadComuTable();
void Q_Data_LoadNpcComuScript();
// Installs the VBLANK-start handler that halves the dispatch rate; 1, or 0 when it failed.
int32_t FldShadow_InstallIntcHandler();
// Renders a tiled high-resolution screenshot of the main camera.
int func_001e7720();
// The scene drawing tasks (priorities 2069 to 4183) under a parent.
KwlnTask* Q_SceneDraw_CreateTasks(KwlnTask* parent);
KwlnTask* Q_SPipe_Create3DDrwTask(KwlnTask* parent);
// Resets the field's four party-model slots.
void Q_FldUnit_ResetPcModelSlots();
// The current dungeon floor number.
int32_t Q_FldDungeon_GetCurrentFloor();

// ---- The field's guest static block ----
// The field state record: a fixed static of the executable.
constexpr GuestAddress kFldStateAddress = 0x869F60;  // FldState, 4,636 bytes
// The field's run-time words outside the record. Their places in the executable's data are not
// known: they are the field's own words (fld_free_words.h), zero until the field writes them.
constexpr FldFreeWord kFldScriptPhase{kFldFreeFieldWords + 0x00};     // i32: field script phase
constexpr FldFreeWord kFldPadSpeedFactor{kFldFreeFieldWords + 0x04};  // f32
constexpr FldFreeWord kFldPadMoveSpeed{kFldFreeFieldWords + 0x08};    // f32: the hero's move speed
constexpr FldFreeWord kFldPadSpeedConst{kFldFreeFieldWords + 0x0C};   // f32: always 4.0
constexpr FldFreeWord kFldPacRequest{kFldFreeFieldWords + 0x10};      // HCdvdRequest of the field's .pac
constexpr FldFreeWord kFldFpcRequest{kFldFreeFieldWords + 0x14};      // HCdvdRequest of the field's .fpc
constexpr FldFreeWord kFldMemoryWord{kFldFreeFieldWords + 0x18};      // engine byte total when the queue was built
// The dungeon words the scene teardown clears: the floor-object model ("field/grmd/fobj000.RMD")
// and the block's nine kept room worlds.
constexpr GuestAddress kFldDungeonFloorModel = 0x7CE280;
constexpr GuestAddress kFldDungeonResources = 0x86BDC0;  // nine words
constexpr int kFldDungeonResourceCount = 9;
// The field's other records in the block (objects, teleport pad, unit rows) are the field
// units': Harlow/Field/fld_blocks.h.
// The 64-bit value the mini-map task is created with (console executable data).
constexpr GuestAddress kFldSmapBoxValue = 0x7CC2A0;

// The field state record.
struct FldState {
  GuestAddress rootTask;
  GuestAddress cameraTask;
  GuestAddress eventTask;
  GuestAddress padTask;
  GuestAddress eplDelayTask;
  uint32_t smapHold;
  GuestAddress smapTask;
  GuestAddress transWallTask;
  GuestAddress supporterTask;
  GuestAddress enemyPopTask;
  GuestAddress partyPanelTask;
  GuestAddress areaPanelTask;
  uint32_t reserved48;
  uint32_t fieldResHidden;
  int32_t floorFlags;  // bit 31: load the block's room worlds anew
  uint8_t floorBytes[6];
  uint8_t floorParam1;
  uint8_t floorParam2;
  uint16_t floorParam3;
  uint8_t reserved70[2];
  uint8_t cells[16][16][16];  // FldDungeonCell rows
  GuestAddress scriptImage;
  uint32_t scriptSize;
  uint32_t eventData[2];
  uint32_t initStep;
  int32_t queueCount;
  struct {
    int16_t first, second;
  } queue[24];
  uint32_t npcModels[3];
  GuestAddress mapRequest;
  // The field event task's words; the 120 bytes are what the record's size leaves them.
  uint32_t eventWords[29];
  int32_t eventTableCount;  // the last word that a new field root clears
  GuestAddress eventTable;
  GuestAddress npcScript;
  uint32_t npcScriptSize;
  GuestAddress message;
  GuestAddress pack;
  int32_t packRecordCount;
  GuestAddress packRecords;
  GuestAddress talkGroups;
  int32_t worldCount;
  GuestAddress worlds[32];  // FldRc records; entry 0 is the primary world
  GuestAddress objectModel1;  // "field/grmd/fobj001.RMD"
  GuestAddress objectModel2;  // "field/grmd/fobj002.RMD"
  GuestAddress battleEffectTasks[10];
};
static_assert(sizeof(FldState) == 4636);
static_assert(offsetof(FldState, smapHold) == 20 && offsetof(FldState, smapTask) == 24 &&
              offsetof(FldState, floorFlags) == 56 && offsetof(FldState, cells) == 72 &&
              offsetof(FldState, scriptImage) == 0x1048 && offsetof(FldState, initStep) == 4184 &&
              offsetof(FldState, queueCount) == 4188 && offsetof(FldState, mapRequest) == 4300 &&
              offsetof(FldState, eventTableCount) == 0x1144 && offsetof(FldState, eventTable) == 0x1148 &&
              offsetof(FldState, worldCount) == 4456 && offsetof(FldState, objectModel1) == 4588 &&
              offsetof(FldState, battleEffectTasks) == 4596);
// The part a new field root clears (up to and including the event table count).
constexpr uint32_t kFldStateRootCleared = offsetof(FldState, eventTable);
constexpr uint32_t kFldStateInitStep = offsetof(FldState, initStep);
constexpr uint32_t kFldStateObjectModel1 = offsetof(FldState, objectModel1);
constexpr uint32_t kFldStateObjectModel2 = offsetof(FldState, objectModel2);
constexpr int32_t kFldFloorFlagsFresh = INT32_MIN;  // bit 31

inline FldState* fld_state() { return qz_guest_ptr<FldState>(kFldStateAddress); }

// The Field sequence's parameter block.
struct FldSeqParams {
  uint16_t major, minor, startPosition, placement, altMinor;
  uint8_t zero[18];
};
static_assert(sizeof(FldSeqParams) == 28);

// The "field root" task's work record.
struct FldRootWork {
  uint32_t state;
  int32_t fadeInHold;
  int32_t shutdownRequest;
  int32_t eventId;
  uint16_t major, minor, startPosition;
  uint8_t reserved22[2];
  uint16_t placement, altMinor;
  uint32_t reserved28[2];
  GuestAddress eventTableRequest;
  GuestAddress scriptRequest;
  GuestAddress blockScriptRequest;
  uint32_t reserved48[2];
  GuestAddress eventReaderTask;
  GuestAddress eventViewerTask;
  GuestAddress scriptTask;
  GuestAddress loadingIconTask;
  GuestAddress patrolReaderTask;
  FldSeqParams transition;
};
static_assert(sizeof(FldRootWork) == 104);
static_assert(offsetof(FldRootWork, major) == 16 && offsetof(FldRootWork, placement) == 24 &&
              offsetof(FldRootWork, eventTableRequest) == 36 && offsetof(FldRootWork, eventReaderTask) == 56 &&
              offsetof(FldRootWork, scriptTask) == 64 && offsetof(FldRootWork, transition) == 76);

// Root states.
enum : uint32_t {
  kFldRootEventWait = 0,
  kFldRootStartup = 1,
  kFldRootPac = 2,
  kFldRootScript = 3,
  kFldRootScene = 4,
  kFldRootLoad = 5,
  kFldRootCamera = 6,
  kFldRootParty = 7,
  kFldRootPhase1 = 8,
  kFldRootHelpers = 9,
  kFldRootReady = 10,
  kFldRootFadeIn = 11,
  kFldRootPhase2 = 12,
  kFldRootIdle = 13,
  kFldRootEventPlay = 14,
  kFldRootEventParty = 15,
  kFldRootEventPhase1 = 16,
  kFldRootTransition = 17,
  kFldRootEnd = 18,
};

// ---- The field state record, field ids and the pad speed ----
void* Q_Field_Get();
int32_t Q_Field_GetScriptPhase();
uint16_t Q_Field_GetMajorId(KwlnTask* root);
uint16_t Q_Field_GetMinorId(KwlnTask* root);
uint16_t Q_Field_GetAltMinorId(KwlnTask* root);
uint16_t func_001bab40(KwlnTask* root);  // placement
void Q_Field_SetPadMoveSpeed(int32_t major, int32_t minor);

// ---- The field root ----
KwlnTask* Q_Field_CreateRootTask(KwlnTask* parent, int32_t major, int32_t minor, int32_t startPosition,
                                 int32_t placement, int32_t altMinor, int32_t floorFlags, int32_t floorParam1,
                                 int32_t floorParam2, int32_t floorParam3, int32_t eventId, int32_t eventMinor,
                                 int32_t eventVariant, int32_t eventFromHdd);
GuestAddress Q_Field_UpdateRootTask(KwlnTask* task);
void Q_Field_DestroyRootTask(KwlnTask* task);
void Q_Field_RequestShutdown();
void Q_Field_SetShouldShutdown(KwlnTask* task, int32_t value);
void Q_Field_SetFadeInHold(KwlnTask* task, int32_t value);
void Q_Field_RequestTransition(KwlnTask* task, int32_t major, int32_t minor, int32_t startPosition);

// ---- Field archives and the world resource queue ----
void Q_Fldrc_RequestArchives();
void Q_Fldrc_RequestFldPac(int32_t major, int32_t minor);
void Q_Fldrc_RequestFldFpc(int32_t major, int32_t minor);
int32_t Q_Fldrc_ArePacksLoaded();
int32_t Q_Fldrc_IsFldPacLoaded();
int32_t Q_Fldrc_IsFpcLoaded();
void Q_Fldrc_DestroyArchives();
void Q_Fldrc_DestroyFldPac();
void Q_Fldrc_DestroyFldFpc();
void* Q_Fldrc_GetFldPacCdvd();
void Q_Fldrc_QueueFieldResources(int32_t major, int32_t minor);
// Field id classes.
bool fld_is_random_floor(int32_t major, int32_t minor);
bool fld_is_boss_floor(int32_t major);
KwlnTask* Q_Fldrc_CreateFilterTask(KwlnTask* parent);
int32_t Q_Fldrc_Init();  // one loader step: 0 while loading
void Q_Scene_InitCharLight();
void Q_Scene_InitNpcLight();
void FldRc_Destroy(void* resource);
void Q_Data_ReleasePackData();
void Q_Data_ReleaseNmScript();
void Q_Data_ReleaseNsScript();
void Q_FldEvent_ReleaseTableData();
KwlnTask* Q_FldFrame_CreateCtlTask(KwlnTask* parent, int32_t resId, int32_t zero, float radius);
KwlnTask* Q_FldShadow_CreateRenderTexTask(KwlnTask* parent, int32_t resId, int32_t shadow);
void Q_FldShadow_SetRenderTexMode(KwlnTask* shadowTask, int32_t mode);
// Four corners (4 x 3 floats) of a rotated rectangle.
void Vpad_BuildRotatedQuad(float* corners, const float* centre, float width, float depth, float angle);
// Non-zero when p lies in the triangle (a, b, c) seen along up.
int32_t Q_FldFrame_IsPointInTriangle(const float* p, const float* a, const float* b, const float* c,
                                     const float* up);
void Q_View_SetFov(void* camera, float fov);

// New-game resets: the field state record and the field event globals.
void Q_Field_Init();
void Q_FldEvent_ClearFieldGlobals();
// The field's start-up data loader tasks of the two data sets (main story, epilogue).
KwlnTask* Q_Data_CreateReadStartupDataTask(KwlnTask* parent);
KwlnTask* Q_Data_CreateReadStartupDataAnswerTask(KwlnTask* parent);

// ---- Clump drawing and material user data, as the models call them (guest addresses) ----
int32_t Q_Clump_MatUsrDataGetInt(GuestAddress material, const char* name);
void Q_Fldrc_SetMaterialColorUserData(GuestAddress material, const uint8_t* rgba);
void Q_Fldrc_EnsureMaterialColorBackup(GuestAddress material);
void Q_Clump_RenderVisibleAtomics(GuestAddress clump);
void func_001a7b50(GuestAddress buckets, int32_t z);
void func_001a7fc0(GuestAddress buckets, int32_t z);
void func_001a8140(GuestAddress buckets, int32_t z);

// ---- Field units, field events, the dungeon and the supporter (not built yet) ----
void Q_FldUnit_DestroyPcMdl(int32_t slot);
void Q_FldUnit_CreatePcUnits(int32_t startPosition);
int32_t Q_FldUnit_SetupPcUnits();
void Q_FldUnit_ShowPcModels();
// The hero row's model position (x, y, z) into out: 1, or 0 without a hero model.
int32_t Q_FldUnit_GetHeroPosition(float* out);
void Q_FldUnit_DestroyAllUnits();
// The event table's request and install (q_event.h).
GuestAddress Q_FldEvent_RequestTableData(int32_t major, int32_t minor);
int32_t Q_FldEvent_InstallTableData(GuestAddress request);
KwlnTask* Q_FldEvent_CreateTasks(KwlnTask* parent);
// The hero's pad task on the hero's row (q_vpad_pad.h).
KwlnTask* Q_VPad_CreateHeroTask(KwlnTask* parent);
int32_t Q_FldDungeon_RequestShutdown();
int32_t Q_FldDungeon_GetFloorChangeWord();
void Q_FldDungeon_ClearFloorChangeWord();
KwlnTask* Q_FldDungeon_CreateTransWallCtlTask(KwlnTask* parent, GuestAddress controller);
void Q_FldDungeon_PlacePadAndObjects();
void Q_FldDungeon_ResumeFollowers();
GuestAddress Q_FldDungeon_GetScriptMemory(uint32_t* size);
GuestAddress Q_FldDungeon_RequestBlockScript();
int32_t Q_FldDungeon_IsBlockScriptLoaded(GuestAddress request);
GuestAddress Q_FldDungeon_GetBlockScript(GuestAddress request, uint32_t* size);
void Q_FldDungeon_DestroyBlockScript(GuestAddress request);
void Q_FldDungeon_RequestBattleEffects();
int32_t Q_FldDungeon_AreBattleEffectsReady();
void Q_FldDungeon_DestroyBattleEffects();

// ---- The field's parts built by later field units (not built yet) ----
int32_t Q_Fldrc_GetAltMinorId(int32_t major, int32_t minor);
KwlnTask* Q_FldCamera_CreateTask(KwlnTask* parent);
void Q_FldCamera_FollowHero();
KwlnTask* Q_FldFrame_CreateEplDelayTask(KwlnTask* parent);
void Q_FldMusic_Start(int32_t bgm);
// Hides the field resources and their objects, filter alpha 0, the clear colours black.
void Q_Scene_HideField();
// The field's effect slots that the root's destroy clears (their draw layers emptied).
constexpr int32_t kFldClearedEffectSlots[] = {0, 2, 3, 5};
void Q_Eff_ClearFieldSlots();
// The main camera's frame to identity at the default camera position. That position's place in
// the executable's data is not known: the origin stands for it.
constexpr float kFldDefaultCameraPosition[3] = {0.0f, 0.0f, 0.0f};
void Q_Field_ResetMainCamera();
GuestAddress Q_VPad_RequestMap(int32_t first, int32_t second);
