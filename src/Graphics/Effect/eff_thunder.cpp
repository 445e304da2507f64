// The lightning kind's slots on the variant-table instance layer, and the strip pieces the three
// Thunder variants share: meshes and their pre-lit colours, the flash cycle's spent path and the
// queue step that colours, places and queues the strips.
#include "Graphics/Effect/eff_thunder.h"

#include <cstring>

#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/accessors.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Creates, drives and frees lightning instances and supplies the strip work their variants call.
// ThunderInstanceCreate reads a variant row, allocates the instance, lets the row build its state
// and then copies the parameters. The per-tick slots pass the instance on with this kind's layout
// and variant table. The thunder functions work on arrays of strip entries in guest memory whose
// first word is a mesh address; stride and field offsets are passed in, so entry sizes can differ.
// The vector helpers share fixed VU0 registers, so each result is copied out before the next step.
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
EffThunderInstance* instance_at(GuestAddress a) { return a ? qz_guest_ptr<EffThunderInstance>(a) : nullptr; }

// The largest state record a variant allocates (4 + 48 x strips at most).
constexpr int64_t kThunderSetCap = 0x100000;
// 16-bit units of the strip meshes: 8 triangles per segment, 5 vertices per row.
constexpr uint32_t kThunderRowVertices = 5;
constexpr uint32_t kThunderMeshFlags = 0x48;

// Byte i counted from the low end, so channel 3 is the alpha: channel(0x80FF4020, 3) gives 0x80.
uint8_t channel(uint32_t c, int i) { return static_cast<uint8_t>(c >> (8 * i)); }

}  // namespace

// ---- Instance layer of kind 13 ----

EffThunderInstance* ThunderInstanceCreate(uint16_t variant, void* block) {
  EffVariantRow row;
  // Departure: rows without functions (0, 2), variants past the table and a garbage parameter
  // size are refused with instance 0, as are blocks the variant refuses (see alloc_set).
  if (!block || !effVariantRowRead(kThunderVariants, variant, &row)) return nullptr;
  const GuestAddress a = effKindInstanceAlloc(kThunderLayout, variant, row.paramSize, block);
  if (!a) return nullptr;
  EffThunderInstance* t = instance_at(a);
  t->scale = 1.0f;
  t->packedColor = 0xFFFFFFFF;
  // The fourth component is 1 in both quads, so an instance that is never placed sits at the
  // origin without a turn.
  for (float* q : {t->position, t->rotation}) q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
  // The state is built from the caller's block, and this step may change the block: fix_segments
  // raises a segment count that is too low.
  const GuestAddress state = effVariantRowCreate(row, block);
  // Without a state there is nothing for the variant's destroy function to free, so only the
  // instance itself is released.
  if (!state) {
    effKindInstanceRelease(a);
    return nullptr;
  }
  t->state = state;
  // Has to follow the create step, so that the copy holds the corrected segment count the meshes
  // were made with.
  effKindInstanceCopyParams(kThunderLayout, a, block, row.paramSize);
  // Runs last because a variant's init reads both the state and the parameter copy through the
  // instance.
  effVariantRowInit(row, a);
  return t;
}

EffThunderInstance* ThunderCreateFromScript(void* node_data) {
  if (!node_data) return nullptr;
  uint16_t variant;
  // The variant number is the 16-bit value at byte 12 of the node.
  std::memcpy(&variant, static_cast<const uint8_t*>(node_data) + 12, 2);
  const GuestAddress block = mdlEffectResolveRelPtrA(node_data);
  return block ? ThunderInstanceCreate(variant, qz_g2h(block)) : nullptr;
}
QZ_PATCH(0x69C0C4, ThunderCreateFromScript, "pp");

// Builds a fresh instance from the parameter copy of an existing one. Position, rotation, scale
// and colour are not carried over and start at their defaults; a null source or a refused creation
// gives 0.
GuestAddress ThunderCreateInstanceForRecord(GuestAddress instance) {
  const EffThunderInstance* s = instance_at(instance);
  return s ? guest_of(ThunderInstanceCreate(static_cast<uint16_t>(s->variant), qz_g2h(s->params))) : 0;
}
QZ_PATCH(0x69C0D8, ThunderCreateInstanceForRecord, "ii");

int32_t ThunderInstanceAdvanceAndUpdate(GuestAddress instance) {
  effKindInstanceAdvanceAndQueue(kThunderLayout, kThunderVariants, instance);
  return 0;
}
QZ_PATCH(0x69C0C8, ThunderInstanceAdvanceAndUpdate, "ii");

int32_t ThunderInstanceAdvance(EffThunderInstance* instance) {
  effKindInstanceAdvance(kThunderLayout, kThunderVariants, guest_of(instance));
  return 0;
}
QZ_PATCH(0x69C0CC, ThunderInstanceAdvance, "ip");

int32_t ThunderInstanceUpdateIfActive(EffThunderInstance* instance) {
  effKindInstanceQueueIfActive(kThunderLayout, kThunderVariants, guest_of(instance));
  return 0;
}
QZ_PATCH(0x69C0D0, ThunderInstanceUpdateIfActive, "ip");

int32_t ThunderInstanceDestroy(EffThunderInstance* instance) {
  effKindInstanceDestroy(kThunderLayout, kThunderVariants, guest_of(instance), guest_of(instance));
  return 0;
}
QZ_PATCH(0x69C0D4, ThunderInstanceDestroy, "ip");

int32_t ThunderInstanceStop(EffThunderInstance* instance) {
  effKindInstanceStop(kThunderLayout, kThunderVariants, guest_of(instance));
  return 0;
}
QZ_PATCH(0x69C0E0, ThunderInstanceStop, "ip");

int32_t ThunderSetFirstQuad(EffThunderInstance* instance, const float* position) {
  // All four floats are copied, and a null on either side leaves the old position in place.
  if (instance && position) std::memcpy(instance->position, position, 16);
  return 0;
}
QZ_PATCH(0x69C0E4, ThunderSetFirstQuad, "ipp");

int32_t ThunderSetSecondQuad(EffThunderInstance* instance, const float* rotation) {
  // The queue step uses the rotation only when its caller asks for it; the straight bolt turns its
  // axis by it while building vertices instead.
  if (instance && rotation) std::memcpy(instance->rotation, rotation, 16);
  return 0;
}
QZ_PATCH(0x69C0E8, ThunderSetSecondQuad, "ipp");

int32_t ThunderSetScale(EffThunderInstance* instance, float scale) {
  if (instance) instance->scale = scale;
  return 0;
}
QZ_PATCH(0x69C0EC, ThunderSetScale, "ipx");

int32_t ThunderSetPackedColor(EffThunderInstance* instance, uint32_t colour) {
  // Multiplied channel by channel into the sampled key colour in write_rows, so 0xFFFFFFFF leaves
  // that colour as it is.
  if (instance) instance->packedColor = colour;
  return 0;
}
QZ_PATCH(0x69C0F4, ThunderSetPackedColor, "ipi");

// ---- Shared strip pieces ----

namespace thunder {

ThunderParams* params_of(const EffThunderInstance* instance) { return qz_guest_ptr<ThunderParams>(instance->params); }

GuestAddress alloc_set(int32_t strips, uint32_t head_bytes, uint32_t entry_bytes) {
  // Summed in 64 bits so that a huge strip count cannot wrap round and slip under the cap. Ten
  // 16-byte entries behind a 4-byte head make 164 bytes; zero strips still get the head.
  const int64_t bytes = int64_t(head_bytes) + int64_t(entry_bytes) * strips;
  if (strips < 0 || bytes > kThunderSetCap) return 0;
  return sg_malloc_guest(static_cast<uint32_t>(bytes), kSgHintEngine);
}

bool fix_segments(ThunderParams* block, bool odd) {
  // Changes the caller's block: 2 becomes 3, which is already odd, and with `odd` set 4 becomes 5.
  if (block->segmentCount < 3) block->segmentCount = 3;
  else if (odd && (block->segmentCount & 1) == 0) block->segmentCount += 1;
  // Departure: a count whose mesh cannot be made refuses the instance (the console wrapped the
  // 16-bit vertex count and wrote past the arrays).
  const int64_t n = block->segmentCount;
  // There is one more row than segments, so 4 segments need 25 vertices and 32 triangles.
  return effGeometryCountsFit(kThunderRowVertices * (n + 1), 8 * n);
}

EffGeometryBlock* create_mesh(const ThunderParams* block) {
  return mdlEffectCreateStripGeometry(static_cast<int32_t>(block->segmentCount),
                                      qz_guest_ptr<int16_t>(kThunderStripPattern), kThunderRowVertices,
                                      kThunderMeshFlags);
}

void fade_rows(const ThunderParams* block, uint32_t* n_in, uint32_t* n_out) {
  // Both fade settings are fractions of the row count. With 9 segments there are 10 rows, so 0.25
  // and 0.75 give 2 and 7 after truncation.
  const float rows = static_cast<float>(block->segmentCount + 1);
  *n_in = static_cast<uint32_t>(qzpc_ee_ftoi(block->fadeInRows * rows));
  *n_out = static_cast<uint32_t>(qzpc_ee_ftoi(rows * block->fadeOutRows));
}

namespace {

// The five pre-lit colours of row `row` with their alpha scaled by x.
void write_row_colours(SgpGeometry* g, const ThunderParams* block, uint32_t row, float x) {
  // Skips meshes without a pre-lit array and rows whose fifth vertex would lie past the end of it.
  if (!g->preLitLum || 5 * row + 4 >= uint32_t(g->numVertices)) return;
  uint8_t* c = qz_guest_ptr<uint8_t>(g->preLitLum) + 20 * row;
  // Same order as the ribbon's vertices across a row: the core colour in the middle, the outer
  // colour on both edges.
  const uint32_t colours[5] = {block->outerColor, block->innerColor, block->coreColor, block->innerColor,
                               block->outerColor};
  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < 3; ++i) c[4 * k + i] = channel(colours[k], i);
    // Only the alpha fades, and it is truncated: 255 at half strength becomes 127.
    c[4 * k + 3] = static_cast<uint8_t>(qzpc_ee_ftoi(x * static_cast<float>(channel(colours[k], 3))));
  }
}

float ratio(uint32_t a, uint32_t b) { return qzpc_ee_div(static_cast<float>(a), static_cast<float>(b)); }

// The fade of row j of R: the straight and orbit bolts' rule, and the paired bolts' rule on pairs.
float row_fade(uint32_t j, uint32_t rows, uint32_t n_in, uint32_t n_out, bool paired) {
  // With 10 rows, n_in 2 and n_out 7, rows 0 and 1 get 0 and 0.5, rows 2 to 7 get 1, and rows 8
  // and 9 get 2/3 and 1/3. An n_in of 0 matches no row, so it is never a divisor here.
  if (!paired) {
    if (j < n_in) return ratio(j, n_in);
    if (j > n_out) return ratio(rows - j, rows - n_out);
    return 1.0f;
  }
  // Row 0 has no partner and is handled first, since stepping back from it would wrap the unsigned
  // index.
  if (j == 0) return n_in > 0 ? ratio(0, n_in) : 1.0f;
  if ((j & 1) == 0) j -= 1;  // an even row repeats the odd row before it
  if (j < n_in) return ratio(j, n_in);
  // The extra 1 brings the last row down to 0 when the row count is even: with 10 rows and n_out
  // 7, row 9 gives 0 / 3.
  if (j > n_out) return ratio(rows - 1 - j, rows - n_out);
  return 1.0f;
}

}  // namespace

bool make_meshes(const ThunderParams* block, GuestAddress entries, uint32_t stride, uint32_t colour_at, bool paired) {
  uint32_t n_in, n_out;
  fade_rows(block, &n_in, &n_out);
  for (int32_t i = 0; i < block->stripCount; ++i) {
    const GuestAddress e = entries + stride * uint32_t(i);
    EffGeometryBlock* mesh = create_mesh(block);
    if (!mesh) {
      // Departure: a mesh that cannot be made frees the strips made so far and refuses the set.
      destroy_meshes(entries, stride, i);
      // The set's own memory is left to the caller, which frees it when it sees false.
      return false;
    }
    // Written as soon as the mesh exists, so a later failure can destroy exactly the entries
    // before the failing one.
    qz_guest_write32(e, qz_h2g(mesh));
    auto* g = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(mesh->atomic)->geometry);
    // The row count comes from the mesh itself, which has five vertices per row.
    const uint32_t rows = mesh->vertexCount / 5;
    for (uint32_t j = 0; j < rows; ++j) write_row_colours(g, block, j, row_fade(j, rows, n_in, n_out, paired));
    // The console left the colour unset; 0 sends a strip that starts waiting down the spent path.
    qz_guest_write32(e + colour_at, 0);
  }
  return true;
}

// Frees the meshes but leaves the entries and their stale addresses, so the entries must be freed
// or refilled afterwards.
void destroy_meshes(GuestAddress entries, uint32_t stride, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    GeometryBlockDestroy(qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(entries + stride * uint32_t(i))));
}

int32_t spent_counter(int32_t restart_wait) {
  // A wait of 0 or less makes the strip ready on the next tick and keeps the modulo below from
  // dividing by zero.
  if (restart_wait <= 0) return -1;
  // A wait of 5 gives -1 to -5. In the tick code shown nothing counts this up: a strip not at -1
  // still has a low alpha, so it comes back here and draws again, a one in five chance per tick.
  return -1 - static_cast<int32_t>(effMiscRand(nullptr) % static_cast<uint32_t>(restart_wait));
}

void start_counters(GuestAddress entries, uint32_t stride, uint32_t counter_at, int32_t count, uint32_t mask) {
  for (int32_t i = 0; i < count; ++i)
    qz_guest_write32(entries + stride * uint32_t(i) + counter_at, uint32_t(-1 - int32_t(effMiscRand(nullptr) & mask)));
}

void destroy_set(EffThunderInstance* t, uint32_t stride) {
  // The meshes go first because their addresses are stored inside the set. The count comes from
  // the parameter copy, so it must not change after creation.
  destroy_meshes(qz_guest_read32(t->state), stride, params_of(t)->stripCount);
  sg_free_guest(t->state);
}

void write_rows(EffThunderInstance* t, GuestAddress entries, uint32_t stride, uint32_t counter_at,
                uint32_t colour_at, bool rotate) {
  const ThunderParams* p = params_of(t);
  // A life of 0 has no end. With a life of 60, frame 60 is still drawn and frame 61 is not.
  if (p->life != 0 && static_cast<int32_t>(p->life) < t->frame) return;
  const uint32_t base = mdlEffectSamplePackedColor(&p->colorKeys, &p->envelope, t->frame, static_cast<int32_t>(p->life));
  const float unit = qzpc_ee_float(kEffColorScaleBits);
  // The sampled key colour times the instance colour, worked out once because it is the same for
  // all strips of the instance.
  float tint[4];
  for (int i = 0; i < 4; ++i)
    tint[i] = (static_cast<float>(channel(base, i)) * unit) * (static_cast<float>(channel(t->packedColor, i)) * unit);
  SgMatrix m{};
  GeometryMatrixBuild(&m, t->position, rotate ? t->rotation : nullptr, t->scale);
  uint16_t slot;
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(p) + kThunderQueueSlotAt, 2);
  for (int32_t s = 0; s < p->stripCount; ++s) {
    const GuestAddress e = entries + stride * uint32_t(s);
    // Leaves out waiting strips (negative) and those just made ready (0). The signed cast matters,
    // as a raw negative counter would read as a large positive one.
    if (static_cast<int32_t>(qz_guest_read32(e + counter_at)) <= 0) continue;
    auto* b = qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(e));
    qzsg_SgFrameTransform(qz_g2h(b->frame), &m, 0);
    const uint32_t strip = qz_guest_read32(e + colour_at);
    auto* mat = qz_guest_ptr<SgpMaterial>(b->material);
    for (int i = 0; i < 4; ++i)
      mat->colour[i] =
          static_cast<uint8_t>(qzpc_ee_ftoi(((static_cast<float>(channel(strip, i)) * unit) * tint[i]) * 255.0f));
    // Bit 0 follows the depth setting on every pass; the other flag bits are kept.
    b->drawFlags = static_cast<int16_t>((b->drawFlags & ~1) | (p->depthTest != 0 ? 1 : 0));
    mdlEffectQueueCallback(qz_h2g(b), slot);
  }
}

// Closes what lock_vertices opened, so it belongs after the last vertex write.
void finish_rebuild(EffGeometryBlock* mesh) {
  auto* g = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(mesh->atomic)->geometry);
  qzsg_SgpGeometryUnlock(g);
  if (mesh->drawFlags & 4) g->lockedSinceLastInst |= 1;
}

bool camera_forward(float* out) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // On failure `out` is left unwritten, so callers have to test the result before using it.
  if (!camera || !camera->frame) return false;
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(camera->frame));
  out[0] = ltm->at.x, out[1] = ltm->at.y, out[2] = ltm->at.z;
  return true;
}

namespace {
constexpr int XYZ = kQzVu0X | kQzVu0Y | kQzVu0Z;
// Clearing w matters to dot, which collects its sum in that lane.
void load(int r, const V3& v) {
  float* d = qzpc_vu0.vf[r];
  d[0] = v.x, d[1] = v.y, d[2] = v.z, d[3] = 0.0f;
}
V3 read(int r) { return {qzpc_vu0.vf[r][0], qzpc_vu0.vf[r][1], qzpc_vu0.vf[r][2]}; }
}  // namespace

// Operands go through VF20 and VF21 and the result through VF22, as in the helpers below. None of
// them touches VF28 to VF30, where turn expects its matrix.
V3 add(const V3& a, const V3& b) {
  load(20, a);
  load(21, b);
  qz_vu0_add_s(22, XYZ, 20, 21, kQzVu0PerLane);
  return read(22);
}

V3 sub(const V3& a, const V3& b) {
  load(20, a);
  load(21, b);
  qz_vu0_sub_s(22, XYZ, 20, 21, kQzVu0PerLane);
  return read(22);
}

V3 mul(const V3& a, float k) {
  load(20, a);
  // Only the x lane is set, since the multiply broadcasts that lane to all three components.
  qzpc_vu0.vf[21][0] = k;
  qz_vu0_mul_s(22, XYZ, 20, 21, 0);
  return read(22);
}

V3 cross(const V3& a, const V3& b) {
  load(20, a);
  load(21, b);
  qz_vu0_opmula_s(20, 21);
  // The operands swap places for the subtracting half, which fixes the sign: x cross y gives +z.
  qz_vu0_opmsub_s(22, 21, 20);
  return read(22);
}

V3 normalise(const V3& a) {
  // VF10 is both input and output here, so anything a caller keeps in it is lost.
  load(10, a);
  effMiscNormalizeVU();
  return read(10);
}

float dot(const V3& a, const V3& b) {
  load(20, a);
  load(21, b);
  qz_vu0_mul_s(22, kQzVu0XYZW, 20, 21, kQzVu0PerLane);  // w: 0
  // Adds the x, y and z products into w one at a time: for (1, 2, 3) and (4, 5, 6) it holds 4, 14,
  // then 32. The order affects rounding.
  qz_vu0_add_s(22, kQzVu0W, 22, 22, 0);
  qz_vu0_add_s(22, kQzVu0W, 22, 22, 1);
  qz_vu0_add_s(22, kQzVu0W, 22, 22, 2);
  return qzpc_vu0.vf[22][3];
}

V3 vec_at(GuestAddress a) {
  const float* f = qz_guest_ptr<float>(a);
  return {f[0], f[1], f[2]};
}

float console_word(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }

// The pointer goes straight into the mesh's vertex array; call finish_rebuild once the writes are
// done.
V3* lock_vertices(EffGeometryBlock* mesh) {
  auto* g = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(mesh->atomic)->geometry);
  qzsg_SgpGeometryLock(g, 2);
  return qz_guest_ptr<V3>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
}

// With a core half width of 1 and a glow of 2, `across` is 3, 1, 0, -1, -3 and `along` is 0, 2, 3,
// 4, 6.
Ribbon::Ribbon(const ThunderParams* p) {
  const float core = p->coreHalfWidth, glow = p->glowWidth;
  const float h = qzpc_ee_add(core, glow);
  const float a[5] = {h, core, 0.0f, -core, -h};
  std::memcpy(across, a, sizeof a);
  along[0] = 0.0f;
  along[1] = glow;
  along[2] = qzpc_ee_add(glow, core);
  along[3] = qzpc_ee_add(along[2], core);
  along[4] = qzpc_ee_add(along[3], glow);
}

// Builds on row r - 1, so rows must be made in ascending order from 1, with `mitre` zeroed
// beforehand. With t 0.1, len 10 and `along` 6, the far edge moves 10.6 while vertex 0 moves 10;
// the stored 0.6 is added again in the next row.
void mitre_row(V3* v, uint32_t r, const V3& dir, float t, float len, const Ribbon& ribbon, float* mitre) {
  for (int k = 0; k < 5; ++k) {
    const float mu = ribbon.along[k] * t;
    v[5 * r + k] = add(v[5 * (r - 1) + k], mul(dir, qzpc_ee_add(qzpc_ee_add(mitre[k], mu), len)));
    mitre[k] = mu;
  }
}

// Uses whatever matrix the last rotation step left in the registers, so call it directly after
// building the one you want.
V3 turn(const V3& v) {
  load(20, v);
  qz_vu0_mul_s(kQzVu0Acc, XYZ, 28, 20, 0);
  qz_vu0_madd_s(kQzVu0Acc, XYZ, 29, 20, 1);
  qz_vu0_madd_s(21, XYZ, 30, 20, 2);
  return read(21);
}

}  // namespace thunder
