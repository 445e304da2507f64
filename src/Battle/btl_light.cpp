// Battle lights, the colour overlay and the skill colours.
#include "Battle/btl_light.h"

#include <cstring>

#include "Battle/btl_effect_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

void near_clip_main(float distance) {
  // Departure: no camera yet means nothing to set (the console would write through a null camera).
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraSetNearClipPlane(camera, distance);
}

// The light code below reaches the scene and drawing services through this table, so swapping it
// redirects them all at once.
BtlLightCalls sCalls = btlLightDefaultCalls();

}  // namespace

const BtlLightCalls& btlLightCalls() { return sCalls; }

namespace {

// Console render states of the overlay: additive blend by source alpha; a test that never passes
// but still writes colour, so the quad writes no depth.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsBlendAddBySrcAlpha = 0x48, kGsTestColourOnly = 0x71801;
// Engine render states.
constexpr uint32_t kRsRaster = 1, kRsDepthTest = 6, kRsShade = 7, kRsDepthWrite = 8, kRsVertexAlpha = 12,
                   kRsFog = 14, kShadeGouraud = 2;

// The battle work keeps its light sets as raw bytes. This views them in place without a copy, so a
// write through the result changes the work itself.
BtlLightSet* set_at(uint8_t* bytes) { return reinterpret_cast<BtlLightSet*>(bytes); }

// A null on either side makes this a no-op: a getter that gives no pointer leaves the target's old
// value standing.
void copy4(float* dst, const float* src) {
  if (dst && src) std::memcpy(dst, src, 16);
}

// Each part is taken on its own, so a missing colour or matrix keeps what the set already held.
// The matrix is reduced to a quaternion because the set stores orientation as four floats.
void take_set(BtlLightSet* set, const float* amb, const float* dir, const SgMatrix* mat) {
  copy4(set->ambient, amb);
  copy4(set->directional, dir);
  if (mat) {
    SgtQuat q{};
    qzsg_SgtQuatConvertFromMatrix(&q, mat);
    std::memcpy(set->rotation, &q, 16);
  }
}

// The skill's row, or null when the table is not loaded.
// Departure: a table word of 0 reads every colour as unset instead of reading low guest memory.
const BtlSkillPresentation* row_of(uint16_t skill) {
  // The word is read again on each call, so a table loaded or replaced later is picked up without
  // any setup here.
  const GuestAddress table = qz_guest_read32(kBtlSkillPresentationWord);
  if (!table) return nullptr;
  // Rows are 28 bytes, so skill 10 lies 280 bytes into the table. The id is not checked against
  // the table's length; callers must pass one that has a row.
  return qz_guest_ptr<BtlSkillPresentation>(table + uint32_t{skill} * sizeof(BtlSkillPresentation));
}

// A colour counts as set when its top byte, the alpha, is not zero: 0x01000000 is set, 0x00FFFFFF
// is not.
bool is_set(uint32_t word) { return word >= 0x1000000u; }

SgV3d v3_at(GuestAddress a) {
  SgV3d v{};
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}

SgV3d cross(const SgV3d& a, const SgV3d& b) {
  return {qzpc_ee_sub(a.y * b.z, a.z * b.y), qzpc_ee_sub(a.z * b.x, a.x * b.z), qzpc_ee_sub(a.x * b.y, a.y * b.x)};
}

}  // namespace

BtlLightCalls btlLightDefaultCalls() {
  // The entries are matched to the table's fields by position. Several share a signature, so two
  // swapped entries would still compile.
  return {Q_Scene_GetFldAmbLightColor,
          Q_Scene_GetFldDirLightColor,
          Q_Scene_GetFldDirLightMat,
          Q_Scene_GetCharAmbLightColor,
          Q_Scene_GetCharDirLightColor,
          Q_Scene_GetCharDirLightMat,
          Q_Scene_GetResAmbLightColor,
          SceneDraw_GetLightMatrixA,
          Q_Scene_GetResDirLightMat,
          btlUnitGetSphereWorldCenter,
          near_clip_main,
          SgpGsRenderStateSet,
          kwln::set_render_state,
          kwln::im2d_render_primitive,
          Q_Scene_SetFieldColorScale};
}

// The table is copied, so the caller's need not outlive this call, and later edits to it have no
// effect here.
void btlLightUseCalls(const BtlLightCalls* calls) { sCalls = calls ? *calls : btlLightDefaultCalls(); }

void btl_unpack_colour(uint32_t packed, float* out) {
  const float k = qzpc_ee_float(0x3B808081u);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((packed >> (8 * i)) & 0xFFu) * k;
}

// Nothing is clamped: 1.0 gives 255, but 2.0 gives 510, whose low byte is 254.
uint8_t btl_pack_component(float v) {
  return static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_add(255.0f * v, 0.5f)) & 0xFF);
}

uint32_t btl_pack_colour(const float* colour) {
  uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) packed |= uint32_t{btl_pack_component(colour[i])} << (8 * i);
  return packed;
}

void btlMainInitLightSetsFromScene() {
  BtlWork* w = btlWork();
  if (!w) return;
  take_set(set_at(w->fieldLightSet), sCalls.fld_amb(), sCalls.fld_dir(), sCalls.fld_mat());
  btl_unpack_colour(qz_guest_read32(kBtlBaseSceneColour), w->fieldColorScale);
  take_set(set_at(w->charLightSet), sCalls.char_amb(), sCalls.char_dir(), sCalls.char_mat());
  // This must follow the filling of the character set. The copy keeps the stage's own colours,
  // which skills without colours of their own fall back on.
  std::memcpy(w->charLightBackup, w->charLightSet, sizeof(BtlLightSet));
  btl_unpack_colour(qz_guest_read32(kBtlBaseOverlayColour), w->overlayColor);
  sCalls.near_clip(35.0f);
  // The lights flag goes up once the sets are filled; the scene push and the unit lights do
  // nothing without it.
  w->flags |= kBtlFlagLightsOn | kBtlFlagColourPackets;
}

// Copies the opposite way from the init: the work's character colours are written into the scene's
// own storage. The rotation is not pushed.
void btlMainUpdateSceneLights() {
  BtlWork* w = btlWork();
  if (!w || !(w->flags & kBtlFlagLightsOn)) return;
  const BtlLightSet* set = set_at(w->charLightSet);
  copy4(sCalls.char_amb(), set->ambient);
  copy4(sCalls.char_dir(), set->directional);
}

void func_0029ee20(BtlUnit* unit) {
  BtlWork* w = btlWork();
  if (!w || !unit || !(w->flags & kBtlFlagLightsOn) || unit->modelRes == 0) return;
  const uint32_t res = unit->modelRes;
  SgMatrix* mat = sCalls.res_mat(res);
  float* dir = sCalls.res_dir(res);
  if (unit->side == kBtlSideParty || unit->side == kBtlSideEnemy) {
    float m[4] = {};
    sCalls.sphere_center(qz_h2g(unit), m);
    // The light sits at least 5 above the sphere's centre: with the centre at height 10, a light
    // point at 3 is lifted to 15, while one at 20 stays.
    const float raised = qzpc_ee_add(m[1], 5.0f);
    const SgV3d light{unit->lightPoint[0], unit->lightPoint[1] > raised ? unit->lightPoint[1] : raised,
                      unit->lightPoint[2]};
    const SgV3d to{qzpc_ee_sub(m[0], light.x), qzpc_ee_sub(m[1], light.y), qzpc_ee_sub(m[2], light.z)};
    SgV3d at{}, right{};
    qzsg_SgV3dNormalize(&at, &to);
    // The operand order fixes the handedness: a reference of (0,1,0) and an aim of (0,0,1) give
    // right (1,0,0), and the next product gives up (0,1,0). That one needs no normalizing, as its
    // operands are perpendicular unit vectors.
    const SgV3d side = cross(v3_at(kBtlLightReference), at);
    qzsg_SgV3dNormalize(&right, &side);
    const SgV3d up = cross(at, right);
    copy4(dir, unit->lightColor);
    // Departure: a resource without its own light is left alone instead of written through null.
    if (mat) {
      mat->right = right;
      mat->flags = 0;
      mat->up = up;
      mat->at = at;
      mat->pos = light;
    }
  } else if (unit->side == kBtlSideSemblan) {
    if (mat) {
      std::memset(mat, 0, sizeof *mat);
      const SgV3d axis = v3_at(kBtlSemblanLightAxis);
      qzsg_SgMatrixRotate(mat, &axis, -90.0f, CombineReplace);
    }
    // Only this side also has its ambient colour written; party and enemy units get just the
    // directional one.
    copy4(sCalls.res_amb(res), qz_guest_ptr<float>(kBtlSemblanAmbient));
    copy4(dir, qz_guest_ptr<float>(kBtlSemblanDirectional));
  }
}

void btlMainDrawColorOverlay() {
  static GuestAddress sBlock = 0;
  BtlWork* w = btlWork();
  // Written as a negated test so that a NaN alpha also skips the drawing.
  if (!w || !(w->overlayColor[3] > 0.0f)) return;
  sCalls.gs_state(kGsBlend, kGsBlendAddBySrcAlpha);
  sCalls.gs_state(kGsTest, kGsTestColourOnly);
  sCalls.render_state(kRsVertexAlpha, 1);
  sCalls.render_state(kRsFog, 0);
  sCalls.render_state(kRsRaster, 0);
  sCalls.render_state(kRsDepthTest, 0);
  sCalls.render_state(kRsDepthWrite, 0);
  sCalls.render_state(kRsShade, kShadeGouraud);
  float c[4];
  // The vertices take colours as floats from 0 to 255, rounded to whole steps by the packing: 0.5
  // becomes 128.
  for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(btl_pack_component(w->overlayColor[i]));
  SgIm2DVertex* v = kwln::im2d_vertex_block(&sBlock, 4);
  if (!v) return;
  // Strip order: the first three corners make the upper left triangle and the last three the lower
  // right, together covering 640 by 448.
  static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 448.0f}, {640.0f, 0.0f}, {640.0f, 448.0f}};
  std::memset(v, 0, 4 * sizeof(SgIm2DVertex));
  for (int i = 0; i < 4; ++i) {
    v[i].x = kCorners[i][0];
    v[i].y = kCorners[i][1];
    v[i].r = c[0];
    v[i].g = c[1];
    v[i].b = c[2];
    v[i].a = c[3];
  }
  sCalls.primitive(kSgPrimTriStrip, v, 4);
}

// Departure: with no battle running the getters give null rather than a pointer into nothing.
float* btlMainGetFieldLightSet() {
  BtlWork* w = btlWork();
  // The pointer is to the set's first member, so the directional colour follows at index 4 and the
  // rotation at index 8.
  return w ? set_at(w->fieldLightSet)->ambient : nullptr;
}
float* btlMainGetCharLightSet() {
  BtlWork* w = btlWork();
  return w ? set_at(w->charLightSet)->ambient : nullptr;
}
float* btlMainGetCharLightSetBackup() {
  BtlWork* w = btlWork();
  return w ? set_at(w->charLightBackup)->ambient : nullptr;
}
float* btlMainGetFieldTint() {
  BtlWork* w = btlWork();
  return w ? w->fieldColorScale : nullptr;
}

// Each colour falls back separately, so a row may override just one of the two. The character case
// uses the backup, not the live set, so changes made to the live set do not leak into the default.
// With neither a set colour nor a battle the result is 0, and either output may be null.
static void skill_pair(uint16_t skill, bool field, uint32_t* ambient, uint32_t* directional) {
  const BtlSkillPresentation* row = row_of(skill);
  BtlWork* w = btlWork();
  const BtlLightSet* fallback = w ? set_at(field ? w->fieldLightSet : w->charLightBackup) : nullptr;
  const uint32_t a = row ? (field ? row->fieldAmbient : row->charAmbient) : 0;
  const uint32_t d = row ? (field ? row->fieldDirectional : row->charDirectional) : 0;
  if (ambient) *ambient = is_set(a) ? a : (fallback ? btl_pack_colour(fallback->ambient) : 0);
  if (directional) *directional = is_set(d) ? d : (fallback ? btl_pack_colour(fallback->directional) : 0);
}

void btlMainGetCommandFieldColors(uint16_t skill, uint32_t* ambient, uint32_t* directional) {
  skill_pair(skill, true, ambient, directional);
}

void btlMainGetCommandCharColors(uint16_t skill, uint32_t* ambient, uint32_t* directional) {
  skill_pair(skill, false, ambient, directional);
}

uint32_t FUN_0029ec00(uint16_t skill) {
  const BtlSkillPresentation* row = row_of(skill);
  const uint32_t stage = row ? row->stage : 0;
  // The alpha only marks the colour as set and is then forced to full: 0x80102030 becomes
  // 0xFF102030. An unset colour gives opaque white.
  return is_set(stage) ? (stage | 0xFF000000u) : 0xFFFFFFFFu;
}

// The word is returned raw, without the alpha test, so a caller must judge for itself whether it
// is set.
uint32_t FUN_0029ec50(uint16_t skill) {
  const BtlSkillPresentation* row = row_of(skill);
  return row ? row->overlay : 0;
}
