// The town map "w_lmap proc": the Map sequence's travel screen. The process loads the town-map
// script "field/script/lmap.bf" and the archive "lmap/lmap_dat", shows the town scene with the
// place menu "w_LMapMenu proc" (2D plates of archive entry 12) and the models "w_lmap_model proc"
// (highlight and marker models of entries 0 to 11), runs the chosen place's procedure of the
// script and ends when that procedure asks to quit. The travel task "lmap_model_move" moves the
// marker along its canned animation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;
struct SgMatrix;
struct SgpWorld;
struct SgpLight;
struct SceneRes;

// ---- Guest words ----
constexpr GuestAddress kLmapProcTaskSlot = 0x7CE6A4;  // the "w_lmap proc" task, 0 none
constexpr GuestAddress kLmapScrCmdStateWord = 0x7CE6A8;
constexpr GuestAddress kLmapQuitRequest = 0x7CE6B0;   // u8, 1 after LMAP_REQUEST_QUIT
constexpr GuestAddress kLmapMoveTaskSlot = 0x7CE6B8;  // the "lmap_model_move" task
constexpr GuestAddress kLmapHighlightModels = 0x95BEA0;  // 6 models, archive entries 0 to 5
constexpr GuestAddress kLmapMarkerModels = 0x95BEC0;     // 6 models, archive entries 6 to 11

constexpr int32_t kLmapPlaces = 6;
inline constexpr char kLmapScriptFile[] = "field/script/lmap.bf";
inline constexpr char kLmapArchiveFile[] = "lmap/lmap_dat";
inline constexpr char kLmapProcTaskName[] = "w_lmap proc";
inline constexpr char kLmapMenuTaskName[] = "w_LMapMenu proc";
inline constexpr char kLmapModelTaskName[] = "w_lmap_model proc";
inline constexpr char kLmapMoveTaskName[] = "lmap_model_move";
constexpr uint32_t kLmapProcPriority = 4207, kLmapMenuPriority = 4207, kLmapModelPriority = 2097;
constexpr uint32_t kLmapScriptPriority = 10;
constexpr int32_t kLmapSceneMajor = 1, kLmapSceneMinor = 1;
constexpr int32_t kLmapMusicTown = 25, kLmapMusicWinter = 80;
constexpr int32_t kLmapMenuArchiveEntry = 12;
constexpr uint32_t kLmapSeqParamSize = 5;

// The block through which the town-map script talks to the process (11 bytes, engine allocator).
struct LmapScrCmdState {
  uint8_t available[6];  // 1 = the place is available
  uint8_t destination;   // LMAP_START_MODEL_MOVE
  uint8_t autoChosen;    // 1 once an automatic choice has been made
  uint8_t moveDone;      // 1 once the travel task has arrived
  uint8_t autoRequest;   // 1: LMAP_PRESELECT_PLACE asked for an automatic choice
  uint8_t autoPlace;
};
static_assert(sizeof(LmapScrCmdState) == 11 && offsetof(LmapScrCmdState, moveDone) == 8);

// States of "w_lmap proc".
namespace lmap_state {
constexpr uint32_t kStart = 0, kScriptFile = 1, kArchive = 2, kPlaces = 3, kScene = 4, kSceneWait = 5,
                   kCamera = 6, kChildren = 7, kReady = 8, kFadeIn = 9, kChoose = 10, kRunPlace = 11,
                   kPlaceWait = 12, kLeaving = 14, kDone = 15;
}

// The process's work (156 bytes, engine allocator, zeroed).
struct LmapProcWork {
  uint32_t state;
  uint8_t currentPlace;
  uint8_t unused5[3];
  GuestAddress menuTask;
  GuestAddress scriptTask;
  GuestAddress scriptRequest;
  uint32_t scriptSize;
  GuestAddress scriptCopy;
  GuestAddress archiveRequest;
  GuestAddress modelTask;
  uint8_t unused36[120];
};
static_assert(sizeof(LmapProcWork) == 156 && offsetof(LmapProcWork, archiveRequest) == 28 &&
              offsetof(LmapProcWork, modelTask) == 32);

// ---- Sequence hooks (the Map row of the sequence table) ----
void W_Misc_SeqCallMap(int32_t restoring, void* parameters);
int32_t W_Misc_SeqCheckMap();
int32_t W_Misc_SeqExitMap();

// ---- The process ----
// Only the first parameter byte, the starting place, is used. Null when the work is not had.
KwlnTask* W_Misc_CreateLmapProcTask(uint8_t place, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
GuestAddress W_Misc_UpdateLmapProcTask(KwlnTask* task);
void W_Misc_DestroyLmapProcTask(KwlnTask* task);
GuestAddress* W_Misc_GetLmapProcTaskSlot();
GuestAddress* W_Misc_GetLmapMoveTaskSlot();
int32_t W_Misc_IsLmapProcDone(KwlnTask* task);
GuestAddress* W_Misc_GetLmapProcDataRequest(KwlnTask* task);  // the archive request word
void W_Misc_InitScrCmdState();
void W_Misc_FreeScrCmdState();
LmapScrCmdState* lmap_cmd_state();  // null when no block exists
// The town map's tasks: a zeroed work of `size` from the engine's allocator and a task over it,
// at auto priority from `priority` or at `priority` itself. The work, or null (and no task) when
// either cannot be had.
void* lmap_create_task(KwlnTask** task, KwlnTask* parent, const char* name, uint32_t priority, bool autoPriority,
                       GuestAddress (*update)(KwlnTask*), void (*destroy)(KwlnTask*), uint32_t size);
LmapProcWork* lmap_proc(KwlnTask* task);  // null for a null task

// ---- Script commands ----
int32_t W_Misc_ScrCmd_CALL_LMAP();                  // 119
int32_t W_Misc_ScrCmd_LMAP_START_MODEL_MOVE();      // 188
int32_t W_Misc_ScrCmd_LMAP_SET_AVAILABLE_PLACES();  // 189
int32_t W_Misc_ScrCmd_LMAP_REQUEST_QUIT();          // 190
int32_t W_Misc_ScrCmd_LMAP_WAIT_MODEL_MOVE();       // 191
int32_t W_Misc_ScrCmd_LMAP_PRESELECT_PLACE();       // 206

// ---- The place menu "w_LMapMenu proc" ----
namespace lmap_menu {
constexpr uint8_t kLoad = 0, kSprites = 1, kSlideSetUp = 2, kSlideIn = 3, kListed = 4, kInput = 5, kChosen = 6,
                  kFrozen = 10, kCollapsed = 12;
constexpr int32_t kSpriteSlots = 25;
constexpr float kRowStartX = -219.0f, kRowX = 19.0f;
constexpr int32_t kRowTopY = 233, kRowStep = 33;
constexpr int32_t kSlideFrames = 15, kRowDelayStep = 5, kCollapseEndFrame = 11;
constexpr int32_t kBannerFrame = 24, kLargeFrame = 1;
constexpr float kBannerX = 81.0f, kBannerY = 0.0f, kLargeX = 426.0f, kLargeY = 406.0f;
}

// The menu's work (452 bytes, engine allocator, zeroed).
// Choice: state, place count, place ids, active flag and cursor stand at the offsets that the pad
// script's town-map condition reads; the other fields fill the rest of the record.
struct LMapMenuWork {
  uint8_t state;
  uint8_t unused1[3];
  int16_t fadeCounter;
  uint16_t fade;
  uint16_t rowTimers[6];
  uint8_t rowDelays[6];
  uint8_t unused26[2];
  float rows[6][2];  // screen x, y of each list row
  uint8_t unused76[66];
  int8_t placeCount;
  int8_t placeIds[6];
  uint8_t active;
  int8_t cursor;
  uint8_t unused151;
  GuestAddress spriteSet;
  GuestAddress sprites[lmap_menu::kSpriteSlots];  // frame n in slot n: 1 to 23 but 6 and 7
  GuestAddress leftPlates[6];                     // frame 6
  GuestAddress rightPlates[6];                    // frame 7
  uint8_t unused304[148];
};
static_assert(sizeof(LMapMenuWork) == 452 && offsetof(LMapMenuWork, placeCount) == 142 &&
              offsetof(LMapMenuWork, placeIds) == 143 && offsetof(LMapMenuWork, cursor) == 150 &&
              offsetof(LMapMenuWork, sprites) == 156);

KwlnTask* W_Misc_CreateLMapMenuProcTask(KwlnTask* parent, const uint8_t* available, uint8_t currentPlace);
GuestAddress W_Misc_UpdateLMapMenuProcTask(KwlnTask* task);
void W_Misc_DestroyLMapMenuProcTask(KwlnTask* task);
int32_t W_Misc_GetLMapMenuSelectedPlace(KwlnTask* task);
int32_t FUN_00423bf0(KwlnTask* task);  // 1 when the menu's sprites exist (state 2 or more)
void FUN_00423fc0(KwlnTask* task);     // sets the active flag
void W_Misc_SelectLMapMenuPlace(KwlnTask* task, int32_t place);
int32_t W_Misc_IsLMapMenuPlaceChosen(KwlnTask* task);
void FUN_00423ba0(KwlnTask* task);  // freezes the menu (state 10)
void W_Misc_PlaceLMapMenuSprites(KwlnTask* task);
LMapMenuWork* lmap_menu_work(KwlnTask* task);  // null for a null task

// ---- The models "w_lmap_model proc" and the travel "lmap_model_move" ----
struct LmapModelWork {
  uint8_t state;  // 0 create, 1 load, 2 marker and highlight, 3 highlight only
  uint8_t currentPlace;
  uint8_t destination;
  uint8_t hoveredPlace;
};
struct LmapMoveWork {
  uint8_t state;  // 0 start, 1 travelling, 2 arrived
  uint8_t destination;
};
static_assert(sizeof(LmapModelWork) == 4 && sizeof(LmapMoveWork) == 2);

int32_t W_Misc_GetLmapModelTransitionAnim(int32_t from, int32_t to);
KwlnTask* W_Misc_CreateLmapModelProcTask(KwlnTask* parent, uint8_t currentPlace);
GuestAddress W_Misc_UpdateLmapModelProcTask(KwlnTask* task);
void W_Misc_DestroyLmapModelProcTask(KwlnTask* task);
void FUN_00426040(KwlnTask* task, uint8_t place);             // the hovered place
void FUN_00426050(KwlnTask* task);                            // travel display
int32_t FUN_00426070(KwlnTask* task);                         // 1 while not showing the marker
void FUN_00425d30(KwlnTask* task, uint8_t from, uint8_t to);  // a travel's ends
void FUN_00425d10(KwlnTask* task, uint8_t place);             // stands at the place again
KwlnTask* W_Misc_CreateLmapModelMoveTask(KwlnTask* parent, uint8_t destination);
GuestAddress W_Misc_UpdateLmapModelMoveTask(KwlnTask* task);
void W_Misc_DestroyLmapModelMoveTask(KwlnTask* task);
uint8_t lmap_model_index();  // the place whose marker the travel task moves

// ---- Neighbours, replaceable ----
// The town map's calls into the file, script, scene, sound, fade, sprite, model and engine
// services, behind one table: the program uses their own functions, tests put recorders in place.
struct LmapCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  int32_t (*destroy_request)(HCdvdRequest* request);
  void* (*archive_member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  KwlnTask* (*script_from_memory)(uint32_t priority, const void* image, uint32_t length, int32_t procedure);
  void (*scene_load)(int32_t major, int32_t minor);
  int32_t (*alt_minor)(int32_t major, int32_t minor);  // Q_Fldrc_GetAltMinorId
  void (*scene_set_alt_minor)(int32_t id);
  int32_t (*scene_try_finish)();
  void (*scene_destroy)();
  SgMatrix* (*camera_res_matrix)();
  float (*camera_res_fov)();
  void (*set_fov)(void* camera, float degrees);
  void* (*frame_transform)(void* frame, const SgMatrix* matrix, int32_t combine);
  int32_t (*play_bgm)(int32_t track);
  int32_t (*fade_in)();
  int32_t (*fade_out_done)();
  int32_t (*stop_channel)(int32_t channel, int32_t ignored);
  void (*change_seq)(int32_t id, const void* parameters, uint32_t size, int32_t mark);
  void (*sound_cue)(int32_t slot, int32_t channel, int32_t set, int32_t cue);
  GuestAddress (*make_set)(GuestAddress image);  // func_00112420
  int (*set_loaded)(GuestAddress set);           // H_Maestro_00111f30
  void (*destroy_set)(GuestAddress set);         // func_001124b0
  void (*draw_sprite)(GuestAddress sprite, int32_t set_states);  // campD8SetSprite
  GuestAddress (*model_create)(uint16_t type, int16_t id, GuestAddress image, uint32_t size, uint32_t flags);
  int32_t (*model_ready)(GuestAddress model);  // mdlStreamRead
  void (*anim_set)(void* model, int32_t group, int32_t motion, int32_t blend, int32_t loop);
  void (*anim_speed)(void* model, int32_t group, float speed);
  void (*model_draw)(void* model);
  void (*model_destroy)(void* model);
  void* (*camera_begin)(void* camera);
  void* (*camera_end)(void* camera);
  SceneRes* (*res_list_head)(uint32_t type);
  float* (*field_ambient)();  // Q_Scene_GetFldAmbLightColor
  void* (*light_colour)(void* light, const void* colour);
  SgpWorld* (*world_remove_light)(SgpWorld* world, SgpLight* light);
  SgpWorld* (*world_add_light)(SgpWorld* world, SgpLight* light);
  void (*release_file)(HCdvdRequest* request);  // mdlReleaseFileOnceUnread
};
const LmapCalls& lmap_calls();
const LmapCalls& lmap_default_calls();
void W_Misc_UseLmapCalls(const LmapCalls* calls);  // null: the program's own
