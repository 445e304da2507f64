// The track and ring kinds' console data planted at its guest addresses for tests and benchmarks:
// the kind table rows of kinds 2, 15 and 12 and rows 1 to 3 of the ring variant table hold console
// function addresses that the program's own patch rows then bind (row 0 empty); the strip, cap,
// band and spike index tables; the default colour, the cap's nose factor h, the full turn G, the
// side vector U, the scale vector, the rest vector; a scripted emitter shape in row 4 of the
// emitter shape table; and a main camera looking along +z from an identity frame.
#pragma once
#include <cstring>
#include <functional>
#include <vector>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_ribbon.h"
#include "Graphics/Effect/eff_ring.h"
#include "Graphics/Effect/eff_track.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"

namespace ringtest {

constexpr GuestAddress kCamera = 0x6B8000;
constexpr GuestAddress kRestVector = 0x957A90;
constexpr GuestAddress kScratchVector = 0x69C4D0;
constexpr uint32_t kCircleParamSize = 108, kSpokeParamSize = 208;
// The scripted shape: row 4 of the emitter shape table, its words bound to the functions below.
constexpr uint16_t kScriptShape = 4;
constexpr GuestAddress kScriptShapeFns = 0x6F7600;
constexpr int32_t kScriptShapeParams = 0xC8;

// What the scripted shape does each tick: called with the emitter (ticks before the increment).
inline std::function<void(EffEmitter*)>& script() {
  static std::function<void(EffEmitter*)> s;
  return s;
}
inline std::vector<float>& scales_seen() {
  static std::vector<float> s;
  return s;
}
inline int32_t script_update(EffEmitter* e) {
  if (script()) script()(e);
  return 0;
}
inline int32_t script_scale(EffEmitter*, float s) { return scales_seen().push_back(s), 0; }

struct Console {
  uint32_t defaultColour = 0x80406080u;
  float capNose = 0.25f;
  float fullTurn = 6.2831855f;
  float side[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float rest[4] = {0.0f, -100.0f, 0.0f, 0.0f};
};

inline void bind_rows(GuestAddress from, GuestAddress to, std::vector<const QzPatchRow*>& rows) {
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if (loc >= from && loc < to) rows.push_back(qzpc_patch_table[i]);
  }
}

inline void plant_console_data(const Console& c = {}) {
  struct KindRow {
    uint32_t kind, empty;
  } kinds[] = {{kTrackKind, (1u << 6) | (1u << 11)}, {kTrackResourceKind, (1u << 6) | (1u << 11)}, {kRingKind, 1u << 6}};
  std::vector<const QzPatchRow*> rows;
  for (const KindRow& k : kinds) {
    const GuestAddress row = kEffKindTable + kEffKindRowBytes * k.kind;
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
      qz_guest_write32(row + 4 * s, (k.empty >> s) & 1 ? 0 : 0x338000 + 0x40 * k.kind + 4 * s);
    bind_rows(row, row + kEffKindRowBytes, rows);
  }
  for (uint32_t v = 0; v < kRingVariantRows; ++v)
    for (uint32_t w = 0; w < 6; ++w) {
      const uint32_t size = v == kRingSpokes ? kSpokeParamSize : kCircleParamSize;
      qz_guest_write32(kRingVariantTable + 24 * v + 4 * w, v == 0 ? 0 : w == 5 ? size : 0x339400 + 0x40 * v + 4 * w);
    }
  bind_rows(kRingVariantTable, kRingVariantTable + 24 * kRingVariantRows, rows);
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});

  const int16_t strip[12] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
  const int16_t cap[18] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7};
  const int16_t band[18] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6};
  const int16_t spike[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(qz_g2h(kRibbonStripPattern), strip, sizeof strip);
  std::memcpy(qz_g2h(kRibbonCapPattern), cap, sizeof cap);
  std::memcpy(qz_g2h(kRingBandPattern), band, sizeof band);
  std::memcpy(qz_g2h(kRingSpokePattern), spike, sizeof spike);
  qz_guest_write32(kEffDefaultColorWord, c.defaultColour);
  std::memcpy(qz_g2h(kRibbonCapNose), &c.capNose, 4);
  std::memcpy(qz_g2h(kRingFullTurn), &c.fullTurn, 4);
  std::memcpy(qz_g2h(kRibbonSideVector), c.side, 16);
  std::memcpy(qz_g2h(kRingScaleVector), c.scale, 16);
  std::memcpy(qz_g2h(kRestVector), c.rest, 16);
  std::memset(qz_g2h(kScratchVector), 0, 16);

  const GuestAddress shape = kEffEmitterShapeTable + 16u * kScriptShape;
  qz_fn_register_sig(kScriptShapeFns, reinterpret_cast<const void*>(&script_update), "ip");
  qz_fn_register_sig(kScriptShapeFns + 4, reinterpret_cast<const void*>(&script_scale), "ipx");
  qz_guest_write32(shape, kScriptShapeFns);
  qz_guest_write32(shape + 4, kScriptShapeFns + 4);
  qz_guest_write32(shape + 8, 0);
  qz_guest_write32(shape + 12, uint32_t(kScriptShapeParams));
  script() = nullptr;
  scales_seen().clear();
}

// The main camera (its frame made on the engine, which must be open), looking along +z.
inline void plant_camera() {
  std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
  qz_guest_ptr<SgCamera>(kCamera)->frame = qz_h2g(qzsg_SgFrameCreate());
  qz_guest_write32(kwln::kMainCamera, kCamera);
}

}  // namespace ringtest
