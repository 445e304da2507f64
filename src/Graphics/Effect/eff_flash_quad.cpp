// The flash kind's slots on the variant-table instance layer: records built from node data or
// shared from a running record, every life-cycle step sent to the record's row of the flash
// variant table, and the queue draw that the box, aged-box and textured-strip variants share.
#include <cstring>
#include <initializer_list>

#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_material.h"

namespace {

GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
FlashQuadInstance* record_at(GuestAddress a) { return a ? qz_guest_ptr<FlashQuadInstance>(a) : nullptr; }

// Create block (parameters, resource) of a row: the block's guest address, 0 for none.
GuestAddress row_create_block(const EffVariantRow& row, const void* params, GuestAddress resource) {
  if (!row.rowCreate) return 0;
  auto* f = qz_fn_call_target<void*(const void*, void*)>(row.rowCreate, qz_fn_sig_parse("ppp"));
  return guest_of(f(params, resource ? qz_g2h(resource) : nullptr));
}

// A new record holding a copy of `params` and the block that `make_block` gives; 0, with the record
// released, when the variant has no row or no block comes back.
template <class MakeBlock>
GuestAddress build(uint32_t variant, const void* params, MakeBlock make_block) {
  EffVariantRow row;
  if (!effVariantRowRead(kFlashVariants, variant, &row)) return 0;
  const GuestAddress a = FlashQuadAllocInstance(variant, params);
  if (!a) return 0;
  const GuestAddress block = make_block(row, a);
  // Mend: a block that cannot be made (a failed allocation, a refused count) gives no record; the
  // console went on with block 0 and its handlers read through it.
  if (!block) {
    effKindInstanceRelease(a);
    return 0;
  }
  record_at(a)->block = block;
  effVariantRowInit(row, a);
  return a;
}

}  // namespace

GuestAddress FlashQuadAllocInstance(uint32_t variant, const void* params) {
  EffVariantRow row;
  // Departure: row 0 and rows past the table have no handlers; such a node gets no record.
  if (!params || !effVariantRowRead(kFlashVariants, variant, &row)) return 0;
  const GuestAddress a = effKindInstanceAlloc(kFlashLayout, variant, row.paramSize, params);
  if (!a) return 0;
  FlashQuadInstance* r = record_at(a);
  for (float* q : {r->position, r->rotation}) q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
  std::memcpy(r->scale, qz_g2h(kFlashUnitVector), 16);
  r->packedColor = 0xFFFFFFFFu;
  r->block = 0;
  effKindInstanceCopyParams(kFlashLayout, a, params, row.paramSize);
  return a;
}

FlashQuadInstance* FlashQuadCreateFromScript(void* node_data) {
  if (!node_data) return nullptr;
  const auto* n = static_cast<const EffNodeKind*>(node_data);
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  if (!params) return nullptr;
  // Resource type 4: the variant makes its block without the node's resource.
  const GuestAddress resource = n->subtype == 4 ? 0 : mdlEffectResolveRelPtrB(node_data);
  const void* p = qz_g2h(params);
  // The create handler gets the node's own parameters, not the record's copy.
  return record_at(build(uint16_t(n->variant), p, [&](const EffVariantRow& row, GuestAddress) {
    return row_create_block(row, p, resource);
  }));
}
QZ_PATCH(0x69C028, FlashQuadCreateFromScript, "pp");

GuestAddress FlashQuadCopyAllocFromRecord(GuestAddress source) {
  const FlashQuadInstance* s = record_at(source);
  if (!s) return 0;
  return build(uint32_t(s->variant), qz_g2h(s->params), [&](const EffVariantRow& row, GuestAddress) {
    return row.rowClone ? effVariantRowClone(row, source) : row_create_block(row, qz_g2h(s->params), 0);
  });
}
QZ_PATCH(0x69C03C, FlashQuadCopyAllocFromRecord, "ii");

int32_t FlashQuadAdvanceAndUpdate(GuestAddress record) {
  effKindInstanceAdvanceAndQueue(kFlashLayout, kFlashVariants, record);
  return 0;
}
QZ_PATCH(0x69C02C, FlashQuadAdvanceAndUpdate, "ii");

int32_t FlashQuadAdvance(FlashQuadInstance* record) {
  effKindInstanceAdvance(kFlashLayout, kFlashVariants, guest_of(record));
  return 0;
}
QZ_PATCH(0x69C030, FlashQuadAdvance, "ip");

int32_t FlashQuadUpdateIfActive(FlashQuadInstance* record) {
  effKindInstanceQueueIfActive(kFlashLayout, kFlashVariants, guest_of(record));
  return 0;
}
QZ_PATCH(0x69C034, FlashQuadUpdateIfActive, "ip");

int32_t FlashQuadDestroy(FlashQuadInstance* record) {
  if (record) effKindInstanceDestroy(kFlashLayout, kFlashVariants, guest_of(record), record->block);
  return 0;
}
QZ_PATCH(0x69C038, FlashQuadDestroy, "ip");

int32_t FlashQuadStop(FlashQuadInstance* record) {
  effKindInstanceStop(kFlashLayout, kFlashVariants, guest_of(record));
  return 0;
}
QZ_PATCH(0x69C044, FlashQuadStop, "ip");

int32_t FlashQuadSetFirstQuad(FlashQuadInstance* record, const float* position) {
  if (record && position) std::memcpy(record->position, position, 16);
  return 0;
}
QZ_PATCH(0x69C048, FlashQuadSetFirstQuad, "ipp");

int32_t FlashQuadSetSecondQuad(FlashQuadInstance* record, const float* rotation) {
  if (record && rotation) std::memcpy(record->rotation, rotation, 16);
  return 0;
}
QZ_PATCH(0x69C04C, FlashQuadSetSecondQuad, "ipp");

int32_t FlashQuadSetUniformScale(FlashQuadInstance* record, float scale) {
  if (record) record->scale[0] = record->scale[1] = record->scale[2] = scale;
  return 0;
}
QZ_PATCH(0x69C050, FlashQuadSetUniformScale, "ipx");

int32_t FlashQuadSetScaleVec3(FlashQuadInstance* record, const float* scale) {
  if (record && scale) std::memcpy(record->scale, scale, 12);
  return 0;
}
QZ_PATCH(0x69C054, FlashQuadSetScaleVec3, "ipp");

int32_t FlashQuadSetPackedColor(FlashQuadInstance* record, uint32_t colour) {
  if (record) record->packedColor = colour;
  return 0;
}
QZ_PATCH(0x69C058, FlashQuadSetPackedColor, "ipi");

void effFlashQueueDraw(FlashQuadInstance* r) {
  const EffFlashBlock* fb = effFlashBlockOf(r);
  if (!fb || !fb->geometry) return;
  const uint8_t* p = effFlashParamBytes(r);
  const auto* params = reinterpret_cast<const EffFlashParams*>(p);
  const uint32_t duration = params->duration;
  if (duration != 0 && uint32_t(r->frameCounter) > duration) return;
  const uint32_t key = mdlEffectSamplePackedColor(&params->colorKeys, &params->envelope, r->frameCounter,
                                                  int32_t(duration));
  auto* g = qz_guest_ptr<EffGeometryBlock>(fb->geometry);
  if (auto* m = g->material ? qz_guest_ptr<SgpMaterial>(g->material) : nullptr) {
    const uint32_t c = effModulateColor(key, r->packedColor);
    for (int i = 0; i < 4; ++i) m->colour[i] = uint8_t(c >> (8 * i));
    if (m->colour[3] == 255) m->colour[3] = 254;
  }
  FUN_003238d0(g, r->position, r->rotation, r->scale);
  g->drawFlags = int16_t((g->drawFlags & ~1) | (p[kFlashDepthTestAt] != 0 ? 1 : 0));
  uint16_t slot;
  std::memcpy(&slot, p + kFlashQueueSlotAt, 2);
  mdlEffectQueueCallback(fb->geometry, slot);
}
