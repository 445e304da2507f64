// The opening's own fade, and the drawing seam its quads and the logos' share.
#include "Main/OpEd/op_fade.h"

#include <cstring>

#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"

namespace {

// Draws a full-screen colour quad whose alpha rises or falls over a set number of frames, and
// holds the table of drawing calls that quads are sent through. opFadeInit binds the caller's
// work, opFadeStart gives the length and a second call picks the direction. opFadeUpdate then
// counts frames and rewrites the quad's colour, which opFadeDraw submits. Because opFadeStart
// clears the direction, it has to come before opFadeStartIn or opFadeStartOut.
constexpr const char* kSource = "src/Main/OpEd/op_fade";
// Console render states of the fade quad: the alpha test word, and 0x44, which blends the source
// colour over the frame by the source alpha.
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendSourceAlpha = 0x44;

const OpDrawCalls kOwnDraw = {kwln::set_render_state, SgpGsRenderStateSet, kwln::im2d_render_triangle};
const OpDrawCalls* sDraw = &kOwnDraw;

// The module global word of the bound part.
GuestAddress sWork = 0;

OpFadeWork* bound(int line) {
  if (!sWork) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<OpFadeWork>(sWork);
}

}  // namespace

void opDrawUseCalls(const OpDrawCalls* calls) { sDraw = calls ? calls : &kOwnDraw; }
const OpDrawCalls& opDrawCalls() { return *sDraw; }

void opDrawQuad(BpQuad* quad) {
  // The cast relies on BpQuad being four SgIm2DVertex in a row, ordered around the rectangle, so
  // that both triangles share the diagonal from 0 to 2.
  auto* v = reinterpret_cast<SgIm2DVertex*>(quad);
  sDraw->triangle(v, 4, 0, 1, 2);
  sDraw->triangle(v, 4, 0, 2, 3);
}

OpFadeWork* opFadeWork() { return sWork ? qz_guest_ptr<OpFadeWork>(sWork) : nullptr; }

void opFadeInit(OpFadeWork* part) {
  part->flags = 0;
  const float uv[4] = {0, 0, 0, 0};
  func_0021eb80(&part->quad, uv);
  const BpRect screen = {0, 0, 640, 448};
  bpTexSetQuadRect(&part->quad, &screen);
  part->direction = kOpFadeNone;
  part->duration = 0;
  part->counter = 0;
  const uint8_t black[4] = {0, 0, 0, 255};
  std::memcpy(part->colour, black, 4);
  sWork = qz_h2g(part);
}

void opFadeShutdown() {
  if (bound(70)) sWork = 0;
}

void opFadeSetColor(const uint8_t* rgba) {
  if (OpFadeWork* w = bound(80)) std::memcpy(w->colour, rgba, 4);
}

void opFadeStart(int32_t frames) {
  OpFadeWork* w = bound(90);
  if (!w) return;
  w->duration = frames;
  // With no direction the factor in opFadeUpdate stays 0, so the quad is clear until a direction
  // is chosen.
  w->direction = kOpFadeNone;
}

void opFadeStartIn() {
  OpFadeWork* w = bound(100);
  if (!w) return;
  w->counter = 0;
  w->direction = kOpFadeCover;
  w->flags |= kOpFadeRunning;
}

void opFadeStartOut() {
  OpFadeWork* w = bound(110);
  if (!w) return;
  w->counter = 0;
  w->direction = kOpFadeUncover;
  w->flags |= kOpFadeRunning;
}

void opFadeIn() {
  OpFadeWork* w = bound(120);
  if (!w) return;
  w->direction = kOpFadeCover;
  // A counter already at the duration makes the next update give the end state at once, without
  // raising the running flag.
  w->counter = w->duration;
}

void opFadeOut() {
  OpFadeWork* w = bound(130);
  if (!w) return;
  w->direction = kOpFadeUncover;
  w->counter = w->duration;
}

uint32_t opFadeIsRunning() {
  OpFadeWork* w = bound(140);
  return w ? (w->flags & kOpFadeRunning) : 0;
}

void opFadeUpdate() {
  OpFadeWork* w = bound(150);
  if (!w) return;
  // The flag drops one update after the counter fills: with 20 frames, updates 1 to 20 count and
  // the 21st ends the fade.
  if (w->counter < w->duration)
    ++w->counter;
  else
    w->flags &= ~kOpFadeRunning;
  float factor = 0.0f;
  // A duration of 0 skips the division and counts as finished.
  const float done = w->duration ? qzpc_ee_div(static_cast<float>(w->counter), static_cast<float>(w->duration)) : 1.0f;
  if (w->direction == kOpFadeCover) factor = done;
  if (w->direction == kOpFadeUncover) factor = w->duration ? qzpc_ee_sub(1.0f, done) : 0.0f;
  // With alpha 255 and 5 of 20 frames done, covering gives 63 and uncovering 191.
  const uint8_t rgba[4] = {w->colour[0], w->colour[1], w->colour[2],
                           static_cast<uint8_t>(qzpc_ee_ftoi(static_cast<float>(w->colour[3]) * factor))};
  bpTexSetQuadColor(&w->quad, rgba);
}

void opFadeDraw() {
  OpFadeWork* w = bound(170);
  if (!w) return;
  sDraw->render_state(kOpStateDepthWrite, 0);
  sDraw->render_state(kOpStateDepthTest, 0);
  sDraw->render_state(kOpStateFilter, kOpFilterLinear);
  sDraw->gs_state(3, kGsTestWord);
  sDraw->gs_state(2, kGsBlendSourceAlpha);
  sDraw->render_state(kOpStateRaster, 0);
  opDrawQuad(&w->quad);
}
