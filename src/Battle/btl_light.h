// The battle's own hold on the scene lighting: light sets copied from the scene when the stage has
// loaded, the per-frame push of the character light colours, each unit's own directional light,
// the full-screen colour overlay of the 2D pass, and the colours a skill carries in the skill
// presentation table.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct SgMatrix;
struct SgIm2DVertex;

// A light set of the battle work: ambient and directional colours (r, g, b, a) and the directional
// light's orientation as a unit quaternion (x, y, z, w).
struct BtlLightSet {
  float ambient[4];
  float directional[4];
  float rotation[4];
};
static_assert(sizeof(BtlLightSet) == 48);

// Work flag bits: battle lights on, colour packets on.
constexpr uint32_t kBtlFlagLightsOn = 0x2, kBtlFlagColourPackets = 0x2000000;

// Console data: the base scene colour and the base overlay colour (four bytes r, g, b, a each).
constexpr GuestAddress kBtlBaseSceneColour = 0x7CC970, kBtlBaseOverlayColour = 0x7CE4F8;
// Console data read by the unit light: the Semblan light's axis, the reference vector of the aim,
// the Semblan light's ambient and directional colours.
constexpr GuestAddress kBtlSemblanLightAxis = 0x697870, kBtlLightReference = 0x697880,
                       kBtlSemblanAmbient = 0x693850, kBtlSemblanDirectional = 0x693860;

// The word holding the skill presentation table: 28-byte rows indexed by skill id.
constexpr GuestAddress kBtlSkillPresentationWord = 0x7CE400;
struct BtlSkillPresentation {
  uint8_t targetDelay;
  uint8_t pad1;
  uint16_t flags;
  uint32_t stage;
  uint32_t fieldAmbient;
  uint32_t fieldDirectional;
  uint32_t charAmbient;
  uint32_t charDirectional;
  uint32_t overlay;
};
static_assert(sizeof(BtlSkillPresentation) == 28);

// Colour conversion: a packed colour (red in the low byte, alpha in the high) to four floats, each
// byte times 1/255; a float to its byte, the low eight bits of trunc(255 v + 0.5), unclamped.
void btl_unpack_colour(uint32_t packed, float* out);
uint8_t btl_pack_component(float v);
uint32_t btl_pack_colour(const float* colour);

void btlMainInitLightSetsFromScene();
void btlMainUpdateSceneLights();
void func_0029ee20(BtlUnit* unit);
void btlMainDrawColorOverlay();
float* btlMainGetFieldLightSet();
float* btlMainGetCharLightSet();
float* btlMainGetCharLightSetBackup();
float* btlMainGetFieldTint();
void btlMainGetCommandFieldColors(uint16_t skill, uint32_t* ambient, uint32_t* directional);
void btlMainGetCommandCharColors(uint16_t skill, uint32_t* ambient, uint32_t* directional);
uint32_t FUN_0029ec00(uint16_t skill);
uint32_t FUN_0029ec50(uint16_t skill);

// The scene, camera and drawing services the lights call, in one table so that tests can stand in
// for them. Defaults: the scene manager's getters, the unit sphere centre, the main camera, the
// console render states and the engine device's render-state and 2D primitive words.
struct BtlLightCalls {
  float* (*fld_amb)();
  float* (*fld_dir)();
  SgMatrix* (*fld_mat)();
  float* (*char_amb)();
  float* (*char_dir)();
  const SgMatrix* (*char_mat)();
  float* (*res_amb)(uint32_t resId);
  float* (*res_dir)(uint32_t resId);
  SgMatrix* (*res_mat)(uint32_t resId);
  void (*sphere_center)(GuestAddress unit, float* out);
  void (*near_clip)(float distance);  // on the main camera
  int (*gs_state)(int32_t state, uint32_t value);
  void (*render_state)(uint32_t state, uint32_t value);
  void (*primitive)(int32_t type, SgIm2DVertex* vertices, int32_t count);
  void (*field_scale)(const float* scale);  // the scene's field colour scale
};
BtlLightCalls btlLightDefaultCalls();
void btlLightUseCalls(const BtlLightCalls* calls);  // null restores the defaults
const BtlLightCalls& btlLightCalls();
