// The flash kind's console data planted at its guest addresses for tests and benchmarks: kind
// 10's row of the kind table and rows 1 to 8 of the flash variant table hold console function
// addresses that the program's own patch rows then bind (rows 0 and 9 empty), the three triangle
// index tables, the offset tables T1 to T4, the full turn (angle range) and the unit vector, each
// in a plausible and an odd value set; parameter blocks for the box variants; and instances made
// and cloned as the kind's slots make them.
#pragma once
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_flash_box.h"
#include "Graphics/Effect/eff_kind.h"
#include "epl_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace flashtest {

inline void set_angle_range(float q) { std::memcpy(qz_g2h(kFlashAngleRange), &q, 4); }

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
  const GuestAddress kind_row = kEffKindTable + kEffKindRowBytes * kFlashKind;
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s) qz_guest_write32(kind_row + 4 * s, s == 6 ? 0 : 0x33A000 + 4 * s);
  for (uint32_t v = 0; v < kFlashVariantRows; ++v)
    for (uint32_t w = 0; w < 7; ++w) {
      uint32_t word = 0;
      const uint32_t fn = 0x33B000 + 0x40 * v + 4 * w;
      if (v >= 1 && v <= 6) word = w == 3 && v <= 3 ? 0 : w == 6 ? epltest::kFlashParamsSize[v] : fn;
      if (v == 7) word = w == 6 ? sizeof(FlashBoxParams) : w == 3 ? 0 : fn;
      if (v == 8) word = w == 6 ? sizeof(FlashAgedBoxParams) : fn;
      qz_guest_write32(kFlashVariantTable + kFlashVariantRowBytes * v + 4 * w, word);
    }
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if ((loc >= kind_row && loc < kind_row + kEffKindRowBytes) ||
        (loc >= kFlashVariantTable && loc < kFlashVariantTable + kFlashVariantRowBytes * kFlashVariantRows))
      rows.push_back(qzpc_patch_table[i]);
  }
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  // Blade (petal): three triangles around the centre 3, tip edge 0-1, near corners 2 and 4.
  const int16_t blade[9] = {2, 3, 0, 0, 3, 1, 1, 3, 4};
  // Spike: a fan around the centre 0 through the ring 1..12.
  int16_t spike[36];
  for (int k = 0; k < 12; ++k) spike[3 * k] = 0, spike[3 * k + 1] = int16_t(1 + k), spike[3 * k + 2] = int16_t(1 + (k + 1) % 12);
  const int16_t quad[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(qz_g2h(kFlashRotatingIndices), blade, sizeof blade);
  std::memcpy(qz_g2h(kFlashRadialIndices), spike, sizeof spike);
  std::memcpy(qz_g2h(kFlashQuadIndices), quad, sizeof quad);
  const GuestAddress tables[4] = {kFlashTable1, kFlashTable2, kFlashTable3, kFlashTable4};
  for (int t = 0; t < 4; ++t) std::memcpy(qz_g2h(tables[t]), kTables[odd][t], 24);
  qz_guest_write32(kFlashFullTurn, kFullTurnBits[odd]);
  std::memcpy(qz_g2h(kFlashUnitVector), kScale[odd], 16);
}

// Stores the block the row made and runs rowInit; a refused block releases the instance.
inline GuestAddress finish(GuestAddress a, const EffVariantRow& row, GuestAddress made) {
  if (!made) {
    effKindInstanceRelease(a);
    return 0;
  }
  effKindInstanceSetState(kFlashLayout, a, made);
  effVariantRowInit(row, a);
  return a;
}

// What the kind's create slot does with a node's parameter block and image (0 for a node of
// resource type 4): the record with its copy, rowCreate with the node's block and image, rowInit.
// 0 when refused.
inline GuestAddress create_instance(uint32_t variant, GuestAddress node_block, GuestAddress image) {
  EffVariantRow row;
  if (!effVariantRowRead(kFlashVariants, variant, &row)) return 0;
  const GuestAddress a = FlashQuadAllocInstance(variant, qz_g2h(node_block));
  if (!a) return 0;
  const GuestAddress made = qz_h2g(qz_fn_call_target<void*(void*, void*)>(row.rowCreate, qz_fn_sig_parse("ppp"))(
      qz_g2h(node_block), image ? qz_g2h(image) : nullptr));
  return finish(a, row, made);
}

// The kind's own copy slot: the source's copy, rowClone (or rowCreate with the copy and no image
// where the row has none), rowInit.
inline GuestAddress clone_instance(GuestAddress source) { return FlashQuadCopyAllocFromRecord(source); }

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

// White keys at full alpha without fades, queue slot 2, endless.
inline void white_head(FlashRingParams& r) {
  std::memset(&r, 0, sizeof r);
  r.head.colorKeys.mode = 3;
  r.head.colorKeys.startColor = r.head.colorKeys.endColor = 0xFFFFFFFFu;
  r.head.colorKeys.midColor1 = r.head.colorKeys.midColor2 = 0xFFFFFFFFu;
  r.head.envelope = EffAlphaEnvelope{255, 2, 0.0f, 1.0f};
  r.head.elementCount = 8;
  r.fadeIn = 0.2f, r.fadeOut = 0.7f;
  r.life = 20;
  r.spawnPerFrame = 2;
  r.repeat = 1;
}

inline FlashBoxParams box_params() {
  FlashBoxParams p{};
  white_head(p.ring);
  p.colorA = 0x00FFC040u, p.colorB = 0x00FFFFFFu;
  p.baseHalfWidth = 1.5f, p.tipHalfWidth = 0.5f, p.widthSpread = 0.2f;
  p.heightStart = {8.0f, 0.3f}, p.heightEnd = {14.0f, 0.3f};
  p.radiusStart = {10.0f, 0.1f}, p.radiusEnd = {20.0f, 0.1f};
  p.tiltStart = {0.3f, 0.2f}, p.tiltEnd = {0.6f, 0.2f};
  p.angularSpeed = {0.02f, 0.5f};
  return p;
}

inline FlashAgedBoxParams aged_params() {
  FlashAgedBoxParams p{};
  white_head(p.ring);
  p.colorA = 0xFF2060FFu, p.colorB = 0x40FFE0A0u;
  p.halfWidth = {1.5f, 0.2f}, p.halfHeight = {2.0f, 0.2f};
  p.radiusStart = {5.0f, 0.1f}, p.radiusEnd = {15.0f, 0.1f};
  p.tilt = {0.5f, 0.3f};
  p.speed = {0.5f, 0.3f};
  p.accel = -0.01f;
  return p;
}

}  // namespace flashtest
