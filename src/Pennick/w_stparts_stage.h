// What the stratum presentation's stages share: the neighbours they call (replaceable for tests),
// the sprite layer's helpers, the stack view's image draws and background, and the replay of a
// frame's one-frame draws on the interpolated updates between ticks (the stages advance their
// counters on tick updates only).
#pragma once
#include <cstdint>

#include "Pennick/w_stparts_cfg.h"
#include "Pennick/w_stparts_proc.h"
#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct KwlnTask;
struct OpTitleMesh;
struct OpTitleMeshVertexFn;
struct OpTitleMeshVertexArgs;

struct StratumStageCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);               // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                                // H_Cdvd_IsFileLoaded
  int32_t (*destroy_request)(HCdvdRequest* request);                          // H_Cdvd_Destroy
  void* (*archive_member)(HCdvdRequest* request, int32_t index, uint32_t* size);  // H_Cdvd_ArchiveGetFile
  GuestAddress (*make_set)(GuestAddress image);                               // func_00112420
  int (*set_loaded)(GuestAddress set);                                        // H_Maestro_00111f30
  KwlnTask* (*script_from_memory)(uint32_t priority, const void* image, uint32_t length, int32_t procedure);
  int (*task_exists)(const KwlnTask* task);                                   // kwlnTaskExists
  void (*field_res_visible)(int32_t visible, int32_t also_objects);            // Q_Scene_SetFieldResVisible
  GuestAddress (*texture_request)(const char* path, const char* source, int32_t line);  // hsfdAsyncRequest, kind 0
  GuestAddress (*texture_take)(GuestAddress handle, int32_t* done);           // hsfdAsyncTakeResult
  // A sprite made, drawn and freed at once (func_00115de0: unused, set, frame, x, y, scale, fade,
  // red, green, blue, depth).
  void (*sprite_once)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint16_t scale, uint8_t fade,
                      uint8_t red, uint8_t green, uint8_t blue, float depth);
  void (*quad)(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height,
               GuestAddress texture);                                         // func_001140d0
  int32_t (*draw_mesh)(OpTitleMesh* mesh);                                    // opTitleDrawMesh
  void (*walk_mesh)(OpTitleMesh* mesh, const OpTitleMeshVertexFn* fn);        // opTitle00269a10
  void (*render_state)(uint32_t state, uint32_t value);                       // the device's render-state call
  int (*gs_state)(int32_t state, uint32_t value);                             // SgpGsRenderStateSet
  int (*widescreen)();                                                        // jqws_active
  KwlnTask* (*box_create)(KwlnTask* parent, float x, float y, int32_t priority_type);
  void (*box_rect)(KwlnTask* box, float x, float y, const int32_t* rect);
  void (*box_colour)(KwlnTask* box, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void (*box_depth)(KwlnTask* box, int32_t depth);
  void (*voice)(int32_t major, int32_t clip, int32_t channel);                // mtMiscPlayEventAdx
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);    // sdkSndStartStream
  void (*texture_destroy)(GuestAddress texture);                              // SgTextureDestroy
};
const StratumStageCalls& stratum_stage_calls();
const StratumStageCalls& stratum_stage_default_calls();
void W_StParts_UseStageCalls(const StratumStageCalls* calls);  // null: the program's own

// ---- Files ----
inline constexpr char kStratumArchiveFile[] = "stratum/stratum_dat";
inline constexpr char kStratumScriptFile[] = "field/script/village.bf";
inline constexpr char kStratumSource[] = "Pennick/w_stparts";
constexpr int32_t kStratumMenuMember = 0, kStratumDigitMember = 1, kStratumArrivalMember = 2;
constexpr uint32_t kStratumScriptPriority = 10;
constexpr int kStratumImages = 13;  // tile1-6, tile1u-5u, bg1, f_tar1

// ---- Counters: the slots of the work record's counter arrays each stage uses ----
// animCounters: the bar slides and the menu's scroll bar.
constexpr int kCntBarA = 0, kCntBarB = 1, kCntBarC = 2, kCntScroll = 3;  // scroll: 3 to 5
// counters: the confirmation, old-mark, per-stratum pointer and box counters.
constexpr int kCntConfirm = 0, kCntOldMark = 1, kCntPointer = 2, kCntBox = 8, kCntStamp = 9, kCntTrail = 10;

// ---- Sprite layer ----
constexpr uint8_t kOpaque = 0, kInvisible = 255;
constexpr float kDepthFront = 3.0f, kDepthMid = 4.0f, kDepthBack = 5.0f;
// One frame of the main sprite set, drawn now and freed.
void W_StParts_DrawSprite(KwlnTask* task, int8_t frame, float x, float y, float transparency, float depth);
void W_StParts_DrawSprite2(KwlnTask* task, int8_t frame, float x, float y, float transparency, float depth);
// The same with a scale (4.12 in both scale words), for the stamped names.
void stratum_draw_scaled(KwlnTask* task, int8_t frame, float x, float y, float transparency, float depth,
                         uint16_t scale);
void W_StParts_ClearSpriteCounters(KwlnTask* task);
// Bar slides of frames 0 and 1 on the counters kCntBarA and kCntBarB; 1 while moving.
int32_t FUN_00449fe0(KwlnTask* task, int16_t x0, int16_t x1, int16_t y0, int16_t y1, int16_t frames);
int32_t FUN_0044a110(KwlnTask* task, int16_t x0, int16_t x1, int16_t y0, int16_t y1, int16_t frames);
// A kept sprite moved and shown (null sprites are skipped).
void stratum_place(GuestAddress sprite, float x, float y, float depth, uint8_t transparency);
void stratum_hide(GuestAddress sprite);
// The menu's fixed pieces, one per row of sMapSpriteCells (frame 255: none).
struct StratumMapCell {
  int16_t frame, x, y;
};
extern const StratumMapCell sMapSpriteCells[56];

// ---- Stack view ----
// The top-slot y of a stack of m + 1 strata.
extern const int32_t sSlotListYOffset[6];
// Draws stratum k for one frame and advances its fade; 1 while it runs.
int32_t FUN_0044a420(KwlnTask* task, int32_t k, int16_t frames);
// The top image (drawn only when six strata are shown) at the alpha.
void stratum_draw_top(KwlnTask* task, int32_t alpha);
// A stratum's tile or overlay at the alpha without advancing anything.
void stratum_draw_tile(KwlnTask* task, int32_t k, int32_t alpha);
// The rippling background; advances the ripple phase.
void FUN_0044a990(StratumPartsWork* w, GuestAddress texture);
void FUN_0044a790(OpTitleMeshVertexArgs* args);

// ---- Destination menu ----
// Steps the cursor forward until the highlighted entry has the list's current floor.
void FUN_00449d60(KwlnTask* task);
// A list row: its cursor pulses or party marks and its floor number (selectable 1 in the menu).
void FUN_00448060(KwlnTask* task, int32_t k, float x, float y, uint8_t stratum, int16_t floor, uint8_t selectable);
// The same for the confirmation: the party's previous floor fades out at the transparency.
void FUN_00448cf0(KwlnTask* task, int32_t k, float x, float y, uint8_t stratum, int16_t floor, uint8_t selectable,
                  uint8_t transparency);

// ---- Replay ----
// A tick update starts a new frame list; an interpolated update draws the list again.
void stratum_frame_begin();
void stratum_frame_replay();
