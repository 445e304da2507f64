// The arcana card effect: the presentation of a social link's change (formed, raised, reversed,
// broken). The task "Card Effect" loads the card archive, its two message files and the effect
// files; its child "CardEff" plays the presentation; that task's child "CardEff DrawProc" draws
// the dimmed screen and the card.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;
struct SceneRes;
struct SgMatrix;

// Kinds of change (the event editor's labels KAIKIN, LVUP, REVERSE, HAMETU).
enum : int32_t { kCardFormed = 0, kCardRankUp = 1, kCardReversed = 2, kCardBroken = 3 };
constexpr int32_t kCardEffectSlots = 7;
constexpr uint32_t kCardEffectResBase = 250;  // slot s is effect resource number 250 + s
constexpr uint32_t kCardEffectPriority = 16, kCardDrawPriority = 4207;

// The card effect work (engine allocator, zeroed; shared by the three tasks).
struct CardEffectWork {
  uint32_t loadState;  // "Card Effect": 0 to 4
  int16_t link;
  uint8_t unused6[2];
  uint32_t kind;
  uint16_t protagonist;  // resID at which effect slot 4 is attached
  uint8_t unused14[2];
  GuestAddress archiveRequest;  // HCdvdRequest of the card archive
  GuestAddress backRequest;     // of the card back image
  GuestAddress faceRequest;     // of the arcana's card face
  uint32_t windowA[8];          // framed, over the card message file
  uint32_t windowB[8];          // centred rows, over the arcana message file
  GuestAddress messageFile;
  GuestAddress pendingDecodes[2];  // background decodes of the back (0) and the face (1)
  GuestAddress textures[2];        // SgTexture of the back and the face
  int32_t textureCount;            // texture slots in use
  GuestAddress effectFiles[kCardEffectSlots];
  GuestAddress presentationTask;  // "CardEff"
  int32_t presentationState;      // 0 to 35
  int32_t cardAlpha;              // 0 to 255
  int32_t dim;                    // alpha of the black overlay, 0 to 128
  float turn;                     // degrees: below 90 the back shows, from 90 the face
  float rotation;                 // degrees in the card's plane
  uint8_t colour[4];              // red, green, blue (the fourth byte is replaced by the alpha)
  uint32_t drawEnabled;
  int32_t breakProgress;  // 0 to 180; nonzero draws the two halves
  int32_t arcanaStep;     // 0 to 15
  float pulsePhase;       // degrees
  int32_t pulseFrame;     // 0: off
  uint32_t pulseStop;     // 1: the pulse ends at the end of its cycle
  int32_t wait[2];        // {count, limit}
  int16_t savedBgm;       // 0xFFFF: none
  uint8_t unused206[2];
  int32_t savedModelCount;
  GuestAddress savedModels;  // CardSavedModel array
  uint16_t effectRes[kCardEffectSlots];
  uint8_t unused230[2];
};
static_assert(sizeof(CardEffectWork) == 232 && offsetof(CardEffectWork, kind) == 8 &&
              offsetof(CardEffectWork, windowA) == 28 && offsetof(CardEffectWork, windowB) == 60 &&
              offsetof(CardEffectWork, textures) == 104 && offsetof(CardEffectWork, effectFiles) == 116 &&
              offsetof(CardEffectWork, presentationState) == 148 && offsetof(CardEffectWork, colour) == 168 &&
              offsetof(CardEffectWork, wait) == 196 && offsetof(CardEffectWork, savedBgm) == 204 &&
              offsetof(CardEffectWork, effectRes) == 216);

// A scene model's state when the effect began (16 bytes each).
struct CardSavedModel {
  float speed;
  GuestAddress model;  // MdlModel
  uint32_t enabled;
  GuestAddress resource;  // SceneRes
};
static_assert(sizeof(CardSavedModel) == 16);

// ---- The tasks ----
// (parent or null, link, kind, protagonist resource id) -> "Card Effect"; callers poll
// kwlnTaskExists until it is gone.
KwlnTask* evtCardEffectCreateTask(KwlnTask* parent, int32_t link, int32_t kind, int32_t resourceId);
GuestAddress evtCardEffectCreateEffTask(KwlnTask* task);
GuestAddress evtCardEffectUpdateEffTask(KwlnTask* task);
void evtCardEffectDestroyTask(KwlnTask* task);

// ---- Drawing and scene effects ----
int32_t evtMessageCardTexturesReady(CardEffectWork* work);
void evtMessageSaveSceneModelStates(CardEffectWork* work);
void evtMessageFreezeSceneModels();
GuestAddress evtMessageUpdateCardEffDrawProcTask(KwlnTask* task);
void evtMessageDrawCardFlip(CardEffectWork* work, float* pulsePhase, int32_t pulseFrame, GuestAddress face);
// The broken card as two halves.
void FUN_0039fbd0(CardEffectWork* work);
// The effect of a slot in front of the main camera.
void FUN_003a05b0(CardEffectWork* work, int32_t slot);
void evtMessageAttachSceneEffect(CardEffectWork* work, int32_t slot, uint32_t modelResId);
// One step of the arcana message sequence in window B: 1 once it has ended.
int32_t FUN_003a0b50(CardEffectWork* work);

// The event frame counter {count, limit}: set, and step (1 once elapsed).
void FUN_00398390(int32_t* counter, int32_t limit);
int32_t FUN_003983a0(int32_t* counter);

// Every call of the card effect into other subsystems; tests start from evtCardEffectOwnCalls()
// and replace what they watch.
struct EvtCardEffectCalls {
  HCdvdRequest* (*request)(const char* path, int32_t mode);             // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                          // H_Cdvd_IsFileLoaded
  int32_t (*release)(HCdvdRequest* request);                            // H_Cdvd_Destroy
  void* (*find)(const char* path, uint32_t* size);                      // H_Cdvd_CacheFindFile
  GuestAddress (*decode)(const char* name, const char* source, int32_t line);  // hsfdAsyncRequest
  GuestAddress (*take_decode)(GuestAddress request, int32_t* status);   // hsfdAsyncTakeResult
  int (*texture_destroy)(void* texture);                                // qzsg_SgTextureDestroy
  KwlnTask* (*free_later)(GuestAddress decode, HCdvdRequest* request);  // h_campSemblanCreateDispCtlFreeTask
  int32_t (*window_open0)(uint32_t* window, void* file);                // evtMessageWindowOpenType0
  int32_t (*window_open1)(uint32_t* window, void* file);                // evtMessageWindowOpenType1
  void (*window_close)(uint32_t* window);                               // evtMessageWindowClose
  int32_t (*window_is_open)(uint32_t* window);                          // evtMessageWindowIsOpen
  void (*window_request)(uint32_t* window, int32_t message, int32_t choice, int32_t cutFlag);
  void (*window_update)(uint32_t* window);                              // evtMessageWindowUpdate
  int32_t (*window_done)(uint32_t* window);                             // evtMessageWindowIsDone
  void (*window_reset)(uint32_t* window);                               // evtMessageWindowReset
  void (*arg_number)(uint32_t* window, int32_t slot, int32_t number);   // evtMessageWindowSetNumberArg
  void (*arg_link_title)(uint32_t* window, int32_t slot, int32_t link);  // evtMessageWindowSetLinkTitleArg
  void (*arg_arcana_name)(uint32_t* window, int32_t slot, int32_t link);  // evtMessageWindowSetLinkArcanaNameArg
  void (*arg_rank_title)(uint32_t* window, int32_t slot, int32_t link, int32_t rank);  // FUN_0039f120
  void (*arg_ultimate)(uint32_t* window, int32_t slot, int32_t link);   // evtMessageWindowSetUltimateSemblanNameArg
  int32_t (*link_rank)(int32_t link);                                   // datGetSocialLinkLevel
  int32_t (*link_arcana)(int32_t link);                                 // datGetSocialLinkArcana
  int32_t (*bgm_state)();                                               // func_001099a0
  void (*play_cue)(int32_t cue);                                        // mtMiscPlayCue
  void (*stop_bgm)();                                                   // H_Snd_StopBgm
  void (*sound_cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
  void (*voice)(int32_t major, int32_t clip, int32_t channel);          // mtMiscPlayEventAdx
  void (*wait_set)(int32_t* counter, int32_t limit);                    // FUN_00398390
  int32_t (*wait_step)(int32_t* counter);                               // FUN_003983a0
  float (*model_speed)(GuestAddress model);                             // the model's slot-0 speed
  void (*set_speed)(void* model, int32_t slot, float speed);            // mdlAnimSetSpeed
  uint32_t (*create_effect)(uint32_t index, const void* image, int32_t drawMode);  // MT_Scene_CreateResType06
  void (*destroy_res)(uint32_t resId);                                  // MT_Scene_DestroyRes
  int32_t (*is_enabled)(SceneRes* res);                                 // MT_Scene_IsResEnabled
  int32_t (*set_enabled)(SceneRes* res, int32_t on);                    // MT_Scene_SetResEnabled
  int32_t (*set_enabled_id)(uint32_t resId, int32_t on);                // MT_Scene_SetResEnabledById
  int32_t (*set_active_id)(uint32_t resId, int32_t on);                 // MT_Scene_SetResActiveById
  void (*set_placement)(uint32_t resId, const float* position, const float* rotation);  // MT_Scene_SetResPlacement
  void (*to_placement)(const SgMatrix* matrix, float* rotation, float* position);  // MT_Scene_MatrixToPlacement
  const SgMatrix* (*camera_matrix)();        // the main camera's frame matrix, null without one
  int32_t (*helper_position)(GuestAddress model, uint16_t helper, float* out);  // mdlGetHelperPosition
  SgMatrix* (*model_matrix)(void* model);                               // mdlGetMatrix
  uint32_t (*get_colour)(void* tree, uint8_t* rgba);                    // mdlEffectGetPackedColor
  void (*set_colour)(void* tree, const uint8_t* rgba);                  // mdlEffectSetPackedColor
  int (*widescreen)();                                                  // jqws_active
  void (*rect)(float depth, const float* position, const float* size, const uint8_t* colour);  // evtDrawRect2D
  void (*textured_rect)(const float* position, const float* size, const float* uvTopLeft, const float* uvBottomRight,
                        GuestAddress texture, const uint8_t* colour, float depth, float angle,
                        int32_t blend);  // evtDrawTexturedRect2D
  void (*textured_quad)(const float (*corners)[2], const float (*uv)[2], GuestAddress texture, const uint8_t* colour,
                        float depth);  // evtDrawTexturedQuad2D
};
const EvtCardEffectCalls& evtCardEffectOwnCalls();
void evtCardEffectUseCalls(const EvtCardEffectCalls* calls);  // null: the real calls
const EvtCardEffectCalls& evtCardEffectCalls();               // the calls in use

// The glow pulse's colour (its alpha byte is replaced on each draw). The colour word's place in
// the console executable's data is not known: white stands for it.
constexpr uint8_t kCardGlowColour[4] = {255, 255, 255, 255};
