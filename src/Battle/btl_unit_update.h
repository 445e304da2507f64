// Battle units each frame: the update of every unit (motion, animation, fade, status tint, the
// model's transform, colour and translucency, the route obstacle and the status effect), the
// look-at pass of the 3D draw task and the front pass that draws the translucent party and enemy
// models from the farthest to the nearest.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct BtlEffectHandle;
struct SceneRes;
struct SgMatrix;

// The fade step of the visibility fade, the frames of a status tint blend, the alpha from which a
// unit counts as opaque and the alpha-test word of the units' models.
constexpr uint8_t kBtlUnitFadeStep = 28;
constexpr uint16_t kBtlUnitTintFrames = 8;
constexpr uint8_t kBtlUnitOpaqueAlpha = 254;
constexpr uint32_t kBtlUnitAlphaTestWord = 0x737FB;
// The front pass's room for translucent models.
constexpr int kBtlUnitFrontMax = 15;

void btlUnitUpdateAll();
void btlUnitDrawAll();
void btlUnitDrawFrontModels();
// Sort order of the front pass: a and b point to guest addresses of scene resources; negative when
// a's model is nearer the main camera by at least one whole unit.
int32_t btlUnitCompareCameraDistance(const void* a, const void* b);
// c = c x p per byte (red, green, blue, alpha), in place.
void btlUnitMultiplyColor(uint8_t* c, const uint8_t* p);

// What the per-frame update and the passes call of other modules, in one table so that tests can
// stand in for them. Defaults: the real functions (trap bodies where their module is not built).
struct BtlUnitUpdateCalls {
  void (*update_movement)(BtlUnit* unit);
  void (*update_animation)(BtlUnit* unit);
  void (*update_look_at)(BtlUnit* unit);
  void (*set_res_semblan)(uint32_t resId, int32_t on);
  void (*boss_unit_hook)(BtlUnit* unit);
  void (*unit_lighting)(BtlUnit* unit);
  void (*set_res_visible)(uint32_t resId, int32_t on);
  void (*refresh_obstacle)(GuestAddress unit);
  void (*model_update)(void* model);
  int32_t (*slot_from_mask)(uint32_t status);
  int16_t (*handle_get_slot)(BtlEffectHandle* handle);
  void (*handle_set_slot)(BtlEffectHandle* handle, int16_t slot);
  void (*tint_of_mask)(uint32_t status, uint8_t* colour);
  void (*handle_set_alpha)(BtlEffectHandle* handle, uint32_t colour);
  void (*handle_update)(BtlEffectHandle* handle);
  // The front pass.
  SceneRes* (*get_res)(uint32_t resId);
  SceneRes* (*res_list_head)(uint32_t type);
  const SgMatrix* (*camera_ltm)();  // the main camera frame's world matrix, null without one
  void* (*camera_begin)();          // null when the camera update cannot begin
  void (*camera_end)();
  void (*gs_state)(int32_t state, uint32_t value);
  void (*render_state)(uint32_t state, uint32_t value);
  void (*mask_pair)();
  void (*screen_fill)(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t handle_states);
  void (*mask_restore)();
  void (*model_draw)(void* model);
};
BtlUnitUpdateCalls btlUnitUpdateDefaultCalls();
// Null restores the defaults.
void btlUnitUpdateUseCalls(const BtlUnitUpdateCalls* calls);
