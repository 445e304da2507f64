// The line-nova kind's slots and its random-line variant: one geometry block of six vertices per
// line with colours written once, lines re-rolled every period and laid out each draw from the
// near-plane rectangle of the main camera toward the nova's centre.
#include "Graphics/Effect/eff_line_nova.h"

#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_ribbon.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Graphics/Effect/eff_tree.h"
#include "Kernel/accessors.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

// Runs an effect that draws thin lines from the edge of the camera's near rectangle toward a
// centre. The create slots go through build, which makes a record and lets the variant row make
// its block. FlashRefreshRandomRows then writes random values into the block's line array, and
// FlashRandomQueueDraw turns them into vertices and queues the mesh. The two share the record's
// frameCounter, which the refresh advances and the draw uses for its colour. Creation leaves the
// line array unfilled, so a refresh has to come before the first draw.
static_assert(kEffKindTable + kEffKindRowBytes * kLineNovaKind == 0x69C438, "the kind row the patch rows below fill");

using thunder::V3;

namespace {

// Creation locks only the colours and each draw only the positions, because the colours do not
// change after FlashRandomCreateBlock.
constexpr int32_t kLockPositions = 0x02, kLockColours = 0x08;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
EffLineNovaRecord* record_at(GuestAddress a) { return a ? qz_guest_ptr<EffLineNovaRecord>(a) : nullptr; }
// This and block_of read through the record without a test, so callers check it first.
const EffLineNovaParams* params_of(const EffLineNovaRecord* r) { return qz_guest_ptr<EffLineNovaParams>(r->params); }
EffLineNovaBlock* block_of(const EffLineNovaRecord* r) {
  return r->block ? qz_guest_ptr<EffLineNovaBlock>(r->block) : nullptr;
}
EffGeometryBlock* geometry_block(const EffLineNovaBlock* b) { return qz_guest_ptr<EffGeometryBlock>(b->geometry); }
SgpGeometry* geometry_of(const EffLineNovaBlock* b) {
  return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(geometry_block(b)->atomic)->geometry);
}
int32_t line_count(const EffLineNovaParams* p) {
  int16_t n;
  // Takes the low half of the 32-bit field with its sign: 0x00010005 counts as 5 and 0x0000FFFF as
  // -1.
  std::memcpy(&n, &p->lineCount, 2);
  return n;
}
// The lines the mesh holds: never more than the block was made for.
int32_t lines_held(const EffLineNovaRecord* r, const EffLineNovaBlock* b) {
  // The count comes from the record's parameters and the room from the mesh: a count of 20 over 60
  // vertices gives 10, so loops stay inside both arrays.
  const int32_t n = line_count(params_of(r)), room = geometry_block(b)->vertexCount / kNovaLineVertices;
  return n < 0 ? 0 : n < room ? n : room;
}

// A new record of `variant` with a copy of `params` and the block that `make_block` gives; 0 with
// nothing left behind when the row, the record or the block cannot be had.
template <class MakeBlock>
GuestAddress build(uint32_t variant, const void* params, MakeBlock make_block) {
  EffVariantRow row;
  // Departure: row 0 and rows past the table have no handlers; such a node gets no record.
  if (!params || !effVariantRowRead(kLineNovaVariants, variant, &row)) return 0;
  const GuestAddress a = effKindInstanceAlloc(kLineNovaLayout, variant, row.paramSize, params);
  if (!a) return 0;
  EffLineNovaRecord* r = record_at(a);
  // Until the position and colour slots are called, the nova sits at the world origin with every
  // colour bit set.
  r->position[0] = r->position[1] = r->position[2] = 0.0f, r->position[3] = 1.0f;
  r->packedColor = 0xFFFFFFFFu;
  r->block = 0;
  effKindInstanceCopyParams(kLineNovaLayout, a, params, row.paramSize);
  const GuestAddress block = make_block(row);
  // Mend: a block that cannot be made (failed allocation, refused line count) gives no record;
  // the console went on with block 0.
  if (!block) {
    effKindInstanceRelease(a);
    return 0;
  }
  r->block = block;
  // Comes after the block is stored, since the reset handler finds the material through r->block
  // and does nothing while that is 0.
  effVariantRowInit(row, a);
  return a;
}

V3 corner(int i, float n, float vx, float vy) {
  // Successive indices walk round the rectangle and i & 3 wraps, so corner(i) and corner(i + 1)
  // always share an edge.
  const float x = n * vx, y = n * vy;
  switch (i & 3) {
    case 0: return {-x, -y, n};
    case 1: return {x, -y, n};
    case 2: return {x, y, n};
    default: return {-x, y, n};
  }
}

// The nova's centre in camera space by the centre mode.
V3 centre_of(const EffLineNovaRecord* r, const EffLineNovaParams* p, const SgCamera* cam) {
  const float vx = cam->viewWindow.x, vy = cam->viewWindow.y;
  if (p->centreMode == 0) {
    SgV3d q{};
    qzsg_SgV3dTransformPoint(&q, reinterpret_cast<const SgV3d*>(r->position), &cam->viewMatrix);
    // q.x / q.z is a screen fraction with 0.5 in the middle, which is scaled back to camera space
    // at the same depth. With q.x 6, q.z 8 and vx 0.5, it gives 2 * 0.5 * -8 * 0.25 = -2.
    const float d = -q.z;
    return {2.0f * vx * d * sub(div(q.x, q.z), 0.5f), 2.0f * vy * d * sub(div(q.y, q.z), 0.5f), q.z};
  }
  if (p->centreMode == 1) {
    // Places a 640 x 448 screen point at 300 near-plane distances. With near plane 1, vx 0.5 and
    // screenX 480, x is 2 * 0.5 * -300 * 0.25 = -75; screenX 320 gives 0.
    const float d = 300.0f * cam->nearPlane;
    return {2.0f * vx * (-d) * sub(div(float(p->screenX), 640.0f), 0.5f),
            2.0f * vy * (-d) * sub(div(float(p->screenY), 448.0f), 0.5f), d};
  }
  return {0.0f, 0.0f, 0.0f};
}

}  // namespace

// ---- Kind-30 slots ----

EffLineNovaRecord* LineNovaCreateFromScript(void* node_data) {
  if (!node_data) return nullptr;
  uint16_t variant;
  std::memcpy(&variant, static_cast<const uint8_t*>(node_data) + 12, 2);
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  if (!params) return nullptr;
  const void* p = qz_g2h(params);
  // The create block gets the node's own parameters, not the record's copy.
  return record_at(build(variant, p, [&](const EffVariantRow& row) { return effVariantRowCreate(row, const_cast<void*>(p)); }));
}
// In these signature strings the first letter stands for the result and the rest for the
// arguments, p for a host pointer and i for a 32-bit value or guest address. They have to follow
// any change of a function's signature.
QZ_PATCH(0x69C438, LineNovaCreateFromScript, "pp");

GuestAddress LineNovaCreateInstanceForRecord(GuestAddress source) {
  const EffLineNovaRecord* s = record_at(source);
  if (!s) return 0;
  void* p = qz_g2h(s->params);
  // Only the variant and parameters carry over. The new record gets its own block, and build
  // resets position and colour instead of copying the source's.
  return build(uint32_t(s->variant), p, [&](const EffVariantRow& row) { return effVariantRowCreate(row, p); });
}
QZ_PATCH(0x69C44C, LineNovaCreateInstanceForRecord, "ii");

int32_t LineNovaInstanceAdvanceAndUpdate(GuestAddress record) {
  effKindInstanceAdvanceAndQueue(kLineNovaLayout, kLineNovaVariants, record);
  return 0;
}
QZ_PATCH(0x69C43C, LineNovaInstanceAdvanceAndUpdate, "ii");

int32_t LineNovaInstanceAdvance(EffLineNovaRecord* record) {
  effKindInstanceAdvance(kLineNovaLayout, kLineNovaVariants, guest_of(record));
  return 0;
}
QZ_PATCH(0x69C440, LineNovaInstanceAdvance, "ip");

int32_t LineNovaInstanceUpdateIfActive(EffLineNovaRecord* record) {
  effKindInstanceQueueIfActive(kLineNovaLayout, kLineNovaVariants, guest_of(record));
  return 0;
}
QZ_PATCH(0x69C444, LineNovaInstanceUpdateIfActive, "ip");

int32_t LineNovaInstanceDestroy(EffLineNovaRecord* record) {
  // Reading record->block needs a record, hence the test; the neighbouring slots can hand a null
  // on as guest address 0.
  if (record) effKindInstanceDestroy(kLineNovaLayout, kLineNovaVariants, guest_of(record), record->block);
  return 0;
}
QZ_PATCH(0x69C448, LineNovaInstanceDestroy, "ip");

int32_t LineNovaInstanceStop(EffLineNovaRecord* record) {
  effKindInstanceStop(kLineNovaLayout, kLineNovaVariants, guest_of(record));
  return 0;
}
QZ_PATCH(0x69C454, LineNovaInstanceStop, "ip");

int32_t LineNovaInstanceStorePosition(EffLineNovaRecord* record, const float* position) {
  // All four floats are replaced, including the w of 1 that build set. Only centre mode 0 uses the
  // position.
  if (record && position) std::memcpy(record->position, position, 16);
  return 0;
}
QZ_PATCH(0x69C458, LineNovaInstanceStorePosition, "ipp");

int32_t LineNovaInstanceSetPackedColor(EffLineNovaRecord* record, uint32_t colour) {
  if (record) record->packedColor = colour;
  return 0;
}
QZ_PATCH(0x69C468, LineNovaInstanceSetPackedColor, "ipi");

// ---- Row 1: random lines ----

int32_t FlashRandomResetTint(EffLineNovaRecord* r) {
  if (const EffLineNovaBlock* b = r ? block_of(r) : nullptr)
    effMaterialPutColor(geometry_block(b)->material, qz_guest_read32(kLineNovaDefaultTint));
  return 0;
}
QZ_PATCH(0x69CCD8, FlashRandomResetTint, "ip");

void* FlashRandomCreateBlock(const EffLineNovaParams* p) {
  if (!p) return nullptr;
  const int32_t n = line_count(p);
  // Mend: a negative line count or one whose mesh would pass the engine's counts is refused; the
  // console allocated and indexed whatever the signed 16-bit count gave.
  if (n < 0 || !effGeometryCountsFit(int64_t(n) * kNovaLineVertices, int64_t(n) * kNovaLineTriangles)) return nullptr;
  // One allocation holds the 16-byte header and then 8 bytes per line, so ten lines take 96 bytes.
  // The lines pointer is a + 16, and self keeps a for the release.
  const GuestAddress a = sg_malloc_guest(uint32_t(n) * sizeof(EffNovaLine) + sizeof(EffLineNovaBlock), kSgHintEngine);
  if (!a) return nullptr;
  EffGeometryBlock* g = FUN_003233a0(n, kNovaLineTriangles, kNovaLineVertices, qz_guest_ptr<int16_t>(kLineNovaIndices),
                                     kLineNovaFlags);
  if (!g) {
    sg_free_guest(a);
    return nullptr;
  }
  auto* b = qz_guest_ptr<EffLineNovaBlock>(a);
  *b = EffLineNovaBlock{a + uint32_t(sizeof(EffLineNovaBlock)), qz_h2g(g), a, 0};
  g->drawFlags = int16_t(g->drawFlags & ~1);
  SgpGeometry* geo = geometry_of(b);
  qzsg_SgpGeometryLock(geo, kLockColours);
  if (auto* c = geo->preLitLum ? qz_guest_ptr<uint32_t>(geo->preLitLum) : nullptr) {
    const uint32_t ia = p->innerColor, oa = p->outerColor, clear = 0x00FFFFFFu;
    const int32_t held = g->vertexCount / kNovaLineVertices;
    for (int32_t i = 0; i < held; ++i) {
      uint32_t* v = c + kNovaLineVertices * i;
      // Alpha is the top byte. The middle vertex of each end keeps it and the two side vertices
      // get 0, so a line fades out across its width: 0x80FFFFFF becomes 0x00FFFFFF at the sides.
      v[0] = ia & clear, v[1] = ia, v[2] = ia & clear;
      v[3] = oa & clear, v[4] = oa, v[5] = oa & clear;
    }
  }
  thunder::finish_rebuild(g);
  return b;
}
QZ_PATCH(0x69CCDC, FlashRandomCreateBlock, "pp");

int32_t FlashRandomFreeBlock(EffLineNovaBlock* b) {
  if (!b) return 0;
  // The geometry goes first because its address is stored in the allocation freed next; the line
  // array goes with that allocation.
  if (b->geometry) GeometryBlockDestroy(geometry_block(b));
  sg_free_guest(b->self);
  return 0;
}
QZ_PATCH(0x69CCE0, FlashRandomFreeBlock, "ip");

int32_t FlashRefreshRandomRows(EffLineNovaRecord* r) {
  EffLineNovaBlock* b = r ? block_of(r) : nullptr;
  if (!b) return 0;
  const EffLineNovaParams* p = params_of(r);
  const int32_t c = r->frameCounter;
  // With duration 60 the last accepted count is 60, which leaves the counter at 61, where the draw
  // stops too.
  if (p->duration != 0 && c > int32_t(p->duration)) return 0;  // signed, as the console compares
  // Mend: period 0 has no defined modulo; it re-rolls on every emit, as period 1 does.
  const uint32_t period = p->period == 0 ? 1 : p->period;
  // Period 4 rolls at counts 0, 4 and 8; the frames between only advance the counter and keep the
  // old lines.
  if (uint32_t(c) % period != 0) {
    r->frameCounter = c + 1;
    return 0;
  }
  const float s = p->widthSpread, m = div(p->minGapPercent, 100.0f), o = p->gapSpread;
  auto* lines = qz_guest_ptr<EffNovaLine>(b->lines);
  const int32_t n = lines_held(r, b);
  for (int32_t i = 0; i < n; ++i) {
    EffNovaLine& l = lines[i];
    // Each line takes three draws from the global generator: phase, width, gap. The battle rules
    // share that generator, so changing their number or order shifts every later value.
    l.phase = uint16_t(qzpc_ee_ftoi(effMiscRandFloat(nullptr) * 65535.0f));
    // The factor lies between 1 - s and 1: spread 0.4 and a draw of 0.5 give 0.8. A spread outside
    // 0 to 1 could leave the range of the byte.
    l.width = uint8_t(qzpc_ee_ftoi(add(sub(1.0f, s), s * effMiscRandFloat(nullptr)) * 255.0f));
    const float k = add(sub(1.0f, o), o * effMiscRandFloat(nullptr));
    // With a minimum of 20 percent, spread 0.5 and a draw of 0.5, k is 0.75 and the gap 0.2 + 0.8
    // * 0.25 = 0.4.
    l.gap = add(m, sub(1.0f, m) * sub(1.0f, k));
  }
  r->frameCounter = c + 1;
  return 0;
}
QZ_PATCH(0x69CCE4, FlashRefreshRandomRows, "ip");

int32_t FlashRandomQueueDraw(EffLineNovaRecord* r) {
  EffLineNovaBlock* b = r ? block_of(r) : nullptr;
  if (!b || !b->geometry) return 0;
  const EffLineNovaParams* p = params_of(r);
  if (p->duration != 0 && uint32_t(r->frameCounter) > p->duration) return 0;  // unsigned here
  EffGeometryBlock* g = geometry_block(b);
  const uint32_t key = mdlEffectSamplePackedColor(&p->colorKeys, &p->envelope, r->frameCounter, int32_t(p->duration));
  effMaterialPutColor(g->material, effModulateColor(key, r->packedColor));
  // Checked after the colour is stored, as the alpha depends on the key, the envelope and the
  // record's colour together; at 0 the layout work is skipped.
  if (!g->material || qz_guest_ptr<SgpMaterial>(g->material)->colour[3] == 0) return 0;
  const auto* cam = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // Departure: without a main camera (or its frame) there is no near plane to lay the lines on.
  if (!cam || !cam->frame) return 0;
  const float n = cam->nearPlane, vx = cam->viewWindow.x, vy = cam->viewWindow.y;
  const V3 z{0.0f, 0.0f, n};
  const V3 cn = centre_of(r, p, cam);
  const V3 axis = thunder::vec_at(kLineNovaAxisVector);
  SgpGeometry* geo = geometry_of(b);
  qzsg_SgpGeometryLock(geo, kLockPositions);
  V3* v = qz_guest_ptr<V3>(qz_guest_ptr<SgpMorphTarget>(geo->morphTarget)->verts);
  const auto* lines = qz_guest_ptr<EffNovaLine>(b->lines);
  const int32_t count = lines_held(r, b);
  for (int32_t i = 0; i < count; ++i) {
    const EffNovaLine& l = lines[i];
    const float w = div(float(l.width), 255.0f);
    const float wi = p->innerHalfWidth * w, wo = p->outerHalfWidth * w;
    // Line i lies on edge i & 3, so the lines are dealt evenly over the four sides. Phase 0 puts
    // its outer end at corner i + 1 and 65535 at corner i.
    const V3 a = corner(i, n, vx, vy), bb = corner(i + 1, n, vx, vy);
    const V3 ab = thunder::sub(a, bb);
    const float len = func_0052c398(thunder::dot(ab, ab));
    const V3 qp = thunder::add(bb, thunder::mul(thunder::normalise(ab), len * div(float(l.phase), 65535.0f)));
    // A gap of 0 would reach the centre and 1 would leave no length; 0.4 stops the inner end 40
    // percent of the way out.
    const V3 in = thunder::add(cn, thunder::mul(thunder::sub(qp, cn), l.gap));
    // The width direction is taken from the middle of the rectangle, not from the nova's centre.
    const V3 side = thunder::cross(thunder::normalise(thunder::sub(qp, z)), axis);
    V3* out = v + kNovaLineVertices * i;
    // Inner end first, then outer, each as side, middle, side: the order in which
    // FlashRandomCreateBlock wrote the colours.
    out[0] = thunder::add(in, thunder::mul(side, wi));
    out[1] = in;
    out[2] = thunder::sub(in, thunder::mul(side, wi));
    out[3] = thunder::add(qp, thunder::mul(side, wo));
    out[4] = qp;
    out[5] = thunder::sub(qp, thunder::mul(side, wo));
  }
  thunder::finish_rebuild(g);
  // The vertices are in camera space, so the mesh frame takes the camera's current matrix on each
  // draw.
  if (g->frame) qzsg_SgFrameTransform(qz_g2h(g->frame), qzsg_SgFrameGetLTM(qz_g2h(cam->frame)), 0);
  // The draw layer is global state, so it is put back once the mesh is queued.
  const uint32_t saved = kwlnGetDrawLayer();
  kwlnSetDrawLayer(p->layer == 0 ? 0 : 1);
  uint16_t slot;
  // The slot lies inside the envelope's bytes, so it is copied out by offset.
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(p) + kLineNovaQueueSlotAt, 2);
  mdlEffectQueueCallback(b->geometry, slot);
  kwlnSetDrawLayer(saved);
  return 0;
}
QZ_PATCH(0x69CCE8, FlashRandomQueueDraw, "ip");
