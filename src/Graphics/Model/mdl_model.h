// The model record in guest memory, the per-type model lists and the record's small accessors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// The per-type list table: 12 words, each the newest model of its type or 0.
constexpr GuestAddress kMdlListTable = 0x9571F0;
constexpr uint32_t kMdlTypeCount = 12;
// The placeholder mark an animation entry's animation word may hold.
constexpr GuestAddress kMdlPlaceholderMark = 0x9571D0;
constexpr uint32_t kMdlHint = 0x40000;

enum MdlModelType : uint16_t {
  kMdlTypePlayer = 1,
  kMdlTypeEnemy = 2,
  kMdlTypeSemblan = 3,
  kMdlTypeNpc = 5,
  kMdlTypeWeapon = 7,
  kMdlTypeSymbol = 8,
  kMdlTypeFieldObject = 9,
  kMdlTypeHeldWeapon = 10,
  kMdlTypeFacility = 11,
};

// Model flags (u16 at +216).
constexpr uint16_t kMdlFlagShadow = 0x0001, kMdlFlagHidden = 0x0002, kMdlFlagOwnerUpdates = 0x0004,
                   kMdlFlagZTest = 0x0008, kMdlFlagZWrite = 0x0010, kMdlFlagSpecialTransparency = 0x0020,
                   kMdlFlagCullFront = 0x0040, kMdlFlagKeepColours = 0x0080, kMdlFlagFog = 0x0100,
                   kMdlFlagStOptA = 0x0200, kMdlFlagStOptB = 0x0400, kMdlFlagStOptC = 0x0800,
                   kMdlFlagReady = 0x1000, kMdlFlagCopyPending = 0x2000, kMdlFlagSyncLoad = 0x4000,
                   kMdlFlagAttached = 0x8000;
constexpr uint16_t kMdlDefaultFlags = kMdlFlagZTest | kMdlFlagZWrite | kMdlFlagFog;

// A slot's scale key (one node scaled by factors of the model file).
struct MdlScaleKey {
  uint32_t node;  // index into the hierarchy's nodes and interpolated frames
  float scale[3];
  float kc, kd;
};
static_assert(sizeof(MdlScaleKey) == 24);

// The head look-at block of a slot (set on slot 0).
struct MdlLookBlock {
  uint16_t flags;
  uint16_t reserved2;
  float blend;   // fraction of the remaining rotation taken per solve
  float limit1;  // largest pitch change
  float limit2;  // largest yaw change; also the total limit
  float q[4];    // current look quaternion x, y, z, w
  float held[4];
  float scale[3];
  float target[3];  // world position, camera-space vector or (first two) fixed angles
};
static_assert(sizeof(MdlLookBlock) == 72 && offsetof(MdlLookBlock, q) == 16 && offsetof(MdlLookBlock, scale) == 48);

struct MdlAnimSlotState {
  uint16_t flags;
  uint8_t state;  // 1 stopped, 0 playing
  uint8_t reserved3;
  int16_t anim_id;
  uint16_t reserved6;
  float speed;
  float time;
  int16_t previous_id;
  uint16_t reserved18;
  float previous_time;
  uint16_t fade_frames;
  uint16_t reserved26;
  float fade_progress;
  GuestAddress hierarchy;
  GuestAddress fade_a;
  GuestAddress fade_b;
  GuestAddress table;
  GuestAddress resources;
  MdlScaleKey scale_key;
  MdlLookBlock look;
  GuestAddress end_callback;  // "vi"
  uint32_t end_argument;
};
static_assert(sizeof(MdlAnimSlotState) == 156 && offsetof(MdlAnimSlotState, hierarchy) == 32 &&
              offsetof(MdlAnimSlotState, table) == 44 && offsetof(MdlAnimSlotState, scale_key) == 52 &&
              offsetof(MdlAnimSlotState, look) == 76 && offsetof(MdlAnimSlotState, end_callback) == 148);

struct MdlAttachSlot {
  uint8_t flags;  // bit 0: the slot owns an attached model
  uint8_t reserved[3];
  GuestAddress model;
  int32_t helper;  // -1: follows the model matrix
};
static_assert(sizeof(MdlAttachSlot) == 12);

// The planar-shadow block (model +896 to +947), read by the shadow drawing and set by game code
// (the targets, rates and flags). Its first 8 bytes are not read by the shadow drawing.
struct MdlShadowState {
  uint8_t reserved0[2];
  uint8_t reserved2;  // 1 after mdlInit
  uint8_t reserved3;
  float reserved4;  // 1.0 after mdlInit
  uint8_t flags;    // kMdlShadow* below
  uint8_t reserved9[3];
  float q[4];  // orientation quaternion x, y, z, w
  float elevation, elevation_target, elevation_rate;  // least |y| of the light direction, moving to the target
  uint8_t strength, strength_target, strength_step, reserved43;
  float smoothing;        // share of the remaining turn per draw; 1 or more follows the light at once
  float smoothing_angle;  // radians: a larger remaining turn turns at least this much per draw
};
static_assert(sizeof(MdlShadowState) == 52 && offsetof(MdlShadowState, reserved2) == 2 &&
              offsetof(MdlShadowState, reserved4) == 4 && offsetof(MdlShadowState, flags) == 8 &&
              offsetof(MdlShadowState, q) == 12 && offsetof(MdlShadowState, elevation) == 28 &&
              offsetof(MdlShadowState, elevation_rate) == 36 && offsetof(MdlShadowState, strength) == 40 &&
              offsetof(MdlShadowState, strength_step) == 42 && offsetof(MdlShadowState, smoothing) == 44 &&
              offsetof(MdlShadowState, smoothing_angle) == 48);

// Shadow flags (MdlShadowState::flags).
constexpr uint8_t kMdlShadowDirectional = 0x01,  // the kernel's directional light, else the secondary one
    kMdlShadowSmoothed = 0x02,                   // turn the orientation toward the light's
    kMdlShadowFixedTarget = 0x04,                // (smoothed) toward the fixed straight-down quaternion
    kMdlShadowIgnoreAlpha = 0x08,                // the materials' stored alpha is not used
    kMdlShadowOverride = 0x20,                   // secondary light, direct direction, whatever 0x01 and 0x02 say
    kMdlShadowAltTest = 0x80;                    // the other test word with draw buckets

struct MdlModel {
  SgMatrix matrix;
  SgMatrix base;
  float scale[3];
  uint32_t reserved140;
  SgMatrix parent;
  uint8_t colour[4];
  uint16_t type;
  int16_t id;
  uint16_t flags;
  uint16_t reserved218;
  GuestAddress clump;
  GuestAddress buckets;
  uint32_t alpha_word;  // console state 2 before a direct clump draw
  uint32_t test_word;   // console state 3 before a direct clump draw
  MdlAnimSlotState slots[4];
  GuestAddress mat_anim_table;
  GuestAddress mat_anim_list;
  uint8_t uv_slot[28];
  MdlShadowState shadow;
  MdlAttachSlot attach[5];
  GuestAddress helpers;
  GuestAddress effects;
  uint8_t cues[32];
  int16_t effect_layer;
  uint8_t effect_colour[4];
  uint16_t reserved1054;
  GuestAddress next;
  GuestAddress previous;
  GuestAddress load_stream;
  uint32_t reserved1068;
};
static_assert(sizeof(MdlModel) == 1072 && offsetof(MdlModel, scale) == 128 && offsetof(MdlModel, parent) == 144 &&
              offsetof(MdlModel, colour) == 208 && offsetof(MdlModel, type) == 212 && offsetof(MdlModel, flags) == 216 &&
              offsetof(MdlModel, clump) == 220 && offsetof(MdlModel, buckets) == 224 &&
              offsetof(MdlModel, test_word) == 232 && offsetof(MdlModel, slots) == 236 &&
              offsetof(MdlModel, mat_anim_table) == 860 && offsetof(MdlModel, uv_slot) == 868 &&
              offsetof(MdlModel, shadow) == 896 && offsetof(MdlModel, attach) == 948 &&
              offsetof(MdlModel, helpers) == 1008 && offsetof(MdlModel, cues) == 1016 &&
              offsetof(MdlModel, effect_layer) == 1048 && offsetof(MdlModel, effect_colour) == 1050 &&
              offsetof(MdlModel, next) == 1056 && offsetof(MdlModel, previous) == 1060 &&
              offsetof(MdlModel, load_stream) == 1064);

// The model record at a guest address.
inline MdlModel* mdl_at(GuestAddress model) { return qz_guest_ptr<MdlModel>(model); }

GuestAddress mdlInit(uint16_t type, int16_t id);
GuestAddress mdlSearch(uint16_t type, int16_t id, uint16_t mask);
// The newest model of a type (the list word), 0 for none or a type past the table.
GuestAddress mdl_list_head(uint16_t type);
// Takes a record out of its type's list (the destruction's unlink).
void mdl_list_unlink(GuestAddress model);
void mdlAnimSlotInit(MdlAnimSlotState* slot);
void mdlCueOwnerInit(uint8_t* cues);
SgMatrix* mdlInitIdentityMatrix(SgMatrix* matrix);
SgMatrix* mdlTransform(void* matrix, const SgMatrix* other, int32_t combine);
GuestAddress mdlGetClump(GuestAddress model);
void mdlEnableFullShadow(GuestAddress model);
void mdlDisableFullShadow(GuestAddress model);
void mdlSetEffectLayer(GuestAddress model, int16_t layer);
