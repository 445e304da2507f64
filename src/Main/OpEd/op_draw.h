// The drawing calls the opening's full-screen quads go through: engine render states, console
// render states and the engine's immediate 2D triangle. Tests put recording stand-ins in place.
#pragma once
#include <cstdint>

struct SgIm2DVertex;
struct BpQuad;

struct OpDrawCalls {
  void (*render_state)(uint32_t state, uint32_t value);  // the device record's set-render-state entry
  int (*gs_state)(int32_t state, uint32_t value);        // SgpGsRenderStateSet
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
};
void opDrawUseCalls(const OpDrawCalls* calls);  // null: the engine's own
const OpDrawCalls& opDrawCalls();

// Engine render states the opening sets before its quads.
constexpr uint32_t kOpStateRaster = 1, kOpStateDepthTest = 6, kOpStateDepthWrite = 8, kOpStateFilter = 9;
constexpr uint32_t kOpFilterLinear = 2;
// The quad as the two triangles (0, 1, 2) and (0, 2, 3).
void opDrawQuad(BpQuad* quad);
