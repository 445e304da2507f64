// Screen sprites (kind 23): keyed like the effect sprites, placed in the console's 640 x 448
// screen, turned into the main camera's local space just beyond its near plane.
#include "Graphics/Effect/eff_kind_screen_sprite.h"

#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind_params.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Kernel/accessors.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"

namespace {

constexpr int32_t kQuadLock = 0xFF2;

// Sums, differences and quotients of floats go through the EE float helpers, while products use
// the plain operator.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

EffScreenSpriteRecord* rec(GuestAddress a) { return qz_guest_ptr<EffScreenSpriteRecord>(a); }

GuestAddress new_record() {
  const GuestAddress a = efftree::alloc(sizeof(EffScreenSpriteRecord));
  // Departure: an allocation that fails gives no record (the tree skips the node).
  if (!a) return 0;
  std::memset(qz_g2h(a), 0, sizeof(EffScreenSpriteRecord));
  rec(a)->color = 0xFFFFFFFFu;
  return a;
}

// Null when the block has no atomic or the atomic has no geometry. The update then skips the
// vertex writes but still places the frame and queues the block.
SgpGeometry* geometry_of(const EffGeometryBlock* b) {
  const auto* atomic = b->atomic ? qz_guest_ptr<SgpAtomic>(b->atomic) : nullptr;
  return atomic && atomic->geometry ? qz_guest_ptr<SgpGeometry>(atomic->geometry) : nullptr;
}

}  // namespace

// Null node data still gives a record, but a blank one: its length stays 0, so the update returns
// before it touches the missing quad.
GuestAddress mdlEffectCreateScreenSprite(void* node_data) {
  const GuestAddress a = new_record();
  if (!a || !node_data) return a;
  EffScreenSpriteRecord* r = rec(a);
  // Departure: a screen sprite whose quad cannot be made is not created.
  if (!effSpriteFromNode(&r->picture, &r->nodeWord, &r->params, node_data)) {
    efftree::release(a);
    return 0;
  }
  auto* b = qz_guest_ptr<EffGeometryBlock>(r->picture.geometry);
  // With this bit clear, the update's geometry lock leaves out the polygons; it rewrites only
  // positions and texture coordinates.
  b->drawFlags = int16_t(b->drawFlags & ~4);
  return a;
}
QZ_PATCH(0x69C2CC, mdlEffectCreateScreenSprite, "ip");

int32_t mdlEffectIncrementHelperAge(GuestAddress a) {
  rec(a)->age += 1;
  return 0;
}
QZ_PATCH(0x69C2D4, mdlEffectIncrementHelperAge, "ii");

// The age goes up before the draw, so a new record is first drawn at age 1.
int32_t mdlEffectAdvanceHelper(GuestAddress a) {
  mdlEffectIncrementHelperAge(a);
  return mdlEffectUpdateScreenSprite(a);
}
QZ_PATCH(0x69C2D0, mdlEffectAdvanceHelper, "ii");

int32_t mdlEffectUpdateScreenSprite(GuestAddress a) {
  EffScreenSpriteRecord* r = rec(a);
  const int32_t age = r->age, length = r->params.length;
  // Age 0 and ages from the length upwards draw nothing: a length of 10 shows ages 1 to 9, and a
  // length of 0 or less shows none.
  if (age == 0 || age >= length) return 0;
  if (!r->picture.geometry) return 0;  // Departure: a clone of a sprite without a quad has none to draw.
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // Departure: without a main camera there is no space to place the quad in; nothing is drawn.
  if (!camera || !camera->frame) return 0;
  auto* b = qz_guest_ptr<EffGeometryBlock>(r->picture.geometry);
  effSpriteMaterialColor(b, &r->params, r->color, age, length);
  // Size keys are percentages: a sampled 150 scales the picture rectangle by 1.5.
  const float size = div(mdlEffectSampleScalarKeys(&r->params.sizeKeys, age, length), 100.0f);
  float angle = add(mdlEffectSampleScalarKeys(&r->params.rotationKeys, age, length), kEffScreenSpriteAngle);
  const EffSpriteRect q = effSpritePictureRect(&r->picture, age, true);
  angle = add(angle, q.extraAngle);
  const float x0 = q.x0 * size, y0 = q.y0 * size, hx = q.hx * size, hy = q.hy * size;
  if (SgpGeometry* g = geometry_of(b)) {
    qzsg_SgpGeometryLock(g, kQuadLock | ((b->drawFlags & 4) ? kSgGeometryLockPolygons : 0));
    const float c = func_0052e6d8(angle), s = func_0052e878(angle);
    const float n = camera->nearPlane, f = camera->farPlane;
    // The depth whose normalised depth value is 31/65535.
    const float d = div(65535.0f * n * f, add(65504.0f * f, 31.0f * n));
    const float sx = float(r->params.word144), sy = float(r->params.word148);
    // The corner order must match the us and vs tables below: with x0 and y0 at 0, hx 8 and hy 4,
    // the corners are (8,4), (-8,4), (8,-4), (-8,-4).
    const float corner[4][2] = {{add(x0, hx), add(y0, hy)}, {sub(x0, hx), add(y0, hy)},
                                {add(x0, hx), sub(y0, hy)}, {sub(x0, hx), sub(y0, hy)}};
    const uint16_t us[4] = {q.u0, q.u1, q.u0, q.u1}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
    auto* pos = qz_guest_ptr<SgV3d>(sg_geometry_morph_target(g, 0)->verts);
    float* uv = g->texCoords[0] ? qz_guest_ptr<float>(g->texCoords[0]) : nullptr;
    for (int v = 0; v < 4 && v < g->numVertices; ++v) {
      const float p = corner[v][0], w = corner[v][1];
      // The corner turns about the sprite's own origin and only then moves to its screen position,
      // in pixels. A quarter turn takes (8,4) to (-4,8) before the move.
      const float px = add(sub(p * c, w * s), sx), py = add(add(p * s, w * c), sy);
      // Pixels become view-window units at depth d, with both axes reversed: x 0 gives
      // +viewWindow.x * d, x 320 gives 0 and x 640 gives -viewWindow.x * d.
      pos[v] = SgV3d{sub(0.5f, div(px, 640.0f)) * 2.0f * camera->viewWindow.x * d,
                     sub(0.5f, div(py, 448.0f)) * 2.0f * camera->viewWindow.y * d, add(d, 1.0f)};
      if (uv) uv[2 * v] = effSpriteUv(us[v], q.width), uv[2 * v + 1] = effSpriteUv(vs[v], q.height);
    }
    qzsg_SgpGeometryUnlock(g);
  }
  // The camera frame's own matrix, relative to its parent (the shake frame).
  if (b->frame)
    qzsg_SgFrameTransform(qz_g2h(b->frame), &qz_guest_ptr<SgFrame>(camera->frame)->modelling, 0);
  b->drawFlags = int16_t(b->drawFlags & ~1);
  // The draw layer is shared state, so it is switched only around the queue call and then put back
  // for whatever is queued next.
  const uint32_t layer = kwlnGetDrawLayer();
  kwlnSetDrawLayer(kEffScreenSpriteLayer);
  // Only the low 16 bits of the owner word reach the queue.
  mdlEffectQueueCallback(r->picture.geometry, uint16_t(r->params.alpha.ownerWord));
  kwlnSetDrawLayer(layer);
  return 0;
}
QZ_PATCH(0x69C2D8, mdlEffectUpdateScreenSprite, "ii");

int32_t mdlEffectScreenSpriteRelease(GuestAddress a) {
  // The picture lives inside the record, so it has to be released before the record's memory goes.
  effSpriteReleasePicture(&rec(a)->picture);
  efftree::release(a);
  return 0;
}
QZ_PATCH(0x69C2DC, mdlEffectScreenSpriteRelease, "ii");

// The clone takes the node word, parameters and quad, but not the running state: its age starts at
// 0 and its colour at 0xFFFFFFFF, whatever the source has reached.
GuestAddress mdlEffectCloneHelperInstance(GuestAddress source) {
  const GuestAddress a = new_record();
  if (!a) return 0;
  EffScreenSpriteRecord* r = rec(a);
  const EffScreenSpriteRecord* s = rec(source);
  r->nodeWord = s->nodeWord;
  r->params = s->params;
  // Departure: a clone whose quad cannot be copied is not made.
  if (!effSpriteCloneQuad(&r->picture, &s->picture)) {
    efftree::release(a);
    return 0;
  }
  return a;
}
QZ_PATCH(0x69C2E0, mdlEffectCloneHelperInstance, "ii");

// Only the picture's resource is passed on; the destination keeps its own age, colour and
// parameters.
int32_t mdlEffectScreenSpriteCopyResource(GuestAddress d, GuestAddress s) {
  effSpriteShareResource(&rec(d)->picture, &rec(s)->picture);
  return 0;
}
QZ_PATCH(0x69C2E4, mdlEffectScreenSpriteCopyResource, "iii");

// After a reset the update draws nothing until the age has been incremented again.
int32_t mdlEffectResetHelperAge(GuestAddress a) {
  rec(a)->age = 0;
  return 0;
}
QZ_PATCH(0x69C2E8, mdlEffectResetHelperAge, "ii");

// The colour is only stored here; it reaches the quad's material at the next update that draws.
void mdlEffectStoreWord(GuestAddress a, uint32_t colour) { rec(a)->color = colour; }
QZ_PATCH(0x69C2FC, mdlEffectStoreWord, "vii");
