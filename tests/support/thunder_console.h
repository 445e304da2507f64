// The lightning kind's console data planted at its guest addresses for tests, benchmarks and fuzz
// targets: kind 13's row of the kind table and rows 1, 3 and 4 of the Thunder variant table hold
// console function addresses that the program's own patch rows then bind (rows 0 and 2 empty),
// the strip index pattern, the axis and width vectors, the tilt and amplitude factors, and a main
// camera looking along +z from an identity frame.
#pragma once
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"

namespace thundertest {

constexpr GuestAddress kCamera = 0x6B8000;
constexpr uint32_t kParamSize = 172;

inline void plant_console_data(float tilt = 0.1f, float amp_factor = 0.5f) {
  const GuestAddress row = kEffKindTable + kEffKindRowBytes * kThunderKind;
  constexpr uint32_t kEmptySlots = (1u << 6) | (1u << 11);
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
    qz_guest_write32(row + 4 * s, (kEmptySlots >> s) & 1 ? 0 : 0x338000 + 4 * s);
  for (uint32_t v = 0; v < kThunderVariantRows; ++v)
    for (uint32_t w = 0; w < 6; ++w) {
      const bool used = v == 1 || v == 3 || v == 4;
      qz_guest_write32(kThunderVariantTable + 24 * v + 4 * w, !used ? 0 : w == 5 ? kParamSize : 0x339000 + 0x40 * v + 4 * w);
    }
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if ((loc >= row && loc < row + kEffKindRowBytes) ||
        (loc >= kThunderVariantTable && loc < kThunderVariantTable + 24 * kThunderVariantRows))
      rows.push_back(qzpc_patch_table[i]);
  }
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  const int16_t pattern[24] = {0, 1, 6, 0, 6, 5, 1, 2, 7, 1, 7, 6, 2, 3, 8, 2, 8, 7, 3, 4, 9, 3, 9, 8};
  std::memcpy(qz_g2h(kThunderStripPattern), pattern, sizeof pattern);
  const float axis[4] = {0.0f, 1.0f, 0.0f, 0.0f}, width[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(qz_g2h(kThunderAxisVector), axis, 16);
  std::memcpy(qz_g2h(kThunderWidthVector), width, 16);
  std::memcpy(qz_g2h(kThunderTiltFactor), &tilt, 4);
  std::memcpy(qz_g2h(kThunderAmpFactor), &amp_factor, 4);
  const float period = 1.2f, range = 3.1415927f;
  std::memcpy(qz_g2h(kThunderSwingPeriod), &period, 4);
  std::memcpy(qz_g2h(kThunderPhaseRange), &range, 4);
}

// The main camera (its frame made on the engine, which must be open).
inline void plant_camera() {
  std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
  qz_guest_ptr<SgCamera>(kCamera)->frame = qz_h2g(qzsg_SgFrameCreate());
  qz_guest_write32(kwln::kMainCamera, kCamera);
}

}  // namespace thundertest
