// The wind kind's slots on the variant-table instance layer, the strip block the three variants
// share (create, clone, free, reset, initial fill) and the queue step that colours the strip
// materials, places the geometry and queues it.
#include "Graphics/Effect/eff_wind.h"

#include <cstring>

#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
// Channel 0 is the lowest byte, so channel 3, the alpha, of 0x80FFFFFF is 0x80.
uint8_t channel(uint32_t c, int i) { return static_cast<uint8_t>(c >> (8 * i)); }

// The largest strip block a node may ask for.
constexpr int64_t kWindBlockCap = 0x100000;

// The geometry is reached in two steps, from the block's atomic to the atomic's geometry; neither
// address is tested, so the block must be complete.
SgpGeometry* geometry_record(const EffMultipartBlock* g) {
  return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(g->head.atomic)->geometry);
}

// The create-block call of a row: (parameter block, texture image or 0).
GuestAddress row_create(const EffVariantRow& row, GuestAddress params, GuestAddress image) {
  if (!row.rowCreate) return 0;
  return qz_fn_call_target<GuestAddress(void*, GuestAddress)>(row.rowCreate, qz_fn_sig_parse("ipi"))(qz_g2h(params),
                                                                                                     image);
}

// Puts each strip back to its unused state: the material gets the default colour and the first
// word of the entry gets the free mark. The rest of the entry is left alone, as are the vertices.
void reset_strips(GuestAddress instance) {
  EffWindRecord* r = wind::record_at(instance);
  if (!r || !r->block) return;
  const EffWindParams* p = wind::params_of(r);
  EffWindBlock* b = wind::block_of(r);
  const EffMultipartBlock* g = wind::geometry_of(b);
  // The entry size depends on the variant, so the step has to come from the record's own variant,
  // or the marks would land inside other entries.
  const uint32_t stride = wind::entry_bytes(static_cast<uint32_t>(r->variant));
  const uint32_t colour = qz_guest_read32(kWindDefaultColour);
  for (int32_t i = 0; i < p->stripCount; ++i) {
    wind::set_material_colour(g->partMaterial[i], colour);
    qz_guest_write32(b->entries + stride * uint32_t(i), static_cast<uint32_t>(kWindStripFree));
  }
}

// Departure: the console forced only counts of 0-2 (unsigned) to 3 and then made whatever the
// counts gave; a negative strip count, a negative (huge unsigned) segment count or geometry past
// the engine's limits refuses the block here.
bool counts_fit(const EffWindParams* p, uint32_t entry) {
  const int64_t strips = p->stripCount, n = static_cast<uint32_t>(p->segments);
  if (strips < 0 || 12 + strips * entry > kWindBlockCap || n > 0x7FFF) return false;
  return effGeometryCountsFit(strips * kWindRowVertices * (n + 1), strips * 6 * n);
}

// Raises 0, 1 and 2 to 3. A negative count is huge as an unsigned number, so it passes through
// unchanged and is refused by counts_fit, which must therefore run after this.
void fix_segments(EffWindParams* p) {
  if (static_cast<uint32_t>(p->segments) <= 2) p->segments = 3;
}

// The block is a header of three words (entry array, geometry, the block's own address) with the
// entries directly behind it at byte 12. The entries are not initialised here; the row's reset
// marks them free afterwards.
GuestAddress new_block(const EffWindParams* p, uint32_t entry, EffMultipartBlock* geometry) {
  const GuestAddress a = sg_malloc_guest(12 + static_cast<uint32_t>(p->stripCount) * entry, kSgHintEngine);
  if (!a) return 0;
  *qz_guest_ptr<EffWindBlock>(a) = EffWindBlock{a + 12, guest_of(geometry), a};
  return a;
}

using FillFn = int32_t (*)(GuestAddress, const EffWindParams*);

// Corrects the segment count in the parameters it is given, so they must be writable, and the
// later steps rely on the corrected value. Geometry comes first, then the block that refers to it,
// then the texture and the vertex fill.
GuestAddress alloc_block(EffWindParams* p, GuestAddress image, uint32_t entry, FillFn fill) {
  if (!p) return 0;
  fix_segments(p);
  if (!counts_fit(p, entry)) return 0;
  EffMultipartBlock* g = mdlEffectCreateMultipartStripGeometry(
      p->stripCount, p->segments, qz_guest_ptr<int16_t>(kWindStripPattern), kWindRowVertices, kWindGeometryFlags);
  if (!g) return 0;
  const GuestAddress b = new_block(p, entry, g);
  if (!b) {
    // No block owns the geometry yet, so it has to be destroyed here or it would be lost.
    mdlEffectDestroyMultipartGeometry(g);
    return 0;
  }
  // A node with its own image gets that as its texture; otherwise the geometry uses a texture from
  // the effect set.
  if (image) mdlEffectUploadGeometryTexture(g, image);
  else mdlEffectSetGeometryTexture(g, mdlEffectGetTexture(kWindEffectTexture));
  fill(b, p);
  return b;
}

// Takes its counts from the source instance's parameter copy and clones the source's geometry, but
// the new entries are not copied: the clone starts with its own strips, which the caller resets.
GuestAddress clone_block(GuestAddress source, uint32_t entry, FillFn fill) {
  EffWindRecord* s = wind::record_at(source);
  if (!s || !s->block) return 0;
  EffWindParams* p = wind::params_of(s);
  fix_segments(p);
  if (!counts_fit(p, entry)) return 0;
  EffMultipartBlock* g = mdlEffectCloneMultipartGeometry(wind::geometry_of(wind::block_of(s)));
  if (!g) return 0;
  const GuestAddress b = new_block(p, entry, g);
  if (!b) {
    mdlEffectDestroyMultipartGeometry(g);
    return 0;
  }
  fill(b, p);
  return b;
}

// Frees the geometry before the block, because the block holds the only address used to find it.
// Clearing the field makes a second call do nothing; the instance itself is released separately.
void free_block(GuestAddress instance) {
  EffWindRecord* r = wind::record_at(instance);
  if (!r || !r->block) return;
  EffWindBlock* b = wind::block_of(r);
  mdlEffectDestroyMultipartGeometry(wind::geometry_of(b));
  sg_free_guest(r->block);
  r->block = 0;
}

// The initial fill; `unlock` false leaves the geometry locked (the falling funnel).
void init_entries(GuestAddress block, const EffWindParams* p, bool unlock) {
  if (p->stripCount <= 0) return;
  const EffWindBlock* b = qz_guest_ptr<EffWindBlock>(block);
  EffMultipartBlock* g = wind::geometry_of(b);
  SgpGeometry* geo = geometry_record(g);
  qzsg_SgpGeometryLock(geo, 0xFF8);
  const uint32_t n = static_cast<uint32_t>(p->segments);
  const float nf = static_cast<float>(p->segments);
  // The fades are fractions of the strip's length, turned into row numbers. With 8 segments, a
  // fade-in of 0.25 and a fade-out of 0.75 give m = 2 and o = 6: row 0 has alpha 0, row 1 about
  // 127, rows 2 to 6 have 255, row 7 about 127 and row 8 has 0.
  const uint32_t m = static_cast<uint32_t>(qzpc_ee_ftoi(nf * p->vertexFadeIn));
  const uint32_t o = static_cast<uint32_t>(qzpc_ee_ftoi(nf * p->vertexFadeOut));
  uint32_t* colours = qz_guest_ptr<uint32_t>(geo->preLitLum);
  float* uv = qz_guest_ptr<float>(geo->texCoords[0]);
  // Spreads u evenly over the four vertices of a row: an extent of 1.5 gives 0, 0.5, 1 and 1.5.
  const float s = qzpc_ee_div(p->uExtent, 3.0f);
  const float us[4] = {0.0f, s, s * 2.0f, s * 3.0f};
  for (uint32_t j = 0; j <= n; ++j) {
    uint32_t a = 255;
    // The divisor m cannot be 0 here, since j is below it. Where the two fades overlap, the
    // fade-in wins.
    if (j < m) {
      a = static_cast<uint32_t>(
          qzpc_ee_ftoi(qzpc_ee_div(static_cast<float>(int32_t(j)), static_cast<float>(int32_t(m))) * 255.0f));
    } else if (j > o) {
      // Here j is above o and at most n, so n - o is at least 1.
      a = static_cast<uint32_t>(qzpc_ee_ftoi(
          qzpc_ee_div(static_cast<float>(int32_t(n - j)), static_cast<float>(int32_t(n - o))) * 255.0f));
    }
    const uint32_t inner = a << 24 | 0xFFFFFF;
    // The two outer vertices are fully transparent and the two inner ones carry the row's alpha,
    // so the strip fades out towards both long edges.
    const uint32_t row[4] = {0x00FFFFFF, inner, inner, 0x00FFFFFF};
    std::memcpy(colours + 4 * j, row, 16);
    // Only the even places, the u values, are written; v keeps what the geometry already held.
    for (int k = 0; k < 4; ++k) uv[8 * j + 2 * k] = us[k];
  }
  const uint32_t per_strip = g->head.vertexCount;
  // Each row has four vertices of 4 colour bytes and 8 coordinate bytes, hence 16 and 32 bytes a
  // row: with 8 segments, 144 and 288 bytes a strip. Strips lie vertexCount vertices apart, and
  // the v values of strip 0 are copied along with u.
  for (int32_t i = 1; i < p->stripCount; ++i) {
    std::memcpy(colours + per_strip * uint32_t(i), colours, (n + 1) * 16);
    std::memcpy(uv + 2 * per_strip * uint32_t(i), uv, (n + 1) * 32);
  }
  if (!unlock) return;
  qzsg_SgpGeometryUnlock(geo);
  if (g->head.drawFlags & 4) geo->lockedSinceLastInst |= 1;
}

// The queue step of all three variants. Colours are settled first, then the placement and draw
// flags, and the geometry is queued last, when it is complete for this frame.
void pack_colours(GuestAddress instance) {
  EffWindRecord* r = wind::record_at(instance);
  if (!r || !r->block) return;
  const EffWindParams* p = wind::params_of(r);
  const uint32_t c = static_cast<uint32_t>(r->frame), d = p->duration;
  // Duration 0 means no end. Otherwise the last frame drawn is the duration itself: with 60, frame
  // 60 is still queued and frame 61 is not.
  if (d != 0 && d < c) return;
  // The colour of the whole effect at this frame, multiplied by the instance's own tint; each live
  // strip multiplies its own colour on top.
  const uint32_t effect = windColourProduct(
      mdlEffectSamplePackedColor(&p->colorKeys, &p->envelope, r->frame, static_cast<int32_t>(d)), r->packedColor);
  EffWindBlock* b = wind::block_of(r);
  EffMultipartBlock* g = wind::geometry_of(b);
  const uint32_t stride = wind::entry_bytes(static_cast<uint32_t>(r->variant));
  for (int32_t i = 0; i < p->stripCount; ++i) {
    // The first word of an entry is the strip's age, compared as unsigned. A strip at or past its
    // life gets the default colour, and with a life of 0 this holds for every strip, so the
    // sampler is not called with a length of 0.
    const uint32_t age = qz_guest_read32(b->entries + stride * uint32_t(i));
    const uint32_t colour = age < p->life ? windModulateParticleColor(p, static_cast<int32_t>(age), p->life, effect)
                                          : qz_guest_read32(kWindDefaultColour);
    wind::set_material_colour(g->partMaterial[i], colour);
  }
  SgMatrix m{};
  // Built anew on each call, so changes made through the position, rotation and scale setters show
  // the next time the instance is queued.
  GeometryMatrixBuildCombined(&m, r->position, r->rotation, r->scale);
  qzsg_SgFrameTransform(qz_g2h(g->head.frame), &m, 0);
  // Bit 0 follows the parameter and the other flags stay: flags 6 become 7 with zTest set and
  // remain 6 without it.
  g->head.drawFlags = static_cast<int16_t>((g->head.drawFlags & ~1) | (p->zTest != 0 ? 1 : 0));
  uint16_t slot;
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(p) + kWindQueueSlotAt, 2);
  mdlEffectQueueCallback(guest_of(g), slot);
}

}  // namespace

// ---- Shared pieces ----

namespace wind {

// The way from an instance to its geometry goes record, block, geometry. Only this first step
// accepts address 0, so callers must check the record and its block field before using the others.
EffWindRecord* record_at(GuestAddress a) { return a ? qz_guest_ptr<EffWindRecord>(a) : nullptr; }
EffWindParams* params_of(const EffWindRecord* r) { return qz_guest_ptr<EffWindParams>(r->params); }
EffWindBlock* block_of(const EffWindRecord* r) { return qz_guest_ptr<EffWindBlock>(r->block); }
EffMultipartBlock* geometry_of(const EffWindBlock* b) { return qz_guest_ptr<EffMultipartBlock>(b->geometry); }

// Reads a float by its byte offset, for parameters that are not reached through a named member;
// the copy avoids any demand on alignment.
float field(const EffWindParams* p, uint32_t offset) {
  float f;
  std::memcpy(&f, reinterpret_cast<const uint8_t*>(p) + offset, 4);
  return f;
}

void set_material_colour(GuestAddress material, uint32_t colour) {
  if (!material) return;
  auto* mat = qz_guest_ptr<SgpMaterial>(material);
  for (int i = 0; i < 4; ++i) mat->colour[i] = channel(colour, i);
  // An alpha of 255 is stored as 254, so no strip material gets full alpha through this function.
  // Code that compares material colours with packed ones must allow for this.
  if (mat->colour[3] == 255) mat->colour[3] = 254;
}

// The one place that links a variant to its entry size. It must agree with the sizes given to the
// variant rows below, because blocks are allocated with those and walked with this.
uint32_t entry_bytes(uint32_t variant) { return variant == kWindSpiral ? kWindSpiralEntryBytes : kWindEntryBytes; }

}  // namespace wind

// Multiplies two packed colours channel by channel, alpha included. Each channel is scaled by the
// same factor, and the product is brought back to byte range with 255.
uint32_t windColourProduct(uint32_t a, uint32_t b) {
  const float unit = qzpc_ee_float(kEffColorScaleBits);
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const float x = (static_cast<float>(channel(a, i)) * unit) * (static_cast<float>(channel(b, i)) * unit);
    // The mask keeps a result above 255 from spilling into the next channel.
    out |= (static_cast<uint32_t>(qzpc_ee_ftoi(x * 255.0f)) & 0xFF) << (8 * i);
  }
  return out;
}

// Samples the strip's own colour keys at its age and multiplies the result into the effect's
// colour.
uint32_t windModulateParticleColor(const EffWindParams* p, int32_t age, uint32_t life, uint32_t colour) {
  return windColourProduct(
      mdlEffectSamplePackedColor(&p->stripKeys, &p->stripEnvelope, age, static_cast<int32_t>(life)), colour);
}

// ---- Instances ----

GuestAddress FUN_00345cf0(uint32_t variant, const void* params) {
  EffVariantRow row;
  // Departure: variants 0 and above 3 (no functions) and a missing block give instance 0.
  if (!params || !effVariantRowRead(kWindVariants, variant, &row)) return 0;
  const GuestAddress a = effKindInstanceAlloc(kWindLayout, variant, row.paramSize, params);
  if (!a) return 0;
  EffWindRecord* r = wind::record_at(a);
  // Both vectors become (0, 0, 0, 1); for the rotation, a quaternion, that means no turn.
  for (float* q : {r->position, r->rotation}) q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
  std::memcpy(r->scale, qz_g2h(kWindScaleVector), 16);
  r->packedColor = 0xFFFFFFFF;
  // The allocation is not cleared, so this must be set by hand. Reset, free and queue all take 0
  // as "no block" and return at once.
  r->block = 0;
  effKindInstanceCopyParams(kWindLayout, a, params, row.paramSize);
  return a;
}

// Builds an instance from node data in a fixed order: the record with its parameter copy, the
// strip block made from that copy, the link between them, and last the reset. The variant is the
// 16-bit value at byte 12, the resource number the one at byte 28.
GuestAddress WindCreateKindEntry(void* node_data) {
  if (!node_data) return 0;
  const auto* d = static_cast<const uint8_t*>(node_data);
  uint16_t variant, resource;
  std::memcpy(&variant, d + 12, 2);
  std::memcpy(&resource, d + 28, 2);
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  const GuestAddress image = mdlEffectResolveRelPtrB(node_data);
  if (!params) return 0;
  const GuestAddress a = FUN_00345cf0(variant, qz_g2h(params));
  if (!a) return 0;
  EffVariantRow row;
  // The result needs no test: FUN_00345cf0 has already read the same row with success.
  effVariantRowRead(kWindVariants, variant, &row);
  // Mend: the console handed the node's own block to create block, whose segment fix then wrote
  // into the file image after the copy was taken; the copy is fixed instead, the image is left.
  const GuestAddress block = row_create(row, wind::record_at(a)->params, resource == kWindResourceNoImage ? 0 : image);
  if (!block) {
    // Only the record is left to release, since a block creation that fails has already destroyed
    // its own geometry.
    effKindInstanceRelease(a);  // Departure: a refused block gives no instance.
    return 0;
  }
  // The block must be linked before the row's init runs, because the reset finds the entries
  // through the record and would otherwise return without marking them free.
  wind::record_at(a)->block = block;
  effVariantRowInit(row, a);
  return a;
}
QZ_PATCH(0x69C160, WindCreateKindEntry, "ip");

// The copy shares the source's variant, parameters and a clone of its geometry. Position,
// rotation, scale, tint and frame start at their defaults, so a caller that wants those of the
// source must set them itself.
GuestAddress WindCreateKindEntryAlt(GuestAddress source) {
  const EffWindRecord* s = wind::record_at(source);
  if (!s || !s->block) return 0;
  // The source's parameter copy serves as the block here, so the new instance does not depend on
  // the node data.
  const GuestAddress a = FUN_00345cf0(static_cast<uint32_t>(s->variant), qz_g2h(s->params));
  if (!a) return 0;
  EffVariantRow row;
  effVariantRowRead(kWindVariants, static_cast<uint32_t>(s->variant), &row);
  const GuestAddress block = effVariantRowClone(row, source);
  if (!block) {
    effKindInstanceRelease(a);
    return 0;
  }
  wind::record_at(a)->block = block;
  effVariantRowInit(row, a);
  return a;
}
QZ_PATCH(0x69C174, WindCreateKindEntryAlt, "ii");

// The first tick after creation takes the frame from 0 to 1 and so already queues the strips.
int32_t WindInstanceAdvanceAndUpdate(GuestAddress instance) {
  effKindInstanceAdvanceAndQueue(kWindLayout, kWindVariants, instance);
  return 0;
}
QZ_PATCH(0x69C164, WindInstanceAdvanceAndUpdate, "ii");

int32_t WindInstanceAdvance(GuestAddress instance) {
  effKindInstanceAdvance(kWindLayout, kWindVariants, instance);
  return 0;
}
QZ_PATCH(0x69C168, WindInstanceAdvance, "ii");

// Queues the current state again without moving the strips or the frame, provided at least one
// advance has been made.
int32_t WindInstanceUpdateIfActive(GuestAddress instance) {
  effKindInstanceQueueIfActive(kWindLayout, kWindVariants, instance);
  return 0;
}
QZ_PATCH(0x69C16C, WindInstanceUpdateIfActive, "ii");

int32_t WindInstanceDestroy(GuestAddress instance) {
  // The instance is also the free target, because the wind rows' free function looks up the block
  // through the record. The record is released after that.
  effKindInstanceDestroy(kWindLayout, kWindVariants, instance, instance);
  return 0;
}
QZ_PATCH(0x69C170, WindInstanceDestroy, "ii");

// Marks the strips free and sets the frame to 0 but keeps the block and its geometry, so the same
// instance can run again from the start.
int32_t FUN_00345fa0(GuestAddress instance) {
  effKindInstanceStop(kWindLayout, kWindVariants, instance);
  return 0;
}
QZ_PATCH(0x69C17C, FUN_00345fa0, "ii");

// Copies four floats, so the caller's vector must have all four even though it is a position.
int32_t WindSetFirstQuad(GuestAddress instance, const float* position) {
  if (EffWindRecord* r = wind::record_at(instance); r && position) std::memcpy(r->position, position, 16);
  return 0;
}
QZ_PATCH(0x69C180, WindSetFirstQuad, "iip");

// Expects a quaternion of four floats, stored as it comes and used when the matrix is next built.
int32_t WindSetSecondQuad(GuestAddress instance, const float* rotation) {
  if (EffWindRecord* r = wind::record_at(instance); r && rotation) std::memcpy(r->rotation, rotation, 16);
  return 0;
}
QZ_PATCH(0x69C184, WindSetSecondQuad, "iip");

// Sets the first three components; the fourth keeps the value from the default scale vector.
int32_t WindSetUniformScale(GuestAddress instance, float scale) {
  if (EffWindRecord* r = wind::record_at(instance)) r->scale[0] = r->scale[1] = r->scale[2] = scale;
  return 0;
}
QZ_PATCH(0x69C188, WindSetUniformScale, "iix");

// Takes only 12 bytes, so unlike the position and rotation setters it accepts a vector of three
// floats.
int32_t WindSetVec3(GuestAddress instance, const float* scale) {
  if (EffWindRecord* r = wind::record_at(instance); r && scale) std::memcpy(r->scale, scale, 12);
  return 0;
}
QZ_PATCH(0x69C18C, WindSetVec3, "iip");

// The tint is multiplied into the effect colour at the next queue step; 0xFFFFFFFF, the starting
// value, has every channel at 255.
int32_t WindSetPackedColor(GuestAddress instance, uint32_t colour) {
  if (EffWindRecord* r = wind::record_at(instance)) r->packedColor = colour;
  return 0;
}
QZ_PATCH(0x69C190, WindSetPackedColor, "iii");

// ---- Variant rows ----

#define WIND_VARIANT_ROW(Name, entry, unlock)                                                      \
  int32_t Name##WindInitEntries(GuestAddress block, const EffWindParams* params) {                 \
    if (block && params) init_entries(block, params, unlock);                                      \
    return 0;                                                                                      \
  }                                                                                                \
  int32_t Name##WindResetEntries(GuestAddress instance) {                                          \
    reset_strips(instance);                                                                        \
    return 0;                                                                                      \
  }                                                                                                \
  GuestAddress Name##WindAllocBlock(EffWindParams* params, GuestAddress image) {                   \
    return alloc_block(params, image, entry, Name##WindInitEntries);                               \
  }                                                                                                \
  int32_t Name##WindFreeBlock(GuestAddress instance) {                                             \
    free_block(instance);                                                                          \
    return 0;                                                                                      \
  }                                                                                                \
  GuestAddress Name##WindAllocFromParent(GuestAddress source) {                                    \
    return clone_block(source, entry, Name##WindInitEntries);                                      \
  }                                                                                                \
  int32_t Name##WindPackColors(GuestAddress instance) {                                            \
    pack_colours(instance);                                                                        \
    return 0;                                                                                      \
  }

// The variants share all the code here and differ in two things: the spiral has its own entry
// size, and the falling funnel's fill leaves the geometry locked.
WIND_VARIANT_ROW(Funnel, kWindEntryBytes, true)
WIND_VARIANT_ROW(FallingFunnel, kWindEntryBytes, false)
WIND_VARIANT_ROW(Spiral, kWindSpiralEntryBytes, true)
#undef WIND_VARIANT_ROW

// Rows 1 to 3 of the variant table (row = 0x69C970 + 28 x variant).
QZ_PATCH(0x69C98C, FunnelWindResetEntries, "ii");
// The second word of a row is create. Its signature takes the image as well and must match the one
// row_create uses.
QZ_PATCH(0x69C990, FunnelWindAllocBlock, "ipi");
QZ_PATCH(0x69C994, FunnelWindFreeBlock, "ii");
QZ_PATCH(0x69C998, FunnelWindAllocFromParent, "ii");
// The fifth word is advance, which moves the strips and runs before the frame is counted. The
// seventh word, the parameter size, is not patched and comes from the console's table.
QZ_PATCH(0x69C99C, FunnelWindUpdateStrip, "ii");
QZ_PATCH(0x69C9A0, FunnelWindPackColors, "ii");
// Row 2 starts at 0x69C970 + 56 = 0x69C9A8, with the same order of functions as row 1.
QZ_PATCH(0x69C9A8, FallingFunnelWindResetEntries, "ii");
QZ_PATCH(0x69C9AC, FallingFunnelWindAllocBlock, "ipi");
QZ_PATCH(0x69C9B0, FallingFunnelWindFreeBlock, "ii");
QZ_PATCH(0x69C9B4, FallingFunnelWindAllocFromParent, "ii");
QZ_PATCH(0x69C9B8, FallingFunnelWindUpdateStrip, "ii");
QZ_PATCH(0x69C9BC, FallingFunnelWindPackColors, "ii");
// Row 3 starts at 0x69C970 + 84 = 0x69C9C4. This is the row whose entries have the spiral's size,
// so its functions cannot be exchanged with those of the other rows.
QZ_PATCH(0x69C9C4, SpiralWindResetEntries, "ii");
QZ_PATCH(0x69C9C8, SpiralWindAllocBlock, "ipi");
QZ_PATCH(0x69C9CC, SpiralWindFreeBlock, "ii");
QZ_PATCH(0x69C9D0, SpiralWindAllocFromParent, "ii");
QZ_PATCH(0x69C9D4, SpiralWindUpdateStrip, "ii");
QZ_PATCH(0x69C9D8, SpiralWindPackColors, "ii");
