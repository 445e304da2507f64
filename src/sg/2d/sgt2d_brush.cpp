// Brushes: the record, its colours, texture coordinates and texture, the brush chunk reader and
// the colour transform the object renderers apply while they draw.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_material.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

constexpr uint32_t kBrushHint = 0x301A2;
constexpr uint32_t kTextureChunk = 6;

Brush2d* brush_at(GuestAddress a) { return a ? qz_guest_ptr<Brush2d>(a) : nullptr; }

// v & (v - 1) clears the lowest set bit, so only a single-bit value gives 0: 64 & 63 is 0, but 96
// & 95 is 64. Zero and negative sizes are refused first.
bool power_of_two(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

void set_rgba(Brush2d* b) {
  for (int c = 0; c < 4; ++c) b->rgba[c] = brush_colour_byte(b->colourA[c]);
}

// r = add + s * mul, limited to 0 to 255 (a NaN gives 0).
float transformed(float s, float mul, float add) {
  float r = sgf::add(add, s * mul);
  // With no offset, 200 * 1.5 = 300 becomes 255; 100 * 1 with an offset of -120 becomes 0.
  r = r < 255.0f ? r : 255.0f;
  return r > 0.0f ? r : 0.0f;
}

}  // namespace

uint8_t brush_colour_byte(float v) {
  // The conversion saturates explicitly: a plain cast is undefined where x86 gives 0x80000000.
  if (v >= 2147483648.0f) return 255;
  // Must come before the cast, which is undefined for a NaN or a value out of range. Values in
  // range are truncated and wrap instead of being limited: 300.0 gives 44 and -1.0 gives 255.
  if (v <= -2147483648.0f || v != v) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF);
}

// Keeps a plain pointer and takes no reference, so the brush must outlive this object.
Brush2dTint::Brush2dTint(Brush2d* brush, const float* mult, const float* add) : brush_(brush) {
  std::memcpy(colourA_, brush->colourA, sizeof colourA_);
  std::memcpy(deltaA_, brush->colourDeltaA, sizeof deltaA_);
  std::memcpy(colourB_, brush->colourB, sizeof colourB_);
  std::memcpy(deltaB_, brush->colourDeltaB, sizeof deltaB_);
  // Local copies keep the factors fixed while the brush is rewritten, even if the caller's
  // pointers lead into the brush itself.
  float m[4], a[4];
  std::memcpy(m, mult, sizeof m);
  std::memcpy(a, add, sizeof a);
  func_004a55b0(brush, colourB_, deltaB_, deltaA_, colourA_, m, a);
}

// The saved values go back as they were. Reversing the transform could not restore them, since
// components limited to 0 or 255 have lost their original value.
Brush2dTint::~Brush2dTint() {
  std::memcpy(brush_->colourA, colourA_, sizeof colourA_);
  std::memcpy(brush_->colourDeltaA, deltaA_, sizeof deltaA_);
  std::memcpy(brush_->colourB, colourB_, sizeof colourB_);
  std::memcpy(brush_->colourDeltaB, deltaB_, sizeof deltaB_);
}

// Returns 0 when the brush list does not exist or has no entry to give. The caller owns the single
// reference and gives it up through func_004a5540.
GuestAddress func_004a5470() {
  const GuestAddress list = t2d().brushFreeList;
  auto* b = list ? static_cast<Brush2d*>(sg_free_list_entry_alloc(qz_g2h(list), kBrushHint)) : nullptr;
  if (!b) return 0;
  // Needed before the setters: func_004a62e0 would otherwise take leftover bytes in the texture
  // word for a texture to release.
  std::memset(b, 0, sizeof *b);
  const GuestAddress at = qz_h2g(b);
  const uint8_t white[4] = {255, 255, 255, 255};
  const float zero[2] = {0.0f, 0.0f};
  func_004a5dd0(at, white, white, white, white);
  func_004a6200(b, zero, zero, zero, zero);
  func_004a62e0(at, 0);
  b->halfWidth = 0.5f;
  b->refCount = 1;
  return at;
}
QZ_NATIVE(0x4A5470, func_004a5470, "i");

// Each row pair stores a base and the change to its partner: A runs from c3 to c2, B from c0 to
// c1. With c3 = 255 and c2 = 0 the change is -255, which is why changes are floats. The brush must
// not be 0.
GuestAddress func_004a5dd0(GuestAddress brush, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                           const uint8_t* c3) {
  Brush2d* b = brush_at(brush);
  for (int c = 0; c < 4; ++c) {
    b->colourA[c] = float(c3[c]);
    b->colourDeltaA[c] = sgf::sub(float(c2[c]), float(c3[c]));
    b->colourB[c] = float(c0[c]);
    b->colourDeltaB[c] = sgf::sub(float(c1[c]), float(c0[c]));
    b->rgba[c] = c3[c];
  }
  return brush;
}
QZ_NATIVE(0x4A5DD0, func_004a5dd0, "iipppp");

GuestAddress func_004a6200(void* brush, const float* t0, const float* t1, const float* t2, const float* t3) {
  auto* b = static_cast<Brush2d*>(brush);
  bool changes = false;
  for (int c = 0; c < 2; ++c) {
    b->uvA[c] = t3[c];
    b->uvDeltaA[c] = sgf::sub(t2[c], t3[c]);
    b->uvB[c] = t0[c];
    b->uvDeltaB[c] = sgf::sub(t1[c], t0[c]);
    // Only the steps t3 to t2 and t0 to t1 count. The negated comparison also treats a NaN as a
    // change.
    changes = changes || !(b->uvDeltaA[c] == 0.0f) || !(b->uvDeltaB[c] == 0.0f);
  }
  // func_004a62e0 writes the same bit, so the later call decides: coordinates without a change
  // clear it even while a texture is held.
  if (changes) b->flags |= kBrush2dTextured;
  else b->flags &= ~kBrush2dTextured;
  return qz_h2g(b);
}
QZ_NATIVE(0x4A6200, func_004a6200, "ippppp");

GuestAddress func_004a62e0(GuestAddress brush, GuestAddress texture) {
  Brush2d* b = brush_at(brush);
  if (texture) {
    b->flags |= kBrush2dTextured;
    // The new reference is taken before the old one is released, so setting the texture already
    // held cannot drop its last reference in between. The caller keeps its own reference.
    ++qz_guest_ptr<SgTexture>(texture)->refCount;
  } else {
    b->flags &= ~kBrush2dTextured;
  }
  if (b->texture) qzsg_SgTextureDestroy(qz_g2h(b->texture));
  b->texture = texture;
  return brush;
}
QZ_NATIVE(0x4A62E0, func_004a62e0, "iii");

// Returns 0 while other references remain and 1 once the entry is back in the free list; after a 1
// the pointer must not be used.
int func_004a5540(void* brush) {
  auto* b = static_cast<Brush2d*>(brush);
  if (--b->refCount > 0) return 0;
  if (b->texture) qzsg_SgTextureDestroy(qz_g2h(b->texture));
  b->texture = 0;
  // The brush holds one counted reference to its material (taken where the material is made).
  if (b->material) func_00494cc0(b->material);
  b->material = 0;
  sg_free_list_entry_free(qz_g2h(t2d().brushFreeList), b);
  return 1;
}
QZ_NATIVE(0x4A5540, func_004a5540, "ip");

GuestAddress func_004a6530(GuestAddress brush, GuestAddress stream) {
  Brush2dChunk data;
  // A short read or another version returns 0 with the brush unchanged, though the stream has
  // already moved on.
  if (qzsg_SgStreamRead(qz_g2h(stream), &data, sizeof data) < sizeof data) return 0;
  if (data.version != 1) return 0;
  // The body is handed over in guest memory, as the bound signature passes it.
  const GuestAddress body = sg_malloc_guest(sizeof data, kBrushHint);
  if (!body) return 0;
  std::memcpy(qz_g2h(body), &data, sizeof data);
  const GuestAddress r = func_004a6360(brush_at(brush), body, stream);
  // The block can go at once, whatever the result, because func_004a6360 works from its own copy.
  sg_free_guest(body);
  return r;
}
QZ_NATIVE(0x4A6530, func_004a6530, "iii");

GuestAddress func_004a6360(void* brush, GuestAddress body, GuestAddress stream) {
  auto* b = static_cast<Brush2d*>(brush);
  Brush2dChunk data;
  std::memcpy(&data, qz_g2h(body), sizeof data);
  // Deliberately runs past colourA: 24 floats, 96 bytes, fill the fields from colourA to uvDeltaB
  // and end right before rgba. Reordering those fields would break the chunk format.
  std::memcpy(b->colourA, data.rows, sizeof data.rows);
  set_rgba(b);
  b->flags = data.flags;
  b->halfWidth = data.halfWidth;
  if (data.textureFollows) {
    // A missing texture chunk returns 0 after the colours, flags and width have been replaced; the
    // old texture stays in place.
    if (!qzsg_SgStreamFindChunk(qz_g2h(stream), kTextureChunk, nullptr, nullptr)) return 0;
    auto* tex = static_cast<SgTexture*>(qzsg_SgTextureStreamRead(qz_guest_ptr<SgStream>(stream)));
    if (tex && tex->raster) {
      const SgRaster* r = qz_guest_ptr<SgRaster>(tex->raster);
      // If either side is not a power of two, bits 8 to 15 are replaced and the rest kept: 0x1102
      // becomes 0x3302.
      if (!power_of_two(r->width) || !power_of_two(r->height))
        tex->filterAddressing = (tex->filterAddressing & ~0xFF00u) | 0x3300u;
    }
    // The texture held before is released (it would leak); the bit is set even without a texture.
    if (b->texture) qzsg_SgTextureDestroy(qz_g2h(b->texture));
    // Unlike func_004a62e0 this raises no count: the brush takes over the reference that came with
    // the read.
    b->texture = tex ? qz_h2g(tex) : 0;
    b->flags |= kBrush2dTextured;
  }
  return qz_h2g(b);
}
QZ_NATIVE(0x4A6360, func_004a6360, "ipii");

GuestAddress func_004a6600(GuestAddress path, GuestAddress brush) {
  func_0046bd00(path, brush);
  return path;
}
QZ_NATIVE(0x4A6600, func_004a6600, "iii");

void func_004a55b0(void* brush, const float* sB, const float* sdB, const float* sdA, const float* sA,
                   const float* mul, const float* add) {
  auto* b = static_cast<Brush2d*>(brush);
  for (int c = 0; c < 4; ++c) {
    // The change groups follow the transformed end points (end' - base'), so a neutral transform
    // keeps them and a negative change survives; the offset-and-limit rule on the change itself
    // would clamp it.
    const float baseA = transformed(sA[c], mul[c], add[c]);
    // Base and end are limited separately, so base plus change stays within 0 to 255. Source 200
    // with change -100, multiplier 1 and offset 100 gives base 255, end 200 and change -55.
    const float endA = transformed(sgf::add(sA[c], sdA[c]), mul[c], add[c]);
    const float baseB = transformed(sB[c], mul[c], add[c]);
    const float endB = transformed(sgf::add(sB[c], sdB[c]), mul[c], add[c]);
    // Written only after component c of all four sources has been read, so the sources may be the
    // brush's own groups.
    b->colourA[c] = baseA;
    b->colourDeltaA[c] = sgf::sub(endA, baseA);
    b->colourB[c] = baseB;
    b->colourDeltaB[c] = sgf::sub(endB, baseB);
  }
  // rgba follows the new colourA, whose limited values are merely truncated here: 127.9 gives 127.
  set_rgba(b);
}
