// The Semblan evolution scene and its resources. When the player takes an evolution offer the
// screen turns to a short 3D scene over the card game's ground: a card hovers, turns face up and
// effects play; a Semblan evolution then shows the new Semblan's model and its arrival line, an
// item evolution keeps the card up. The scene lives in the evolution block that the growth
// sequence allocates (func_0024a7f0) and frees it at its shutdown; its resources (the evolution
// archive's effect files and a copy of the fusion message file) are a record inside that block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Cmd/bsa_main_birth.h"
#include "Main/Social/gc_model.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

// Scene kinds.
constexpr int32_t kBrpBirthSemblan = 0, kBrpBirthItem = 1;
// Scene flags bits.
constexpr uint32_t kBrpBirthPlaying = 0x1, kBrpBirthLoading = 0x2, kBrpBirthViewerPassed = 0x4,
                   kBrpBirthCardReady = 0x8, kBrpBirthEffect2 = 0x10, kBrpBirthEffect1 = 0x20,
                   kBrpBirthEffect0 = 0x40, kBrpBirthViewer = 0x80, kBrpBirthEffect3 = 0x100;
// The suit card of an item evolution.
constexpr int32_t kBrpBirthItemSuit = 0, kBrpBirthItemRank = 14;
// The draw layer of the effects and effect 3's scale.
constexpr int32_t kBrpBirthEffectLayer = 5;

// The scene record at the start of the evolution block. The console keeps the card on a 16-byte
// boundary; the padding stands for that.
struct BrpBirthWork {
  int32_t kind;
  uint32_t flags;
  int32_t step;  // 0 not playing, 1..11
  uint32_t semblanId;
  int32_t counter;
  uint8_t pad0[12];
  PscModel card;
  uint8_t pad1[12];
  PscTileMesh panel;  // attached to the card
  GuestAddress effects[4];  // effect trees, in the order effect 2, 1, 0, 3
};
static_assert(offsetof(BrpBirthWork, flags) == birth_work::kFlags && offsetof(BrpBirthWork, step) == 8 &&
              offsetof(BrpBirthWork, card) == 32 && offsetof(BrpBirthWork, panel) == 1424 &&
              offsetof(BrpBirthWork, effects) == 3896 && sizeof(BrpBirthWork) <= birth_work::kCardTextures);
// Index of effect n (0..3) in the effects array.
constexpr int kBrpBirthSlotOfEffect[4] = {2, 1, 0, 3};

// Resources pending bits and loaded bits.
constexpr uint32_t kBrpResArchive = 0x1, kBrpResMessage = 0x2;
// The evolution archive's members.
constexpr int32_t kBrpResGroundMember = 0, kBrpResCardMember = 1, kBrpResFirstEffectMember = 2;
constexpr uint32_t kBrpResAllocHint = 0x40000;

struct BrpResWork {
  uint32_t pending;
  uint32_t loaded;
  GuestAddress archiveRequest;  // HCdvdRequest
  GuestAddress messageRequest;  // HCdvdRequest
  GuestAddress effectFiles[4];  // own copies of effect file images
  GuestAddress messageFile;     // own copy of the fusion message file
  uint32_t unused;
};
static_assert(sizeof(BrpResWork) == 40 &&
              birth_work::kResultResources + sizeof(BrpResWork) <= birth_work::kCardResources);

extern const char sBrpBirthArchivePath[];    // "battle/result/brp_birth.bin"
extern const char sBrpCombineMessagePath[];  // "facility/msg/msg_combine.bmd"

// ---- The scene ----
// Prepares a Semblan evolution into `semblanId`: model viewer, archive and card texture requests.
void func_0024ab10(int32_t semblanId);
// Prepares an item evolution: archive and the suit card texture requests.
void brpBirth0024abd0();
int32_t brpBirth0024ac40();  // 1 while loading
void func_0024a870();        // starts the scene
void func_0024adf0();        // one frame
void func_0024b8a0();        // draws it
int32_t brpBirth0024b9e0();  // 1 while a part the growth sequence waits for plays
void brpBirth0024aa90();     // the closing fade
void func_0024ac90();        // shuts the scene down and frees the block
// The current scene record, null when none.
BrpBirthWork* brpBirthGetWork();

// ---- The resources ----
// (brpRes0024ba30, the bind, is declared in btl_result.h.)
void brpResRequestBirthArchive();
int32_t brpRes0024bed0();                // 1 while the archive is pending
GuestAddress brpRes0024bf20(int32_t n);  // effect file n
void func_0024bf80();                    // requests the fusion message file
int32_t brpRes0024c040();                // 1 while the message file is pending
GuestAddress brpRes0024c090();           // the message file copy
void func_0024bb30();                    // the per-frame loader
void func_0024ba50();                    // frees what was loaded; unbinds
// The bound resources record, null when none.
BrpResWork* brpResGetWork();

// Calls of the scene and its resources into the card game, the facilities' model viewer, the
// effects, the fades, sound, the file service and the message window; tests put recording
// stand-ins in their place.
struct BrpBirthCalls {
  // Card textures, card-game resources and ground.
  void (*semblan_card_texture)(int32_t semblanId);    // gcResRequestSemblanCardTexture
  void (*suit_card_texture)(int32_t suit, int32_t rank);  // gcResRequestSuitCardTexture
  int32_t (*card_textures_pending)();                 // gcResHasPendingRequests
  void (*card_textures_update)();                     // gcResUpdate
  void (*card_textures_release)();                    // func_0021a1b0
  void (*card_texture_install)(const void* image, uint32_t size);  // gc_res_make_common_rasters
  void (*ground_rasters)(const void* image, uint32_t size);  // sfl_res_load_ground_rasters
  void (*card_resources_update)();                    // sflResUpdate
  void (*card_resources_shutdown)();                  // sflResShutdown
  void (*ground_update)();                            // sflGroundUpdate
  void (*ground_draw)();                              // sflGroundDraw
  void (*ground_shutdown)();                          // sflGroundShutdown
  void (*ground_reset_particles)();                   // sflGround0023d240
  // The card.
  void (*layout_panel)(PscModel* card);                           // sflDataSetupLayoutPanel
  void (*frame_panel)(PscModel* card);                            // sflDataSetupFramePanel
  void (*card_value)(PscModel* card, int32_t value);              // func_0020c590
  void (*card_suit)(PscModel* card, int32_t suit, int32_t rank);  // func_0020c5f0
  void (*attach_panel)(PscModel* card, PscTileMesh* panel);       // func_0020cd50
  void (*build_mesh)(PscModel* card);                             // func_0020ac90
  void (*release_panel)(PscModel* card);                          // func_0020ac80
  void (*draw_card)(PscModel* card);                              // pscModelDraw
  void (*card_colour)(PscModel* card, const uint8_t* rgba);       // pscPanelSetColor
  // The model viewer.
  KwlnTask* (*viewer_create)(KwlnTask* parent, int32_t unused);  // psModelCreateTask
  void (*viewer_semblan)(KwlnTask* viewer, int32_t semblanId);   // psModelSetSemblan
  int32_t (*viewer_idle)(KwlnTask* viewer);                      // func_003cdc80
  void (*viewer_option)(KwlnTask* viewer, int32_t option);       // FUN_003cde00
  int (*task_destroy)(KwlnTask* task);                           // kwlnTaskDestroyWithHierarchy
  // Effects.
  void* (*effect_create)(const void* image);                    // FUN_0034fcd0
  void (*effect_destroy)(void* tree);                           // FUN_0034fcf0
  void (*effect_step)(void* tree);                              // FUN_0034fd30
  void (*effect_scale)(void* tree, float scale);                // FUN_0034ff70
  void (*effect_queue)(void* tree, int32_t layer);              // func_0034fd70
  void (*effect_position)(void* tree, const float* position);   // mdlEffectSetChildPositionVec
  void (*effect_colour)(void* tree, const uint8_t* rgba);       // mdlEffectSetPackedColor
  // Camera, card rotation.
  void* (*main_camera)();                                                 // kwlnGetMainCamera
  void* (*near_clip)(void* camera, float distance);                       // SgCameraSetNearClipPlane
  void* (*far_clip)(void* camera, float distance);                        // SgCameraSetFarClipPlane
  void* (*frame_rotate)(void* frame, const void* axis, float angle, int32_t combine);  // SgFrameRotate
  void* (*frame_translate)(void* frame, const void* v, int32_t combine);  // SgFrameTranslate
  void* (*quat_rotate)(void* quat, const void* axis, float angle, int32_t combine);    // SgtQuatRotate
  // Fades and sound.
  int32_t (*fade_out)();              // H_Fade_FadeOut
  int32_t (*fade_in)();               // H_Fade_FadeIn
  int32_t (*fade_out_done)();         // H_Fade_IsFadeOutDone
  void (*fade_type)(int16_t type);    // H_Fade_SetType
  void (*cue)(int32_t set, int32_t slot, int32_t group, int32_t number);  // sdkSndStartStream
  // The file service.
  HCdvdRequest* (*request)(const char* path, int32_t mode);                   // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                                // H_Cdvd_IsFileLoaded
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size);  // H_Cdvd_ArchiveGetFile
  int32_t (*destroy_request)(HCdvdRequest* request);                          // H_Cdvd_Destroy
  // The message window and the arrival line.
  int32_t (*mes_open)(void* image);                       // nmMesWindowOpenCurrent
  void (*mes_string)(int32_t slot, const char* text);     // nmMesWindowSetCurrentString
  int32_t (*mes_request)(int32_t message);                // nmMesWindowRequestCurrentMessage
  void (*mes_update)(int32_t close);                      // nmMesWindowUpdateCurrent
  int32_t (*mes_state)();                                 // nmMesWindowCurrentOpenState
  int32_t (*mes_close)(int32_t close);                    // nmMesWindowCloseCurrent
  int32_t (*mes_destroy)();                               // fclDestroyMessage
  const char* (*semblan_name)(int32_t semblanId);         // datSemblanGetRow
  int32_t (*arrival_message)(int32_t semblanId);          // datGetSemblanArrivalMessage
};
const BrpBirthCalls& brp_birth_default_calls();
void brpBirthUseCalls(const BrpBirthCalls* calls);  // null: the program's own
const BrpBirthCalls& brp_birth_current_calls();
