// The flash kind's console data planted at its guest addresses for tests: kind 10's row of the
// kind table and rows 7 and 8 of the flash variant table hold console function addresses that the
// program's own patch rows then bind (every other row empty), the two triangle index tables, the
// angle range Q and the unit vector U; and parameter blocks for the two variants.
#pragma once
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_flash_box.h"
#include "Graphics/Effect/eff_kind.h"
#include "platform/runtime/bindings.h"

namespace flashtest {

inline void set_angle_range(float q) { std::memcpy(qz_g2h(kFlashAngleRange), &q, 4); }

inline void plant_console_data() {
  const GuestAddress row = kEffKindTable + kEffKindRowBytes * kFlashKind;
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s) qz_guest_write32(row + 4 * s, s == 6 ? 0 : 0x33A000 + 4 * s);
  for (uint32_t v = 0; v < kFlashVariantRows; ++v)
    for (uint32_t w = 0; w < 7; ++w) {
      uint32_t word = 0;
      if (v == 7) word = w == 6 ? sizeof(FlashBoxParams) : w == 3 ? 0 : 0x33B000 + 0x40 * v + 4 * w;
      if (v == 8) word = w == 6 ? sizeof(FlashAgedBoxParams) : 0x33B000 + 0x40 * v + 4 * w;
      qz_guest_write32(kFlashVariantTable + 28 * v + 4 * w, word);
    }
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if ((loc >= row && loc < row + kEffKindRowBytes) ||
        (loc >= kFlashVariantTable + 28 * 7 && loc < kFlashVariantTable + 28 * 9))
      rows.push_back(qzpc_patch_table[i]);
  }
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  const int16_t blade[9] = {2, 3, 0, 0, 3, 1, 1, 3, 4}, quad[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(qz_g2h(kFlashBoxIndices), blade, sizeof blade);
  std::memcpy(qz_g2h(kFlashAgedBoxIndices), quad, sizeof quad);
  set_angle_range(6.2831855f);
  const float unit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(qz_g2h(kFlashUnitVector), unit, 16);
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
