// The wind kind's console data planted at its guest addresses for tests and benchmarks: kind
// 16's row of the kind table and rows 1 to 3 of the wind variant table hold console function
// addresses that the program's own patch rows then bind (row 0 empty), the band index table of
// 6 triangles between rows of 4 (shared with the ring kind), the start scale, the default
// material colour and the full-turn constant; and a parameter-block builder.
#pragma once
#include <cstring>
#include <map>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_wind.h"
#include "platform/runtime/bindings.h"

namespace windtest {

constexpr uint32_t kParamSize = 248;

struct Console {
  uint32_t defaultColour = 0xFF808080u;
  float fullTurn = 6.2831855f;
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

inline void plant_console_data(const Console& c = Console{}) {
  const GuestAddress row = kEffKindTable + kEffKindRowBytes * kWindKind;
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s) qz_guest_write32(row + 4 * s, s == 6 ? 0 : 0x33A000 + 4 * s);
  for (uint32_t v = 0; v < kWindVariantRows; ++v)
    for (uint32_t w = 0; w < 7; ++w)
      qz_guest_write32(kWindVariantTable + 28 * v + 4 * w, v == 0 ? 0 : w == 6 ? kParamSize : 0x33A100 + 0x40 * v + 4 * w);
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if ((loc >= row && loc < row + kEffKindRowBytes) ||
        (loc >= kWindVariantTable && loc < kWindVariantTable + 28 * kWindVariantRows))
      rows.push_back(qzpc_patch_table[i]);
  }
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  const int16_t band[18] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6};
  std::memcpy(qz_g2h(kWindStripPattern), band, sizeof band);
  qz_guest_write32(kWindDefaultColour, c.defaultColour);
  std::memcpy(qz_g2h(kWindFullTurn), &c.fullTurn, 4);
  std::memcpy(qz_g2h(kWindScaleVector), c.scale, 16);
}

// A wind parameter block: colour tracks holding their start colour, the common fields and the
// variant fields by offset (168 and on).
struct ParamsSpec {
  uint32_t colour = 0xFFFFFFFFu, alpha = 255;
  uint16_t queueSlot = 0;
  uint32_t duration = 0;
  int32_t stripCount = 1;
  uint32_t stripColour = 0xFFFFFFFFu, stripAlpha = 255;
  float vertexFadeIn = 0.25f, vertexFadeOut = 0.75f;
  uint32_t life = 10, spawnPerFrame = 1;
  uint8_t respawn = 0, prewarm = 0, zTest = 1;
  int32_t segments = 3;
  float uExtent = 1.0f, vLength = 2.0f, vVariance = 0.5f, vScroll = 0.1f;
  std::map<uint32_t, float> fields;
  std::vector<uint8_t> build() const {
    std::vector<uint8_t> b(kParamSize, 0);
    auto put = [&](uint32_t at, const auto& v) { std::memcpy(b.data() + at, &v, sizeof v); };
    put(0, uint8_t(3));
    put(4, colour);
    put(36, alpha);
    put(40, queueSlot);
    put(44, 0.0f);
    put(48, 1.0f);
    put(52, duration);
    put(56, stripCount);
    put(60, uint8_t(3));
    put(64, stripColour);
    put(96, stripAlpha);
    put(104, 0.0f);
    put(108, 1.0f);
    put(120, vertexFadeIn);
    put(124, vertexFadeOut);
    put(128, life);
    put(132, spawnPerFrame);
    put(136, respawn);
    put(140, segments);
    put(144, uExtent);
    put(152, vLength);
    put(156, vVariance);
    put(164, vScroll);
    for (const auto& [at, v] : fields) put(at, v);
    put(184, prewarm);
    put(185, zTest);
    return b;
  }
};

// The variant fields of the model cases (wind_model.py).
inline std::map<uint32_t, float> model_fields(uint32_t variant) {
  std::map<uint32_t, float> m = {{168, 1.5f}, {172, 0.5f}, {176, 4.0f},  {180, 0.5f},
                                 {188, 10.0f}, {192, 0.5f}, {196, 20.0f}, {200, 0.5f}};
  if (variant == kWindFunnel)
    m.insert({{204, 30.0f}, {208, 0.5f}, {212, 60.0f}, {216, 0.5f}, {224, 0.5f}, {228, 0.4f}, {232, 8.0f},
              {236, 0.15f}, {240, 0.5f}, {244, 0.01f}});
  else if (variant == kWindFallingFunnel)
    m.insert({{204, 50.0f}, {208, 0.15f}, {212, 0.5f}, {216, 0.01f}, {220, 1.5f}, {224, 0.5f}, {228, 0.05f},
              {232, 0.5f}, {236, 0.3f}, {240, 5.0f}});
  else
    m.insert({{204, -0.12f}, {208, 0.5f}, {212, 0.005f}});
  return m;
}

}  // namespace windtest
