// Particle-tank instancing writers: the ten position templates (billboards by size, rotation and
// centre; matrices) and the UV, colour and normal stream writers, each filling one vertex stream of
// a run of particles, with the console set's block copies and pattern fills. Sums are console adds
// in the grouping given, which is binding, as console adds do not associate.
#include <cstring>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_float.h"
#include "sg/sg_ptank_instance.h"

namespace {

using sgf::add;
using sgf::neg;
using sgf::sub;

// Twelve bytes without padding, as it is copied whole to and from guest memory.
struct V3 {
  float x, y, z;
};
// Scaling is a plain host multiply; only sums and differences go through the console arithmetic.
V3 operator*(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 vadd(const V3& a, const V3& b) { return {add(a.x, b.x), add(a.y, b.y), add(a.z, b.z)}; }
V3 vsub(const V3& a, const V3& b) { return {sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)}; }
V3 vneg(const V3& a) { return {neg(a.x), neg(a.y), neg(a.z)}; }
// Reads by memcpy, so the guest address needs no particular alignment.
V3 load3(GuestAddress a) {
  V3 v;
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}
V3 load3(const float* f) { return {f[0], f[1], f[2]}; }

// The block arrives as a host pointer, while the record look-up works on guest addresses.
SgpPTankRecord* tank(void* arrayBlock) { return sg_ptank_from_array_block(qz_h2g(arrayBlock)); }

// Element i of an array, with its stride as a signed byte distance.
GuestAddress element(const SgPTankDescriptor& d, int32_t i) {
  // The product is formed in 64 bits and wraps into the 32-bit address, so negative strides work:
  // i = 2 with stride -16 gives data - 32.
  return d.data + static_cast<uint32_t>(int64_t(i) * int32_t(d.stride));
}
// Vertex k of particle i of an output stream.
GuestAddress vertex(const SgPTankStream* out, int32_t i, int k) {
  // Four vertices per particle, all at the stream's stride: particle 2, vertex 3, stride 12 gives
  // (8 + 3) x 12 = 132 bytes.
  return out->data + static_cast<uint32_t>((4 * int64_t(i) + k) * int32_t(out->stride));
}
void put(GuestAddress at, const void* from, size_t n) { std::memcpy(qz_g2h(at), from, n); }

// ---- Billboards ----

enum class Size { Constant, Array };
// How the centre offset enters the sums. The two once-per-call forms use the unrotated axes and
// differ in the order and grouping of the adds; PerParticle uses the particle's own rotated axes.
enum class Centre { None, OncePerCall, OncePerCallUpFirst, PerParticle };

// One billboard template: the four corner sums around each particle's position.
template <Size kSize, bool kRotation, Centre kCentre>
void billboard(SgPTankStream* out, const float* right, const float* up, int32_t count, void* arrayBlock) {
  // Leaves before the record is read, so an empty run touches no memory.
  if (count <= 0) return;
  const SgpPTankRecord* r = tank(arrayBlock);
  const SgPTankDescriptor pos = r->arrays[kPTankArrPositions], sizes = r->arrays[kPTankArrSizes],
                          rot = r->arrays[kPTankArrRotations];
  const V3 right3 = load3(right), up3 = load3(up);
  const float cx = r->centre[0], cy = r->centre[1];
  V3 q{0, 0, 0};
  // The centre offset scales the full axes and not the half extents, so it does not depend on the
  // particle's size.
  if constexpr (kCentre == Centre::OncePerCall) q = vadd(right3 * cx, up3 * cy);
  if constexpr (kCentre == Centre::OncePerCallUpFirst) q = vadd(up3 * cy, right3 * cx);
  // The rotated axes' half extents and the four corner sums of particle i.
  auto corners = [&](int32_t i, V3* ra, V3* ua, V3 corner[4]) {
    *ra = right3;
    *ua = up3;
    // Turns both axes in their own plane. With s = 0 and c = 1 they stay as they are; with s = 1
    // and c = 0 right becomes minus up and up becomes right.
    if constexpr (kRotation) {
      float theta;
      std::memcpy(&theta, qz_g2h(element(rot, i)), 4);
      const float s = func_0052e878(theta), c = func_0052e6d8(theta);
      *ra = vadd(right3 * c, up3 * neg(s));
      *ua = vadd(right3 * s, up3 * c);
    }
    // Half extents: each axis times half the width or height, so the quad lies evenly around the
    // point it is built on.
    V3 rh, uh;
    if constexpr (kSize == Size::Array) {
      float wh[2];
      std::memcpy(wh, qz_g2h(element(sizes, i)), sizeof wh);
      rh = *ra * (wh[0] * 0.5f);
      uh = *ua * (wh[1] * 0.5f);
    } else {
      rh = *ra * (r->constSize[0] * 0.5f);
      uh = *ua * (0.5f * r->constSize[1]);
    }
    // Corner order is (-r, -u), (+r, -u), (+r, +u), (-r, +u). With unit x and y axes and a size of
    // 2 by 4 this gives (-1, -2), (1, -2), (1, 2), (-1, 2). The UV writers number their vertices
    // in step with it.
    corner[0] = vsub(vneg(rh), uh);
    corner[1] = vsub(rh, uh);
    corner[2] = vadd(uh, rh);
    corner[3] = vadd(uh, vneg(rh));
  };
  // Without per-particle size or rotation the corners (with the centre term) are made once.
  constexpr bool kOnce = kSize == Size::Constant && !kRotation;
  V3 ra, ua, corner[4];
  // Index 0 is only a placeholder: in this case the parts of corners that read per-particle arrays
  // are compiled out.
  if constexpr (kOnce) {
    corners(0, &ra, &ua, corner);
    if constexpr (kCentre == Centre::OncePerCall)
      for (V3& c : corner) c = vadd(c, q);
  }
  for (int32_t i = 0; i < count; ++i) {
    if constexpr (!kOnce) corners(i, &ra, &ua, corner);
    const V3 p = load3(element(pos, i));
    // Made from the rotated axes, so the offset turns with the particle and must follow the
    // corners call that sets them.
    if constexpr (kCentre == Centre::PerParticle) q = vadd(ra * cx, ua * cy);
    for (int k = 0; k < 4; ++k) {
      V3 v;
      // Three groupings: corner + p, where a folded-in centre makes it (corner + q) + p; the same
      // written out; and corner + (q + p) for the up-first and per-particle forms. Merging them
      // would change the rounding of the results.
      if constexpr (kCentre == Centre::None || (kOnce && kCentre == Centre::OncePerCall)) v = vadd(corner[k], p);
      else if constexpr (kCentre == Centre::OncePerCall) v = vadd(vadd(corner[k], q), p);
      else v = vadd(corner[k], vadd(q, p));
      // Writes 12 bytes per vertex; with a wider stride the bytes between vertices are left alone.
      put(vertex(out, i, k), &v, sizeof v);
    }
  }
}

// ---- Matrices: the axes carry the particle's size ----

template <bool kCentre>
void matrix(SgPTankStream* out, const float*, const float*, int32_t count, void* arrayBlock) {
  if (count <= 0) return;
  const SgpPTankRecord* r = tank(arrayBlock);
  // The right and up arguments are not used by the matrix templates: the axes come from each
  // particle's matrix.
  const SgPTankDescriptor m = r->arrays[kPTankArrMatrices];
  const float cx = r->centre[0], cy = r->centre[1];
  for (int32_t i = 0; i < count; ++i) {
    const GuestAddress e = element(m, i);
    // Rows start 16 bytes apart: the two axes at 0 and 16 and the position at 48. The row at 32 is
    // not needed for a flat quad.
    const V3 a = load3(e), b = load3(e + 16), p = load3(e + 48);
    V3 v[4];
    // The corners run +a-b, -a-b, -a+b, +a+b, each axis halved. With a = (2, 0, 0), b = (0, 2, 0)
    // and p at the origin they are (1, -1), (-1, -1), (-1, 1), (1, 1).
    if constexpr (!kCentre) {
      const V3 ha = a * 0.5f, hb = b * 0.5f;
      v[0] = vadd(vsub(ha, hb), p);
      v[1] = vsub(p, vadd(hb, ha));
      v[2] = vsub(p, vsub(ha, hb));
      v[3] = vadd(vadd(hb, ha), p);
    } else {
      // The zero vector is a step of the add chain like the others; then the offset is added along
      // a and along b.
      const V3 q = vadd(vadd(vadd(p, V3{0, 0, 0}), a * cx), b * cy);
      // Here the axes are combined first and halved afterwards, while the branch above halves
      // first. d reaches corners 0 and 2, f corners 1 and 3.
      const V3 d = vsub(a, b) * 0.5f, f = vadd(b, a) * 0.5f;
      v[0] = vadd(d, q);
      v[1] = vsub(q, f);
      v[2] = vsub(q, d);
      v[3] = vadd(f, q);
    }
    for (int k = 0; k < 4; ++k) put(vertex(out, i, k), &v[k], sizeof v[k]);
  }
}

// ---- Stream writers ----

// The four (u, v) pairs of a two-pair quad: (ua, vb), (ub, vb), (ub, va), (ua, va).
void two_pair_quad(const float uv[4], float quad[4][2]) {
  // Example: the pairs (0, 0) and (1, 1) become (0, 1), (1, 1), (1, 0), (0, 0), so vertices 0 and
  // 1 take the second pair's v.
  const float ua = uv[0], va = uv[1], ub = uv[2], vb = uv[3];
  const float q[4][2] = {{ua, vb}, {ub, vb}, {ub, va}, {ua, va}};
  std::memcpy(quad, q, sizeof q);
}

// Per particle, `field(i, k)` is the source of vertex k's `bytes` bytes.
template <class Field>
void each_vertex(SgPTankStream* out, int32_t count, size_t bytes, Field field) {
  // Visits particles in rising order and vertices 0 to 3 within each. The pointer that field
  // returns needs to last only until the copy. A count of zero or less writes nothing.
  for (int32_t i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) put(vertex(out, i, k), field(i, k), bytes);
}

}  // namespace

// The template goes in the variadic part because its argument list contains commas, which the
// preprocessor would otherwise split.
#define QZ_PTANK_POSITION(name, ...)                                                                \
  void name(SgPTankStream* out, const float* right, const float* up, int32_t count, void* block) { \
    __VA_ARGS__(out, right, up, count, block);                                                     \
  }

QZ_PTANK_POSITION(qzsg_func_003b4ab0, billboard<Size::Constant, false, Centre::None>)
QZ_HOSTFN(qzsg_func_003b4ab0, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b4c10, billboard<Size::Constant, false, Centre::OncePerCall>)
QZ_HOSTFN(qzsg_func_003b4c10, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b4ff0, billboard<Size::Array, false, Centre::None>)
QZ_HOSTFN(qzsg_func_003b4ff0, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b5650, billboard<Size::Array, false, Centre::OncePerCallUpFirst>)
QZ_HOSTFN(qzsg_func_003b5650, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b4db0, billboard<Size::Constant, true, Centre::None>)
QZ_HOSTFN(qzsg_func_003b4db0, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b53b0, billboard<Size::Constant, true, Centre::PerParticle>)
QZ_HOSTFN(qzsg_func_003b53b0, "vpppip");
QZ_PTANK_POSITION(qzsg_sgpPTankGENInsPosNCPSPR, billboard<Size::Array, true, Centre::None>)
QZ_HOSTFN(qzsg_sgpPTankGENInsPosNCPSPR, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b5820, billboard<Size::Array, true, Centre::PerParticle>)
QZ_HOSTFN(qzsg_func_003b5820, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b5ac0, matrix<false>)
QZ_HOSTFN(qzsg_func_003b5ac0, "vpppip");
QZ_PTANK_POSITION(qzsg_func_003b5bf0, matrix<true>)
QZ_HOSTFN(qzsg_func_003b5bf0, "vpppip");

// Expands each particle's two stored pairs to four. The quad is kept between calls of the lambda
// and rebuilt only when the particle changes, so the source is read once per particle.
void qzsg_func_003b6390(SgPTankStream* out, int32_t count, void* block) {
  const SgPTankDescriptor src = tank(block)->arrays[kPTankArrTwoUVs];
  float quad[4][2];
  // No particle has index -1, so the first call always fills the quad.
  int32_t at = -1;
  each_vertex(out, count, 8, [&](int32_t i, int k) {
    if (i != at) {
      float uv[4];
      std::memcpy(uv, qz_g2h(element(src, i)), sizeof uv);
      two_pair_quad(uv, quad);
      at = i;
    }
    return quad[k];
  });
}
QZ_HOSTFN(qzsg_func_003b6390, "vpip");

void qzsg_func_003b6420(SgPTankStream* out, int32_t count, void* block) {
  const SgPTankDescriptor src = tank(block)->arrays[kPTankArrFourUVs];
  // The source element holds four packed pairs: with a stride of 32, particle 1 and vertex 2 read
  // from byte 32 + 16 = 48.
  each_vertex(out, count, 8, [&](int32_t i, int k) { return qz_g2h(element(src, i) + 8 * uint32_t(k)); });
}
QZ_HOSTFN(qzsg_func_003b6420, "vpip");

void qzsg_func_003b64c0(SgPTankStream* out, int32_t count, void* block) {
  float quad[4][2];
  // Takes the first two constant pairs as four floats in a row; the quad is made once as it is the
  // same for all particles.
  two_pair_quad(&tank(block)->constUVs[0][0], quad);
  each_vertex(out, count, 8, [&](int32_t, int k) { return quad[k]; });
}
QZ_HOSTFN(qzsg_func_003b64c0, "vpip");

void qzsg_func_003b6540(SgPTankStream* out, int32_t count, void* block) {
  const SgpPTankRecord* r = tank(block);
  each_vertex(out, count, 8, [&](int32_t, int k) { return r->constUVs[k]; });
}
QZ_HOSTFN(qzsg_func_003b6540, "vpip");

void qzsg_func_003b5d20(SgPTankStream* out, int32_t count, void* block) {
  const SgPTankDescriptor src = tank(block)->arrays[kPTankArrColours];
  // One colour per particle, repeated on its four vertices.
  each_vertex(out, count, 4, [&](int32_t i, int) { return qz_g2h(element(src, i)); });
}
QZ_HOSTFN(qzsg_func_003b5d20, "vpip");

void qzsg_func_003b5fb0(SgPTankStream* out, int32_t count, void* block) {
  const SgPTankDescriptor src = tank(block)->arrays[kPTankArrVertexColours];
  // Four packed 4-byte colours per particle, one for each vertex.
  each_vertex(out, count, 4, [&](int32_t i, int k) { return qz_g2h(element(src, i) + 4 * uint32_t(k)); });
}
QZ_HOSTFN(qzsg_func_003b5fb0, "vpip");

void qzsg_func_003b6020(SgPTankStream* out, int32_t count, void* block) {
  const SgpPTankRecord* r = tank(block);
  each_vertex(out, count, 4, [&](int32_t, int k) { return r->constVertexColours[k]; });
}
QZ_HOSTFN(qzsg_func_003b6020, "vpip");

void qzsg_func_003b61e0(SgPTankStream* out, int32_t count, void* block) {
  const SgpPTankRecord* r = tank(block);
  each_vertex(out, count, 4, [&](int32_t, int) { return r->constColour; });
}
QZ_HOSTFN(qzsg_func_003b61e0, "vpip");

void qzsg_func_003b65d0(SgPTankStream* out, int32_t count, void* block) {
  const SgPTankDescriptor src = tank(block)->arrays[kPTankArrNormals];
  // One normal of 12 bytes per particle, repeated on its four vertices.
  each_vertex(out, count, 12, [&](int32_t i, int) { return qz_g2h(element(src, i)); });
}
QZ_HOSTFN(qzsg_func_003b65d0, "vpip");

// ---- Fill and copy helpers ----

void qzsg_func_003a4270(GuestAddress to, int32_t count, uint32_t value) {
  // count is a length in bytes. The colour writer passes 16 per particle, so 3 particles give 48
  // bytes and three whole blocks.
  const uint32_t words[4] = {value, value, value, value};
  for (int32_t b = 0; b < count / 16; ++b, to += 16) put(to, words, 16);
  for (int32_t w = 0; w < count % 16; ++w, to += 4) put(to, &value, 4);
}
void qzsg_func_003a4850(GuestAddress to, int32_t count, const uint32_t pattern[4]) {
  // Only whole 16-byte blocks are written, each holding one 4-byte value for each vertex of a
  // particle.
  for (int32_t b = 0; b < count / 16; ++b, to += 16) put(to, pattern, 16);
}
void qzsg_func_003a4ab0(GuestAddress to, int32_t count, const uint32_t pattern[8]) {
  // The same with 32-byte blocks, four (u, v) pairs per particle.
  for (int32_t b = 0; b < count / 32; ++b, to += 32) put(to, pattern, 32);
}
void qzsg_func_003a4d50(GuestAddress to, GuestAddress from, int32_t length) {
  // A zero or negative length copies nothing, and memmove allows the two ranges to overlap.
  if (length > 0) std::memmove(qz_g2h(to), qz_g2h(from), uint32_t(length));
}

// ---- Console writers ----

namespace {

// Mend: block copy only into a dense output (stride = element size), where it equals the vertex loop;
// elsewhere a t == 4s copy misplaces the packed values (or copies nothing for a negative stride).
bool copy_fits(const SgPTankStream* out, const SgPTankDescriptor& src, int32_t element) {
  // The source must hold its four elements packed as well. For UV pairs of 8 bytes this means an
  // output stride of 8 and a source stride of 32; an output stride of 16 goes to the vertex loop.
  return int32_t(out->stride) == element && int64_t(int32_t(src.stride)) == 4 * int64_t(element);
}
int32_t span(int32_t count, int32_t bytesPerParticle) {
  // Formed in 64 bits and capped: 100000000 particles of 32 bytes would be 3200000000, past the
  // largest int32_t, so the cap is returned.
  const int64_t n = int64_t(count) * bytesPerParticle;
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

}  // namespace

// Copies the whole run at once when both layouts are packed, 4 x 8 = 32 bytes per particle, and
// otherwise goes vertex by vertex with the same result.
void qzsg_sgpPTankGsInsUV4(SgPTankStream* out, int32_t count, void* block) {
  const SgPTankDescriptor src = tank(block)->arrays[kPTankArrFourUVs];
  if (copy_fits(out, src, 8)) return qzsg_func_003a4d50(out->data, src.data, span(count, 4 * int32_t(out->stride)));
  qzsg_func_003b6420(out, count, block);
}
QZ_NATIVE(0x485E20, qzsg_sgpPTankGsInsUV4, "vpip");

void qzsg_func_003b4120(SgPTankStream* out, int32_t count, void* block) {
  // The pattern fill writes without gaps, so it is used only when the vertices lie 8 bytes apart;
  // other strides, negative ones included, need the vertex loop.
  if (int32_t(out->stride) == 8) {
    uint32_t pattern[8];
    // Copied to a local first, so the fill reads its pattern from host memory and not from the
    // record.
    std::memcpy(pattern, tank(block)->constUVs, sizeof pattern);
    return qzsg_func_003a4ab0(out->data, span(count, 32), pattern);
  }
  qzsg_func_003b6540(out, count, block);
}
QZ_HOSTFN(qzsg_func_003b4120, "vpip");

void qzsg_sgpPTankGsInsColorPV(SgPTankStream* out, int32_t count, void* block) {
  const SgPTankDescriptor src = tank(block)->arrays[kPTankArrVertexColours];
  // Same choice as for the UVs with 4-byte elements: an output stride of 4 and a source stride of
  // 16.
  if (copy_fits(out, src, 4)) return qzsg_func_003a4d50(out->data, src.data, span(count, 4 * int32_t(out->stride)));
  qzsg_func_003b5fb0(out, count, block);
}
QZ_NATIVE(0x485070, qzsg_sgpPTankGsInsColorPV, "vpip");

void qzsg_sgpPTankGsInsColorPVC(SgPTankStream* out, int32_t count, void* block) {
  // Four vertex colours of 4 bytes make one 16-byte pattern per particle, which needs a dense
  // output.
  if (int32_t(out->stride) == 4) {
    uint32_t pattern[4];
    std::memcpy(pattern, tank(block)->constVertexColours, sizeof pattern);
    return qzsg_func_003a4850(out->data, span(count, 16), pattern);
  }
  qzsg_func_003b6020(out, count, block);
}
QZ_NATIVE(0x485110, qzsg_sgpPTankGsInsColorPVC, "vpip");

void qzsg_sgpPTankGsInsColorPPC(SgPTankStream* out, int32_t count, void* block) {
  if (int32_t(out->stride) == 4) {
    uint32_t word;
    // The constant colour is moved as one 32-bit word with its bytes in stored order, so the fill
    // and the vertex loop write the same bytes.
    std::memcpy(&word, tank(block)->constColour, 4);
    return qzsg_func_003a4270(out->data, span(count, 16), word);
  }
  qzsg_func_003b61e0(out, count, block);
}
QZ_NATIVE(0x485440, qzsg_sgpPTankGsInsColorPPC, "vpip");
