// The fusion ritual effect ("fclCmbEffCalc"): a small timeline player that loads the ritual's
// resources, plays queued phases of timed commands over them and draws the shown ones.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/Fcl/fcl_combine_list.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The effect's work record (the calculation task's work data).
struct FclCmbEffWork {
  int32_t state;  // 0 build the load list, 1 loading, 2 idle, 3 start a phase, 4 playing
  uint32_t flags;
  GuestAddress drawTask, draw3DTask, draw2DLowTask, drawSPTask;
  GuestAddress viewerTask;
  FclCombineEffectSummary summary;
  GuestAddress loadState;
  GuestAddress cameraFrame;
  GuestAddress player;
  GuestAddress phaseQueue;
  GuestAddress currentPhase;
  uint8_t reserved[24];
};
static_assert(sizeof(FclCmbEffWork) == 96 && offsetof(FclCmbEffWork, summary) == 28 &&
              offsetof(FclCmbEffWork, currentPhase) == 68);
constexpr uint32_t kFclCmbEffDrawOn = 0x1, kFclCmbEffLoading = 0x2, kFclCmbEffPhaseRunning = 0x4;

// The player: the user block of the resource list's context.
struct FclCmbEffPlayer {
  GuestAddress resourceList;
  GuestAddress activeList;
  int32_t clock;
  int32_t startedCount;
  uint32_t flags;
};
static_assert(sizeof(FclCmbEffPlayer) == 20);
constexpr uint32_t kFclCmbEffEnded = 0x1, kFclCmbEffCut = 0x2;
constexpr int32_t kFclCmbEffClockMax = 0x1FFFFFFF;

// One timed command of a phase (game data).
struct FclCmbEffCommand {
  int32_t frame;
  uint16_t resource;
  int16_t number;
  int32_t duration;
  int32_t param1, param2, param3, param4;
};
static_assert(sizeof(FclCmbEffCommand) == 28);

// A phase table entry (game data).
struct FclCmbEffPhase {
  GuestAddress commands;
  int32_t count;
};
static_assert(sizeof(FclCmbEffPhase) == 8);
constexpr GuestAddress kFclCmbEffPhaseTable = 0x6B2AA0;

// The payload of a running command's node.
struct FclCmbEffActive {
  GuestAddress command;   // the copy below
  GuestAddress resource;  // the resource's payload
  GuestAddress handler;   // guest function address of the handler
  int32_t elapsed;
  uint8_t scratch[96];
  FclCmbEffCommand copy;
};
static_assert(sizeof(FclCmbEffActive) == 140 && offsetof(FclCmbEffActive, copy) == 112);

// The payload of a resource node (node id = resource id: low byte the kind, high byte the index).
struct FclCmbEffResource {
  uint16_t flags;  // bit 0 shown, bits 1-4 the draw tasks that draw it
  int16_t id;
  int32_t frameLimit;
  GuestAddress handle;
};
static_assert(sizeof(FclCmbEffResource) == 12);
constexpr uint16_t kFclCmbEffShown = 0x1;
constexpr uint16_t kFclCmbEffVirtual = 0x0040;  // camera, scene model, viewer and tilt stand-ins

// The load list's user block and its entries (the path's characters follow an entry).
struct FclCmbEffLoadState {
  int32_t step;  // 0 the head entry is not started, 1 started
  GuestAddress request;
  GuestAddress data;
  GuestAddress asyncRequest;
  GuestAddress model;
  GuestAddress list;
  int32_t size;
};
static_assert(sizeof(FclCmbEffLoadState) == 28 && offsetof(FclCmbEffLoadState, list) == 20);
struct FclCmbEffLoadEntry {
  int32_t id;  // low 16 bits the resource id
  GuestAddress path;
};
static_assert(sizeof(FclCmbEffLoadEntry) == 8);

// Called by the spread node.
// (FUN_00417160, FUN_00417330, FUN_00417380 and FUN_004173e0 are declared with the spread node.)
int32_t FUN_0041b530(FclCmbEffWork* work);                       // 1 while phases are queued

// The module's own steps.
FclCmbEffPlayer* FUN_00418030();
int32_t FUN_004180a0(FclCmbEffPlayer* player);
int32_t FUN_0041b550(FclCmbEffWork* work);
int32_t FUN_0041b5c0(FclCmbEffWork* work, FclCmbEffPhase* phase);
void* W_Misc_UpdateFclCmbEffCalcTask(KwlnTask* task);
void W_Misc_DestroyFclCmbEffCalcTask(KwlnTask* task);
// The resource of a command's id (the virtual ids find node 0x0040); 0 when there is none.
GuestAddress fclCmbEffFindResource(const FclCmbEffPlayer* player, uint16_t id);

// Resources and drawing.
void* FUN_004180e0(FclCmbEffPlayer* player, int32_t id);  // appends a bare resource node
int32_t FUN_00418130(void* list, void* node);        // resource create callback
int32_t FUN_00418230(void* list, void* node);        // resource destroy callback
void* FUN_004176f0(FclCmbEffWork* work, int32_t id, const char* path);  // appends a load entry
int32_t FUN_004177e0(FclCmbEffWork* work);                        // builds the load list
int32_t FUN_004178c0(FclCmbEffWork* work);                        // one load step; 1 when done
void* W_Misc_UpdateFclCmbEffDrawTask(KwlnTask* task);
void* W_Misc_UpdateFclCmbEffDraw3DTask(KwlnTask* task);
void* W_Misc_UpdateFclCmbEffDraw2DLowTask(KwlnTask* task);
void* W_Misc_UpdateFclCmbEffDrawSpTask(KwlnTask* task);
int32_t FUN_0041b810(FclCmbEffWork* work);
int32_t FUN_0041b950(FclCmbEffWork* work);
int32_t FUN_0041ba60(FclCmbEffWork* work);
int32_t FUN_0041baf0(FclCmbEffWork* work);

// The magic-circle quad: the record, then its 36-byte immediate 3D vertices.
struct FclCmbEffQuad {
  uint32_t flags;  // bit 0 cameraRelative
  GuestAddress vertices;
  int32_t count;
  GuestAddress texture;
  GuestAddress matrix;
};
static_assert(sizeof(FclCmbEffQuad) == 20);
// The ingredient card set.
struct FclCmbEffCardSet {
  uint32_t mask;
  int32_t count;
  GuestAddress cards[6];
};
static_assert(sizeof(FclCmbEffCardSet) == 32);
void* FUN_0041bc90(const float* positions, const float* uvs, const uint8_t* colours, int32_t n, void* texture);
int32_t FUN_0041bf80(void* quad);  // draws one quad
struct SgV3d;
struct SgMatrix;
void* FUN_0041be50(void* quad);  // releases the quad and its matrix; gives the texture it held
int32_t FUN_0041beb0(void* quad, const SgV3d* v, int32_t combine);      // translates its matrix
int32_t FUN_0041bee0(void* quad, const SgMatrix* m, int32_t combine);   // transforms its matrix

// What the loader and the draw passes call of other modules (tests put recording stand-ins here;
// null restores the modules' own).
struct PscModel;
struct FclCmbEffCalls {
  void* (*find)(const char* path, uint32_t* size);                  // H_Cdvd_CacheFindFile
  void* (*treeCreate)(const void* image);                           // FUN_0034fcd0
  GuestAddress (*decode)(const char* path);                         // hsfdAsyncRequest, a texture
  GuestAddress (*takeDecode)(GuestAddress request, int32_t* done);  // hsfdAsyncTakeResult
  GuestAddress (*modelCreate)(GuestAddress image, uint32_t size);   // mdlCreateFromRmdMemory (11, 0x101)
  int32_t (*modelReady)(GuestAddress model);                        // mdlStreamRead
  void (*cardsInit)(void* work);                                    // gcResInit
  void (*cardsUpdate)();                                            // gcResUpdate
  int32_t (*cardsPending)();                                        // gcResHasPendingRequests
  void (*cardRequest)(int32_t semblanId);                           // gcResRequestSemblanCardTexture
  void (*cardMiscTexture)(const void* archive, uint32_t size);      // gc_res_make_common_rasters
  void (*cardSetUp)(PscModel* card, int32_t semblanId, const uint8_t* colour, void* cameraFrame);
  void (*treeDraw)(void* tree, int32_t layer);                      // FUN_0034fdb0
  int32_t (*treeFrames)(void* tree);                                // mdlEffectGetFrameCount
  void (*modelDraw)(void* model);                                   // mdlDraw
  void (*cardDraw)(PscModel* card);                                 // func_0020ac90, pscModelDraw
  int32_t (*quadDraw)(void* quad);                                  // FUN_0041bf80
  void (*treeDestroy)(void* tree);                                  // FUN_0034fcf0
  void (*modelDestroy)(void* model);                                // mdlDestroy
  int (*textureDestroy)(void* texture);                             // SgTextureDestroy
  void (*cardsRelease)();                                           // func_0021a1b0
};
void fclCmbEffUseCalls(const FclCmbEffCalls* calls);
const FclCmbEffCalls& fcl_cmb_eff_calls();  // the table in force

// What the commands call of the kernel's services and the model layer (tests put recording
// stand-ins here; null restores the services).
struct FclCmbEffCommandCalls {
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
  int32_t (*fadeOut)();                                                     // H_Fade_FadeOut
  int32_t (*fadeIn)();                                                      // H_Fade_FadeIn
  void (*fadeColor)(uint8_t r, uint8_t g, uint8_t b);                       // H_Fade_SetCustomColor
  void (*fadeType)(int16_t kind);                                           // H_Fade_SetType
  void (*fadeDuration)(int16_t frames);                                     // H_Fade_SetDuration
  void (*setFov)(void* camera, float degrees);                              // Q_View_SetFov
  void (*animSet)(void* model, int32_t group, int32_t motion, int32_t blend, int32_t loop);  // mdlAnimSet
  void (*treeRestart)(void* tree);                                          // FUN_0034fd10
  int32_t (*setIcon)(uint32_t resourceId, int32_t icon);                    // MT_Scene_SetModelIconById
  int32_t (*playFile)(int32_t channel, const char* path);                   // H_Snd_PlayFile
  int32_t (*stopChannel)(int32_t channel, int32_t ignored);                 // func_00109f60
  void (*fieldVisible)(int32_t visible, int32_t alsoObjects);               // Q_Scene_SetFieldResVisible
  void (*sceneResVisible)(uint32_t resourceId, int32_t on);                 // SceneDraw_SetResVisible
  void (*treePosition)(void* tree, const float* position);                  // mdlEffectSetChildPositionVec
  void (*treeEuler)(void* tree, float x, float y, float z);                 // mdlEffectSetEulerRotation
};
void fclCmbEffUseCommandCalls(const FclCmbEffCommandCalls* calls);
int32_t FUN_0041bf10(void* quad, uint32_t rgba);  // every vertex colour of a quad
constexpr GuestAddress kFclCmbEffCardColor = 0x7CDA6C;

// The command handlers, by command number.
using FclCmbEffHandler = int32_t (*)(FclCmbEffWork* work, FclCmbEffActive* active);
int32_t FUN_00418340(FclCmbEffWork*, FclCmbEffActive*);   // 1 resource flags
int32_t FUN_00418390(FclCmbEffWork*, FclCmbEffActive*);   // 2 flags over time
int32_t func_00418510(FclCmbEffWork*, FclCmbEffActive*);  // 3 place
int32_t FUN_00418880(FclCmbEffWork*, FclCmbEffActive*);   // 4 rotate
int32_t FUN_00418c10(FclCmbEffWork*, FclCmbEffActive*);   // 5 field of view
int32_t FUN_00418c70(FclCmbEffWork*, FclCmbEffActive*);   // 6 eased move
int32_t FUN_00419050(FclCmbEffWork*, FclCmbEffActive*);   // 7 eased rotation
int32_t FUN_004195f0(FclCmbEffWork*, FclCmbEffActive*);   // 8 start an animation
int32_t FUN_00419730(FclCmbEffWork*, FclCmbEffActive*);   // 9 scene model icon
int32_t FUN_00419790(FclCmbEffWork*, FclCmbEffActive*);   // 10 place the card model
int32_t FUN_004198f0(FclCmbEffWork*, FclCmbEffActive*);   // 11 viewer start animation
int32_t FUN_00419a30(FclCmbEffWork*, FclCmbEffActive*);   // 12 sound cue
int32_t FUN_00419a70(FclCmbEffWork*, FclCmbEffActive*);   // 13 screen fade
int32_t FUN_00419b00(FclCmbEffWork*, FclCmbEffActive*);   // 14 cut
int32_t FUN_00419b20(FclCmbEffWork*, FclCmbEffActive*);   // 15 end the phase
int32_t FUN_00419b40(FclCmbEffWork*, FclCmbEffActive*);   // 16 end the phase when alone
int32_t FUN_00419b80(FclCmbEffWork*, FclCmbEffActive*);   // 17 scene camera
int32_t FUN_00419c10(FclCmbEffWork*, FclCmbEffActive*);   // 18 viewer colour or light fade
int32_t FUN_00419f20(FclCmbEffWork*, FclCmbEffActive*);   // 19 tilt the circle
int32_t FUN_0041a2c0(FclCmbEffWork*, FclCmbEffActive*);   // 20 card model animation
int32_t FUN_0041a310(FclCmbEffWork*, FclCmbEffActive*);   // 21 cards face down
int32_t FUN_0041a3f0(FclCmbEffWork*, FclCmbEffActive*);   // 22 deal the cards
int32_t func_0041a730(FclCmbEffWork*, FclCmbEffActive*);  // 23 turn the cards over
int32_t FUN_0041a900(FclCmbEffWork*, FclCmbEffActive*);   // 24 gather the cards
int32_t FUN_0041add0(FclCmbEffWork*, FclCmbEffActive*);   // 25 hide the cards
int32_t FUN_0041abc0(FclCmbEffWork*, FclCmbEffActive*);   // 26 layout burst
int32_t FUN_0041ae20(FclCmbEffWork*, FclCmbEffActive*);   // 27 event music and skip
int32_t FUN_0041aff0(FclCmbEffWork*, FclCmbEffActive*);   // 28 free camera

// Tests put their own handlers here (null restores the module's own table of 29 entries, slot 0 empty).
void fclCmbEffUseHandlers(const FclCmbEffHandler* table);
