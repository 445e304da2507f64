// The flash-quad kind's console data planted at its guest addresses for tests and benchmarks:
// rows 1 to 6 of the flash variant table hold console function addresses that the program's own
// patch rows then bind (rows 0 and 7 to 9 empty here), the three triangle index tables, the offset
// tables T1 to T4, the full turn G and the default scale U, each in a plausible and an odd value
// set. And instances made and cloned as the kind's instance layer makes them.
#pragma once
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_flash.h"
#include "epl_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace flashtest {

inline GuestAddress index_table(uint32_t variant) {
  return variant == 1 ? kFlashRotatingIndices : variant <= 3 ? kFlashRadialIndices : kFlashQuadIndices;
}

// The values; flash_model.py holds the same.
constexpr float kTables[2][4][6] = {
    {{0.0f, 0.4f, 0.8f, 1.0f, 0.8f, 0.4f},
     {1.0f, 0.8f, 0.4f, 0.0f, -0.4f, -0.8f},
     {0.0f, -0.4f, -0.8f, -1.0f, -0.8f, -0.4f},
     {-1.0f, -0.8f, -0.4f, 0.0f, 0.4f, 0.8f}},
    {{0.3f, -0.7f, 1.1f, 0.05f, 2.5f, -1.3f},
     {0.9f, 0.1f, -0.6f, 1.7f, -0.2f, 0.45f},
     {-0.15f, 0.65f, -1.9f, 0.33f, 1.2f, -0.05f},
     {0.25f, -1.1f, 0.7f, -0.35f, 1.6f, 0.01f}}};
constexpr uint32_t kFullTurnBits[2] = {0x40C90FDB, 0x3F9DF3B6};
constexpr float kScale[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.5f, 0.75f, 1.25f, 0.5f}};

inline void plant_console_data(bool odd = false) {
  for (uint32_t v = 0; v < kFlashVariantRows; ++v)
    for (uint32_t w = 0; w < 7; ++w) {
      const bool used = v >= 1 && v <= 6;
      const bool no_clone = w == 3 && v <= 3;
      const uint32_t word = !used || no_clone ? 0 : w == 6 ? epltest::kFlashParamsSize[v] : 0x33A000 + 0x40 * v + 4 * w;
      qz_guest_write32(kFlashVariantTable + kFlashVariantRowBytes * v + 4 * w, word);
    }
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if (loc >= kFlashVariantTable && loc < kFlashVariantTable + kFlashVariantRowBytes * kFlashVariantRows)
      rows.push_back(qzpc_patch_table[i]);
  }
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  // Petal: tip edge 0-1, near corners 2 and 4 around the centre 3.
  const int16_t petal[9] = {2, 0, 3, 0, 1, 3, 1, 4, 3};
  // Spike: a fan around the centre 0 through the ring 1..12.
  int16_t spike[36];
  for (int k = 0; k < 12; ++k) spike[3 * k] = 0, spike[3 * k + 1] = int16_t(1 + k), spike[3 * k + 2] = int16_t(1 + (k + 1) % 12);
  const int16_t quad[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(qz_g2h(kFlashRotatingIndices), petal, sizeof petal);
  std::memcpy(qz_g2h(kFlashRadialIndices), spike, sizeof spike);
  std::memcpy(qz_g2h(kFlashQuadIndices), quad, sizeof quad);
  const GuestAddress tables[4] = {kFlashTable1, kFlashTable2, kFlashTable3, kFlashTable4};
  for (int t = 0; t < 4; ++t) std::memcpy(qz_g2h(tables[t]), kTables[odd][t], 24);
  qz_guest_write32(kFlashFullTurn, kFullTurnBits[odd]);
  std::memcpy(qz_g2h(kFlashDefaultScale), kScale[odd], 16);
}

// The header defaults of a new instance.
inline FlashQuadInstance* start_header(GuestAddress a) {
  auto* t = qz_guest_ptr<FlashQuadInstance>(a);
  for (float* q : {t->position, t->rotation}) q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
  std::memcpy(t->scaleVector, qz_g2h(kFlashDefaultScale), 16);
  t->packedColor = 0xFFFFFFFFu;
  return t;
}
// Stores the block the row made and runs rowInit; a refused block releases the instance.
inline GuestAddress finish(GuestAddress a, const EffVariantRow& row, GuestAddress made) {
  if (!made) {
    effKindInstanceRelease(a);
    return 0;
  }
  effKindInstanceSetState(kFlashQuadLayout, a, made);
  effVariantRowInit(row, a);
  return a;
}

// What the instance layer does on creation from a node: header defaults, the parameter copy,
// rowCreate with the node's block (and image for variants 4 to 6), rowInit. 0 when refused.
inline GuestAddress create_instance(uint32_t variant, GuestAddress node_block, GuestAddress image) {
  EffVariantRow row;
  if (!effVariantRowRead(kFlashVariants, variant, &row)) return 0;
  const GuestAddress a = effKindInstanceAlloc(kFlashQuadLayout, variant, row.paramSize);
  if (!a) return 0;
  start_header(a);
  effKindInstanceCopyParams(kFlashQuadLayout, a, qz_g2h(node_block), row.paramSize);
  GuestAddress made;
  if (variant >= 4)
    made = qz_h2g(qz_fn_call_target<void*(void*, void*)>(row.rowCreate, qz_fn_sig_parse("ppp"))(
        qz_g2h(node_block), image ? qz_g2h(image) : nullptr));
  else
    made = effVariantRowCreate(row, qz_g2h(node_block));
  return finish(a, row, made);
}

// What the instance layer does on creation from an existing instance: the source's copy,
// rowClone (or rowCreate with the copy and no image where the row has none), rowInit.
inline GuestAddress clone_instance(GuestAddress source) {
  const auto* s = qz_guest_ptr<FlashQuadInstance>(source);
  EffVariantRow row;
  if (!effVariantRowRead(kFlashVariants, s->variant, &row)) return 0;
  const GuestAddress a = effKindInstanceAlloc(kFlashQuadLayout, s->variant, row.paramSize);
  if (!a) return 0;
  auto* t = start_header(a);
  effKindInstanceCopyParams(kFlashQuadLayout, a, qz_g2h(s->params), row.paramSize);
  GuestAddress made;
  if (row.rowClone)
    made = effVariantRowClone(row, source);
  else
    made = effVariantRowCreate(row, qz_g2h(t->params));
  return finish(a, row, made);
}

// The block of the bit-exact cases: one slot, drawn for the third time on the fourth tick.
constexpr uint32_t kModelSeed = 0x00C0FFEE;
constexpr int kModelTicks = 4;
inline epltest::FlashParamsSpec model_spec(uint16_t variant) {
  epltest::FlashParamsSpec s = epltest::flash_spec(variant);
  s.slotCount = 1;
  s.spawnPerTick = 1;
  s.slotLife = 8;
  s.innerColor = 0xC0FF8040u;
  s.outerColor = 0x60C0E0FFu;
  return s;
}

}  // namespace flashtest
