// The scene light slots, the curve helpers and the 2D drawing helpers of the event runtime.
#include "Event/evt_light.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "Event/evt_service.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/accessors.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/ee_int.h"
#include "sg/sg.h"
#include "sg/sg_math.h"
#include "sg/sg_mesh.h"
#include "sg/sg_texture.h"

// Lights the scene's resources from a table of slots, blends the light keys of a node, and
// supplies curve, random choice and 2D drawing helpers. sceneLightSlotSet only fills the table;
// evtApplySceneLightSlots then walks the resources and writes a slot's light or the snapshot's
// into each. Live editing is separate: FUN_0038ab00 saves the present lights, FUN_0038b550 writes
// new ones as often as wanted, and FUN_0038b140 restores the saved ones and frees the list. Both
// ways write records through the same small light view.
SceneLightSlot gSceneLightSlots[kSceneLightSlots];
// Rewritten by each evtPickWeightedIndex call, for as many entries as that call uses; later
// entries keep older values.
EvtPickEntry gEvtPickTable[kEvtPickEntries];

// Unit axes: angle 1 turns about x and angle 0 about y, as the field's default light is built
// (half a turn about y, then down about x); the rotated rectangle turns about the screen's z.
const SgV3d kEvtLightAxis1{1.0f, 0.0f, 0.0f};
const SgV3d kEvtLightAxis2{0.0f, 1.0f, 0.0f};
const SgV3d kEvtScreenAxis{0.0f, 0.0f, 1.0f};

namespace {

constexpr const char* kSource = "mt_evtMisc";
constexpr uint32_t kIdentityFlags = 0x20003;
// The limit is on npc, char and field resources together, see evtApplySceneLightSlots.
constexpr int32_t kSceneLightLimit = 50;

// ---- Light slots ----

// The three light fields of a resource record of type 1, 3 or 12 (a live record or its copy).
struct ResLight {
  // These point into the record itself, so writing through them changes it at once. They are valid
  // only as long as the record is.
  float* ambient;
  float* directional;
  SgMatrix* matrix;
};
// The type is the resID without its low ten bits: 3077 >> 10 is 3. A type without lights gives
// false and leaves out unset, so the result must be tested first.
bool res_light(SceneRes* r, ResLight* out) {
  auto* base = reinterpret_cast<uint8_t*>(r);
  switch (r->resID >> 10) {
    case kResModelChar:
    case kResModelNpc: {
      auto* l = reinterpret_cast<SceneOwnLights*>(
          base + ((r->resID >> 10) == kResModelChar ? kSceneOwnLightsChar : kSceneOwnLightsNpc));
      *out = {l->ambient, l->directional, &l->directionalMatrix};
      return true;
    }
    case kResFld: {
      auto* l = reinterpret_cast<SceneLightSet*>(base + kSceneLightSetOffset);
      *out = {l->ambient, l->first, &l->firstMatrix};
      return true;
    }
    default: return false;
  }
}

// The scene's shared NPC light, null parts when the scene has none.
ResLight npc_light() {
  // The cast is needed because the shared matrix is written in place, by write_light and
  // copy_light.
  return {Q_Scene_GetNpcAmbLightColor(), Q_Scene_GetNpcDirLightColor(),
          const_cast<SgMatrix*>(Q_Scene_GetNpcDirLightMat())};
}

// Writes a new light from three colour components and sets the fourth to 0, so the sources need
// only three floats. Null parts are skipped, which the shared NPC light depends on.
void write_light(const ResLight& to, const float* ambient, const float* directional, const SgMatrix& matrix) {
  if (to.ambient) {
    std::memcpy(to.ambient, ambient, 3 * sizeof(float));
    to.ambient[3] = 0.0f;
  }
  if (to.directional) {
    std::memcpy(to.directional, directional, 3 * sizeof(float));
    to.directional[3] = 0.0f;
  }
  if (to.matrix) *to.matrix = matrix;
}

// Puts a saved light back exactly, fourth component included, unlike write_light. The sources must
// hold four floats each and a whole matrix.
void copy_light(const ResLight& to, const float* ambient, const float* directional, const void* matrix) {
  if (to.ambient) std::memcpy(to.ambient, ambient, 4 * sizeof(float));
  if (to.directional) std::memcpy(to.directional, directional, 4 * sizeof(float));
  if (to.matrix) std::memcpy(to.matrix, matrix, sizeof(SgMatrix));
}

// With several slots of the same mode, the lowest index wins.
int first_slot_of_mode(int32_t mode) {
  for (int i = 0; i < kSceneLightSlots; ++i)
    if (gSceneLightSlots[i].mode == mode) return i;
  return -1;
}

// Finds the saved copy by resID. Entries whose copy could not be allocated are skipped, and null
// means there is nothing to restore from.
SceneRes* snapshot_of(const EvtWork* work, uint16_t resId) {
  if (!work->snapshot) return nullptr;
  const GuestAddress* copies = qz_guest_ptr<GuestAddress>(work->snapshot);
  for (int32_t i = 0; i < work->snapshotCount; ++i) {
    SceneRes* copy = scene_res_at(copies[i]);
    if (copy && copy->resID == resId) return copy;
  }
  return nullptr;
}

// The same 0.7 and 0.2 that sceneLightSlotsReset gives a slot; change them together if the
// defaults are to agree.
void reset_light_block(EvtLightBlock* block) {
  *block = {};
  block->directional[0] = block->directional[1] = block->directional[2] = 0.7f;
  block->ambient[0] = block->ambient[1] = block->ambient[2] = 0.2f;
}

// ---- 2D drawing ----

// The reciprocal z of the main camera's near plane; false without a camera (nothing is drawn).
bool recip_near(float* out) {
  auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  // The output is not written on this path, so callers must return at once.
  if (!camera) return false;
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  *out = qzpc_ee_div(1.0f, near_clip);
  return true;
}

void fill(SgIm2DVertex& v, float x, float y, float z, float recip, const uint8_t* colour, float u = 0.0f,
          float tv = 0.0f) {
  // Clears the vertex first, so fields not set below hold zero and not what was there before. The
  // colour is read as four bytes: red, green, blue, alpha.
  v = {};
  v.x = x;
  v.y = y;
  v.z = z;
  v.u = u;
  v.v = tv;
  v.recipZ = recip;
  v.r = colour[0];
  v.g = colour[1];
  v.b = colour[2];
  v.a = colour[3];
}

// Goes through an integer and back, which puts line ends and plain rectangle edges on whole
// coordinates.
float whole(float v) { return static_cast<float>(qzpc_ee_ftoi(v)); }

// No texture gives raster 0, the same value evtDrawRect2D passes for a plain coloured shape.
GuestAddress texture_raster(GuestAddress texture) { return texture ? qz_guest_ptr<SgTexture>(texture)->raster : 0; }

// The engine render states before a draw: raster, Gouraud shading, vertex alpha, then depth test
// and write when asked, and the blend functions unless kept (0).
void engine_states(GuestAddress raster, bool depth, uint32_t src, uint32_t dst) {
  kwln::set_render_state(1, raster);
  kwln::set_render_state(7, 2);
  kwln::set_render_state(12, 1);
  // Without depth these two states are not switched off; they stay as the previous draw left them.
  if (depth) {
    kwln::set_render_state(6, 1);
    kwln::set_render_state(8, 1);
  }
  // A source of 0 keeps both blend functions, and dst is then ignored.
  if (src) {
    kwln::set_render_state(10, src);
    kwln::set_render_state(11, dst);
  }
}
constexpr uint32_t kBlendSrcColour = 3, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;

void console_states(uint32_t alpha, uint32_t test) {
  SgpGsRenderStateSet(2, alpha);
  SgpGsRenderStateSet(3, test);
}

// Two triangles of the four corners (top-left, top-right, bottom-left, bottom-right) as a list.
constexpr int kRectOrder[6] = {0, 1, 2, 2, 1, 3};
// Covers the same area as kRectOrder, but its second triangle runs 1, 2, 3 and so winds the other
// way from the first.
constexpr int kQuadOrder[6] = {0, 1, 2, 1, 2, 3};
// Copies the corners out to six vertices, as a triangle list shares none. The block address
// belongs to the caller, and each drawing function keeps its own in a static. Without a vertex
// block nothing is drawn, though the states have already been set.
void draw_triangles(GuestAddress* block, const SgIm2DVertex (&corners)[4], const int (&order)[6] = kRectOrder) {
  SgIm2DVertex* v = kwln::im2d_vertex_block(block, 6);
  if (!v) return;
  for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
  kwln::im2d_render_primitive(kSgPrimTriList, v, 6);
}

}  // namespace

// ---- Light slots ----

void sceneLightSlotsReset() {
  for (SceneLightSlot& s : gSceneLightSlots) {
    s = {};
    s.directional[0] = s.directional[1] = s.directional[2] = 0.7f;
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.2f;
    s.word14 = 7.0f;
  }
}

// Stores a light in a slot; nothing in the scene changes until the slots are applied. An index out
// of range is ignored. The light values are copied, so the caller's arrays need not outlive the
// call.
void sceneLightSlotSet(int32_t slot, int32_t mode, GuestAddress target, const float* directional,
                       const float* direction, const float* ambient) {
  if (slot < 0 || slot >= kSceneLightSlots) return;
  SceneLightSlot& s = gSceneLightSlots[slot];
  s.mode = mode;
  // The target is kept only in target mode, so an address passed with another mode is not left in
  // the slot.
  s.target = mode == kLightSlotTarget ? target : 0;
  std::memcpy(s.directional, directional, sizeof s.directional);
  s.word5 = 0;
  std::memcpy(s.direction, direction, sizeof s.direction);
  std::memcpy(s.ambient, ambient, sizeof s.ambient);
  s.ambientAlpha = 1.0f;
}

// Applies the slots to all NPC, char and field resources, or to none. The count is taken before
// the first write: 30, 19 and 1 make 50 and are lit, while one more leaves every light as it was.
void evtApplySceneLightSlots(EvtWork* work) {
  static constexpr uint32_t kOrder[3] = {kResModelNpc, kResModelChar, kResFld};
  int32_t total = 0;
  for (uint32_t type : kOrder) total += MT_Scene_GetTotalResInList(type);
  if (total > kSceneLightLimit) return;
  for (uint32_t type : kOrder)
    for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next))
      evtApplyLightSlotToResource(work, r, snapshot_of(work, r->resID));
}

// Picks one light for the resource, in this order: a slot aimed at it, the slot for models (not
// for a field), the slot for all, and last its saved copy. With neither a slot nor a copy its
// light stays as it is.
void evtApplyLightSlotToResource(EvtWork* work, SceneRes* resource, SceneRes* snapshot) {
  ResLight light;
  if (!res_light(resource, &light)) return;
  const int type = resource->resID >> 10;
  const bool npc = type == kResModelNpc;
  // Cleared first, so an NPC whose target slot has gone falls back to the shared light. It is set
  // again below when a target slot is found.
  if (npc) SceneDraw_SetCustomLight(resource->resID, 0);
  int slot = -1;
  for (int i = 0; i < kSceneLightSlots && slot < 0; ++i)
    if (gSceneLightSlots[i].mode == kLightSlotTarget && gSceneLightSlots[i].target == evt_addr(resource)) slot = i;
  if (slot >= 0) {
    if (npc) SceneDraw_SetCustomLight(resource->resID, 1);
  } else {
    // A field skips the models slot and can only take the slot for all.
    if (type != kResFld) slot = first_slot_of_mode(kLightSlotModels);
    if (slot < 0) slot = first_slot_of_mode(kLightSlotAll);
  }
  if (slot >= 0) {
    const SceneLightSlot& s = gSceneLightSlots[slot];
    SgMatrix m;
    // direction holds two angles, not a vector: the first turns about y, the second about x.
    FUN_0038b600(&m, s.direction[0], s.direction[1]);
    write_light(light, s.ambient, s.directional, m);
    // Only the slots that cover many resources may change the shared NPC light. A target slot must
    // not, or every NPC using the shared light would change with the one it is aimed at.
    if (npc && (s.mode == kLightSlotAll || s.mode == kLightSlotModels)) write_light(npc_light(), s.ambient, s.directional, m);
    return;
  }
  if (!snapshot) return;
  ResLight saved;
  if (res_light(snapshot, &saved)) copy_light(light, saved.ambient, saved.directional, saved.matrix);
  // The shared light is not part of any resource record, so it comes back from the work's own
  // saved values and not from the snapshot.
  if (npc) copy_light(npc_light(), work->npcLight.ambient, work->npcLight.directional, work->npcLight.matrix);
}

// Works out the light block and two floats for a frame from the keys around it. There are three
// outcomes: the defaults, the previous key's values held, or a blend of both keys.
void FUN_0038c540(EvtWork* work, EvtNode* node, int32_t frame, EvtLightBlock* block, float* a, float* b) {
  EvtChild *prev = nullptr, *next = nullptr;
  evtNodeFindChildrenAround(node, frame, &prev, &next);
  const int32_t from = prev ? prev->frame : work->startFrame;
  // A missing neighbour is stood in for by the event's start or end frame. Between keys at 10 and
  // 30, frame 15 gives t = 5 / 20 = 0.25; equal frames give 0, which avoids dividing by zero.
  const int32_t to = next ? next->frame : work->endFrame;
  // The differences wrap as the console's 32-bit subtraction does (the frames come from the file).
  const float t = from == to ? 0.0f
                             : qzpc_ee_div(static_cast<float>(qzpc_ee_sub32(frame, from)),
                                           static_cast<float>(qzpc_ee_sub32(to, from)));
  const bool prevBlock = prev && prev->extraBlock, nextBlock = next && next->extraBlock;
  float prevA = 0.0f, prevB = 0.0f, nextA = 0.0f, nextB = 0.0f;
  if (prev) std::memcpy(&prevA, prev->body + 8, 4), std::memcpy(&prevB, prev->body + 12, 4);
  if (next) std::memcpy(&nextA, next->body + 8, 4), std::memcpy(&nextB, next->body + 12, 4);
  // Before the first key, or when neither key has a block, the defaults are used and the two
  // floats in the key bodies are ignored.
  if (!prev || (!prevBlock && !nextBlock)) {
    reset_light_block(block);
    *a = 7.0f;
    *b = 0.0f;
    return;
  }
  // The previous key's index chooses the kind of blend and is passed on to the lerp calls below.
  // Here 0 means no blend: the previous values hold until the next key is reached, as they do
  // after the last key.
  if (!next || prev->index == 0) {
    // A previous key without a block of its own gives the reset block (nothing to copy from).
    if (prevBlock)
      *block = *qz_guest_ptr<EvtLightBlock>(prev->extraBlock);
    else
      reset_light_block(block);
    *a = prevA;
    *b = prevB;
    return;
  }
  // At least one of the two blocks exists here, because the case with neither has returned above.
  // The other may be passed as null.
  evt_calls().lerp_block(prev->index, t, prevBlock ? qz_g2h(prev->extraBlock) : nullptr,
                         nextBlock ? qz_g2h(next->extraBlock) : nullptr, block);
  *a = evt_calls().lerp_float(prev->index, t, prevA, nextA);
  *b = evt_calls().lerp_float(prev->index, t, prevB, nextB);
}
QZ_NATIVE(0x38C540, FUN_0038c540, "vppippp");

// ---- Curves ----

void evtBezierPathToCurve(const EvtPathBlock* path, uint8_t* curve, int32_t reverse) {
  // Another path type leaves the curve untouched, so the caller must not take it as filled.
  if (path->type != 0) return;
  // Mended: a segment count beyond the block's 25 points is cut to what the block holds.
  const int32_t n = path->segments > 8 ? 8 : path->segments;
  curve[0] = static_cast<uint8_t>(n);
  auto* points = reinterpret_cast<float(*)[3]>(curve + 4);
  // Neighbouring segments share a point, so n segments need 3n + 1 points: 2 segments use points 0
  // to 6, and reversed, point 6 is written first. At the limit of 8 segments the curve takes 4 +
  // 25 * 12 = 304 bytes, which its buffer must hold.
  const int32_t last = 3 * n;
  for (int32_t i = 0; i <= last; ++i) std::memcpy(points[i], path->points[reverse == 1 ? last - i : i], 12);
}

// Lays the weights end to end as ranges and returns the index whose range holds a random number.
// Weights 30, 0, 70 give 0 to 29, no range, and 30 to 99, so a draw of 45 returns 2. The weights
// are meant as shares of 100, as the draw does not scale with their sum.
int32_t evtPickWeightedIndex(int32_t count, const int32_t* weights) {
  if (count > kEvtPickEntries) {
    Q_Assert(kSource, 1205);
    count = kEvtPickEntries;  // Mended: the table has ten entries; more are not written past it.
  }
  for (int32_t i = 0; i < count; ++i) gEvtPickTable[i] = {};
  if (count <= 0) {
    // One number is drawn on this path too, so an empty list uses up the random sequence like any
    // other call.
    evt_calls().random_below(100);
    return 0;
  }
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t w = weights[i];
    if (w != 0) {
      gEvtPickTable[i] = {sum, sum + w - 1, w};
      sum += w;
    } else {
      // A range of -1 to -1 cannot hold a draw of 0 or more, so an entry of weight 0 is not hit.
      gEvtPickTable[i] = {-1, -1, -1};
    }
  }
  const int32_t r = evt_calls().random_below(100);
  func_005225a8("random value=%d\n", r);
  for (int32_t i = 0; i < count; ++i)
    if (gEvtPickTable[i].low <= r && r <= gEvtPickTable[i].high) return i;
  // Reached when the weights do not cover the draw: 20 and 30 cover 0 to 49, so 80 hits neither
  // and the heavier index 1 is returned. On a tie the lower index wins, and with no positive
  // weight the result is 0.
  int32_t best = 0, bestWeight = 0;
  for (int32_t i = 0; i < count; ++i)
    if (weights[i] > bestWeight) best = i, bestWeight = weights[i];
  return best;
}

// ---- 2D drawing ----

void evtDrawRect2D(float depth, const float* position, const float* size, const uint8_t* colour) {
  static GuestAddress block = 0;
  float recip;
  if (!recip_near(&recip)) return;
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  const float x0 = whole(position[0]), y0 = whole(position[1]);
  // The far edge is made whole after adding the size, not before. A rectangle that starts where
  // another ends therefore gets the same edge, with no gap between them.
  const float x1 = whole(qzpc_ee_add(position[0], size[0])), y1 = whole(qzpc_ee_add(position[1], size[1]));
  SgIm2DVertex c[4];
  fill(c[0], x0, y0, z, recip, colour);
  fill(c[1], x1, y0, z, recip, colour);
  fill(c[2], x0, y1, z, recip, colour);
  fill(c[3], x1, y1, z, recip, colour);
  engine_states(0, true, kBlendSrcAlpha, kBlendInvSrcAlpha);
  console_states(0x44, 0x717FB);
  draw_triangles(&block, c);
}

// Draws four free corners, which are not moved to whole coordinates. Corners 1 and 2 must lie
// opposite each other, because both triangles share the edge between them.
void evtDrawTexturedQuad2D(const float (*corners)[2], const float (*uv)[2], GuestAddress texture,
                           const uint8_t* colour, float depth) {
  static GuestAddress block = 0;
  float recip;
  if (!recip_near(&recip)) return;
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  SgIm2DVertex c[4];
  for (int i = 0; i < 4; ++i) fill(c[i], corners[i][0], corners[i][1], z, recip, colour, uv[i][0], uv[i][1]);
  engine_states(texture_raster(texture), true, kBlendSrcAlpha, kBlendInvSrcAlpha);
  console_states(0x44, 0x717FB);
  draw_triangles(&block, c, kQuadOrder);
}

// Draws a textured rectangle turned about its centre. Position is the top left corner before
// turning, and the blend functions stay as the previous draw set them.
void evtDrawTexturedRect2D(const float* position, const float* size, const float* uvTopLeft,
                           const float* uvBottomRight, GuestAddress texture, const uint8_t* colour, float depth,
                           float angle, int32_t blend) {
  static GuestAddress block = 0;
  float recip;
  if (!recip_near(&recip)) return;
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  const float hw = size[0] * 0.5f, hh = size[1] * 0.5f;
  const float cx = qzpc_ee_add(position[0], hw), cy = qzpc_ee_add(position[1], hh);
  SgMatrix m{};
  m.right = SgV3d{1.0f, 0.0f, 0.0f};
  m.up = SgV3d{0.0f, 1.0f, 0.0f};
  m.at = SgV3d{0.0f, 0.0f, 1.0f};
  m.flags = kIdentityFlags;
  qzsg_SgMatrixRotate(&m, &kEvtScreenAxis, angle, CombineReplace);
  // Corners are taken relative to the centre, so turning leaves the centre in place. At (100, 50)
  // with size 40 by 20 the centre is (120, 60) and the first corner is (-20, -10), which angle 0
  // puts back at (100, 50).
  const float rel[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  const float uv[4][2] = {{uvTopLeft[0], uvTopLeft[1]},
                          {uvBottomRight[0], uvTopLeft[1]},
                          {uvTopLeft[0], uvBottomRight[1]},
                          {uvBottomRight[0], uvBottomRight[1]}};
  SgIm2DVertex c[4];
  for (int i = 0; i < 4; ++i) {
    // The corner as a row vector through the rotation (no translation), back at the centre.
    const float x = qzpc_ee_add(rel[i][0] * m.right.x, rel[i][1] * m.up.x);
    const float y = qzpc_ee_add(rel[i][0] * m.right.y, rel[i][1] * m.up.y);
    fill(c[i], qzpc_ee_add(cx, x), qzpc_ee_add(cy, y), z, recip, colour, uv[i][0], uv[i][1]);
  }
  engine_states(texture_raster(texture), true, 0, 0);
  // Any other blend value keeps the alpha and test settings already in force.
  if (blend == 0)
    console_states(0x44, 0x717FB);
  else if (blend == 1)
    console_states(0x48, 0x71801);
  draw_triangles(&block, c);
}

void evtDrawLine2D(float depth, const float* start, const float* end, const uint8_t* colour) {
  static GuestAddress block = 0;
  float recip;
  if (!recip_near(&recip)) return;
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  // Asked for before the states are set, so a failure here returns without changing any of them.
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 2);
  if (!v) return;
  fill(v[0], whole(start[0]), whole(start[1]), z, recip, colour);
  fill(v[1], whole(end[0]), whole(end[1]), z, recip, colour);
  engine_states(0, false, kBlendSrcColour, kBlendInvSrcAlpha);
  console_states(0x44, 0x717FB);
  kwln::im2d_render_primitive(kSgPrimLineList, v, 2);
}

// Each level is 10 less deep than the one before: level 0 gives 100, level 3 gives 70.
float evtMenuLayerDepth(int32_t level) { return qzpc_ee_sub(100.0f, 10.0f * static_cast<float>(level)); }

uint32_t evt_menu_text_colour(int32_t index) {
  // Indices 2 and 3 give 0, with no alpha either, while an index not listed gives an opaque grey.
  switch (index) {
    case 0: return 0xFFE6E6E6u;
    case 1:
    case 4:
    case 5: return 0xFFFF8080u;
    case 2:
    case 3: return 0;
    case 6: return 0xFF64F0F0u;
    case 14: return 0xFFC8C880u;
    default: return 0xFF808080u;
  }
}

void evtMenuDrawText(int32_t x, int32_t y, float depth, int32_t colour, const char* format, ...) {
  // Holds 255 characters and the terminator.
  char text[256];
  va_list ap;
  va_start(ap, format);
  // Formatted with the buffer's bound: a longer text is cut rather than written past it.
  qzpc_ee_vsnprintf(text, sizeof text, format, 0, ap);
  va_end(ap);
  // The finished text is passed as an argument to "%s", so a percent sign in it is printed and not
  // read as a format again.
  H_Dbprt_FmtZOff3D(static_cast<float>(x), static_cast<float>(y), depth, evt_menu_text_colour(colour), "%s", text);
}

// Adds first and then limits: 9 + 5 in the range 0 to 10 gives 10. The upper limit is applied
// last, so it wins if low is greater than high.
int32_t evtClampAdd(int32_t a, int32_t b, int32_t low, int32_t high) {
  int32_t v = a + b;
  if (v < low) v = low;
  if (v > high) v = high;
  return v;
}

// ---- The light matrix and live light editing ----

void FUN_0038b600(SgMatrix* m, float angle0, float angle1) {
  // Builds the light's rotation from an identity matrix, with the turn about x by angle1 first and
  // the one about y by angle0 second. The order matters: exchanging the two calls generally gives
  // another direction when both angles are in use.
  std::memset(m, 0, sizeof *m);
  m->right = SgV3d{1.0f, 0.0f, 0.0f};
  m->up = SgV3d{0.0f, 1.0f, 0.0f};
  m->at = SgV3d{0.0f, 0.0f, 1.0f};
  m->flags = kIdentityFlags;
  qzsg_SgMatrixRotate(m, &kEvtLightAxis1, angle1, CombinePreConcat);
  qzsg_SgMatrixRotate(m, &kEvtLightAxis2, angle0, CombinePreConcat);
}
QZ_NATIVE(0x38B600, FUN_0038b600, "vpxx");

// The number of resources chosen by the last FUN_0038ab00 call. It is set before the allocations
// and is not cleared when the list is freed, so it does not show that a list exists.
int32_t gEvtLightEditCount = 0;

namespace {
constexpr const char* kEditSource = "mt_evtMenuSub";
constexpr int kEditNoLine = 0;  // the unit's assertion lines are not known to this build
constexpr int32_t kLightEditAll = 1, kLightEditModels = 2, kLightEditOne = 3;
EvtLightEditEntry* entries_of(const EvtLightEditList* list) {
  return list->entries ? qz_guest_ptr<EvtLightEditEntry>(list->entries) : nullptr;
}
// The size is worked out again from the count, which must be the one the array was allocated with.
void release_entries(GuestAddress entries, int32_t count) {
  if (entries)
    evtFreePooled(qz_g2h(entries), kEvtPoolEditor, count * static_cast<int32_t>(sizeof(EvtLightEditEntry)));
}
}  // namespace

// Saves one resource's present light at the given index. For a type without lights only the resId
// is filled in and the rest stays zero. The array must have room for the index.
void FUN_0038a920(EvtLightEditEntry* entries, SceneRes* resource, int32_t index) {
  EvtLightEditEntry& e = entries[index];
  e = {};
  e.resId = resource->resID;
  ResLight light;
  if (!res_light(resource, &light)) return;
  std::memcpy(e.ambient, light.ambient, sizeof e.ambient);
  std::memcpy(e.directional, light.directional, sizeof e.directional);
  std::memcpy(e.matrix, light.matrix, sizeof e.matrix);
}
QZ_NATIVE(0x38A920, FUN_0038a920, "vppi");

// Chooses the resources for an edit and saves their lights before anything is changed. Returns
// null when there is nothing to edit or memory is short. The caller owns the list and hands it to
// FUN_0038b140, which restores the lights and frees it.
EvtLightEditList* FUN_0038ab00(int32_t kind, uint32_t resId) {
  std::vector<SceneRes*> chosen;
  auto take_list = [&](uint32_t type) {
    for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next)) chosen.push_back(r);
  };
  switch (kind) {
    case kLightEditAll: take_list(kResModelNpc), take_list(kResModelChar), take_list(kResFld); break;
    case kLightEditModels: take_list(kResModelNpc), take_list(kResModelChar); break;
    case kLightEditOne:
      if (SceneRes* r = MT_Scene_GetRes(resId)) chosen.push_back(r);
      break;
    default:
      // Kind 0 leaves the count as it was; any other unknown kind clears it.
      if (kind != 0) gEvtLightEditCount = 0;
      return nullptr;
  }
  const auto count = static_cast<int32_t>(chosen.size());
  gEvtLightEditCount = count;
  if (count == 0) return nullptr;  // Mend: nothing to edit gives no list (kind 3: a missing resource)
  auto* entries = static_cast<EvtLightEditEntry*>(
      evtAllocPooled(static_cast<uint32_t>(count) * sizeof(EvtLightEditEntry), kEvtPoolEditor));
  auto* list = static_cast<EvtLightEditList*>(evtAllocPooled(sizeof(EvtLightEditList), kEvtPoolEditor));
  // One of the two allocations may have succeeded, so each is checked and freed by itself.
  if (!entries || !list) {
    Q_Assert(kEditSource, kEditNoLine);
    if (entries) release_entries(qz_h2g(entries), count);
    if (list) evtFreePooled(list, kEvtPoolEditor, sizeof(EvtLightEditList));
    return nullptr;
  }
  for (int32_t i = 0; i < count; ++i) FUN_0038a920(entries, chosen[static_cast<size_t>(i)], i);
  list->count = count;
  list->kind = kind;
  list->entries = qz_h2g(entries);
  // Saved apart from the entries, because the shared NPC light belongs to no single resource.
  const ResLight shared = npc_light();
  if (shared.ambient) std::memcpy(list->ambient, shared.ambient, sizeof list->ambient);
  if (shared.directional) std::memcpy(list->directional, shared.directional, sizeof list->directional);
  if (shared.matrix) std::memcpy(list->matrix, shared.matrix, sizeof list->matrix);
  return list;
}
QZ_NATIVE(0x38AB00, FUN_0038ab00, "pii");

// Writes the edited light to one resource. The record is looked up again by its id, so one that
// has left the scene since the list was made is skipped.
void FUN_0038b2c0(EvtLightEditEntry* entry, const float* ambient, const float* directional, float angle0,
                  float angle1, int32_t kind) {
  SceneRes* r = MT_Scene_GetRes(entry->resId);
  ResLight light;
  if (!r || !res_light(r, &light)) return;
  SgMatrix m;
  FUN_0038b600(&m, angle0, angle1);
  write_light(light, ambient, directional, m);
  if ((r->resID >> 10) != kResModelNpc) return;
  // Editing many resources turns the NPC's custom light off and changes the shared light along
  // with it. Editing a single one turns the custom light on and leaves the shared light alone, so
  // the other NPCs do not change.
  if (kind == kLightEditAll || kind == kLightEditModels) {
    SceneDraw_SetCustomLight(r->resID, 0);
    write_light(npc_light(), ambient, directional, m);
  } else if (kind == kLightEditOne) {
    SceneDraw_SetCustomLight(r->resID, 1);
  }
}
QZ_NATIVE(0x38B2C0, FUN_0038b2c0, "vpppxxi");

// Can be called again with each new value, since it does not touch the saved lights in the list.
void FUN_0038b550(EvtLightEditList* list, const float* ambient, const float* directional, float angle0, float angle1) {
  if (!list) return;
  EvtLightEditEntry* e = entries_of(list);
  for (int32_t i = 0; e && i < list->count; ++i) FUN_0038b2c0(&e[i], ambient, directional, angle0, angle1, list->kind);
}
QZ_NATIVE(0x38B550, FUN_0038b550, "vpppxx");

// Restores one saved light with all four colour components. A resource that no longer exists is
// skipped.
void FUN_0038af70(const EvtLightEditEntry* entry) {
  SceneRes* r = MT_Scene_GetRes(entry->resId);
  ResLight light;
  if (r && res_light(r, &light)) copy_light(light, entry->ambient, entry->directional, entry->matrix);
}
QZ_NATIVE(0x38AF70, FUN_0038af70, "vp");

// Ends an edit: restores each resource and the shared NPC light, then frees the list. The pointer
// must not be used after this call; null is accepted and does nothing.
void FUN_0038b140(EvtLightEditList* list) {
  if (!list) return;
  EvtLightEditEntry* e = entries_of(list);
  for (int32_t i = 0; e && i < list->count; ++i) FUN_0038af70(&e[i]);
  copy_light(npc_light(), list->ambient, list->directional, list->matrix);
  // The entries go before the list, because their address and count are stored in it.
  release_entries(list->entries, list->count);
  evtFreePooled(list, kEvtPoolEditor, sizeof(EvtLightEditList));
}
QZ_NATIVE(0x38B140, FUN_0038b140, "vp");
