// The title screen: the logo group fades in over the intro picture, a glow swells and fades once,
// and bars of light sweep across in three lanes, lit only where the logo's mask has written the
// destination alpha. The outro fades the group out and brings it back smaller at the upper right.
#include "Main/Battle/Panel/op_title.h"

#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/OpEd/op_res.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"
#include "sg/sg_engine.h"

namespace {

// Runs the title animation from a work block supplied by the caller, and separately builds and
// draws triangle meshes. opTitleInit binds the block, opTitle002692d0 sets the frames and starts
// the intro, and opTitleUpdate and opTitleDraw then run once a frame until opTitle002694b0 stops
// them. opTitle00269550 switches the same timer to the outro. Each update places the layers first,
// because the scale found there also shapes the bars. The mesh functions share nothing with the
// work block: a mesh is created, its vertices are visited through a callback, and it is drawn and
// freed.
constexpr const char* kSource = "src/Main/Battle/Panel/op_title";

// Console render states of the layers: test flags (state 3) and blend word (state 2).
constexpr int32_t kGsTest = 3, kGsBlend = 2;
constexpr uint32_t kTestNormal = 0x717FB, kTestGlow = 0x71801;
constexpr uint32_t kBlendAlpha = 0x44, kBlendAdd = 0x48, kBlendMaskAlpha = 0x6A, kBlendDestAlpha = 0x58;

// The module global word of the bound part.
QzGuestWord sWork{0x7CE3AC};  // the title screen work word
// Replaces the engine's generator when set through opTitleUseRandom; passing null there brings the
// engine's back.
uint32_t (*sRandom)() = nullptr;

uint32_t random_draw() { return sRandom ? sRandom() : qzsg_SgpRandom(); }

// The common entry check. With no block bound it reports the caller's number and gives null, so
// every caller has to test the result.
OpTitleWork* bound(int line) {
  if (!sWork) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<OpTitleWork>(sWork);
}

// Frame n of the title sprite set. Mend: a set with fewer frames (a short archive on the disc)
// gives no frame instead of a record past the set's table.
const BpTexFrame* frame(int32_t n) {
  BpTexSet* set = opResGetTitleSprite(0);
  if (!set || n < 0 || static_cast<uint32_t>(n) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, n);
}

float frame_width(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float frame_height(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

// t over n from a: 0 before a, (t - a) / n for n frames, then 1.
float ramp(int32_t t, int32_t n, int32_t a) {
  // A length of 0 makes a clean step at `a`: one of the two tests always returns first, so the
  // division is not reached.
  if (t < a) return 0.0f;
  if (t >= a + n) return 1.0f;
  return qzpc_ee_div(static_cast<float>(t - a), static_cast<float>(n));
}

void set_alpha(BpQuad* quad, float a) {
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(255.0f * a))};
  bpTexSetQuadColor(quad, rgba);
}

// a is the alpha, f the scale, and c and e the x and y displacement. The defaults describe a layer
// at rest, fully visible at full size.
struct Phase {
  float a = 1.0f, f = 1.0f, c = 0.0f, e = 0.0f;
};

// The outro's alpha, scale and displacement of a logo-group layer; (dx2, dy2) is half its way and
// (dx, dy) the whole way.
Phase outro_phase(int32_t t, float dx2, float dy2, float dx, float dy) {
  // Frames 0 to 9 fade out over the first half of the way, 10 and 11 are invisible, and 12 to 31
  // fade in smaller over the second half. For the logo, t = 5 gives alpha 0.5 and x displacement
  // 54.25, and t = 22 gives 0.5 and 162.75.
  Phase p;
  if (t < 0) return p;
  if (t < 10) {
    const float g = qzpc_ee_div(static_cast<float>(t), 10.0f);
    p.a = qzpc_ee_sub(1.0f, g);
    p.c = dx2 * g;
    p.e = dy2 * g;
  } else if (t < 12) {
    p.a = 0.0f;
    p.f = 0.787f;
  } else if (t < 32) {
    const float h = qzpc_ee_div(static_cast<float>(t - 12), 20.0f);
    p.a = h;
    p.f = 0.787f;
    p.c = qzpc_ee_add(dx2 * h, dx2);
    p.e = qzpc_ee_add(dy2 * h, dy2);
  } else {
    p.f = 0.787f;
    p.c = dx;
    p.e = dy;
  }
  return p;
}

// The phase's scale of a logo part at offset (ox, oy): its way from (188, 144) to (405, 23).
Phase part_outro_phase(int32_t t, float ox, float oy) {
  // Only the scale is taken from this call. It depends on t alone, so zero displacements will do.
  const float f = outro_phase(t, 0, 0, 0, 0).f;
  // The scaled offset cancels, so apart from rounding each part travels (217, -121), the same way
  // as the logo, and the group stays together.
  const float dx = qzpc_ee_sub(qzpc_ee_add(405.0f, ox * f), qzpc_ee_add(188.0f, ox * f));
  const float dy = qzpc_ee_sub(qzpc_ee_add(23.0f, oy * f), qzpc_ee_add(144.0f, oy * f));
  return outro_phase(t, qzpc_ee_div(dx, 2.0f), qzpc_ee_div(dy, 2.0f), dx, dy);
}

// A logo-group layer at offset (ox, oy) from the group's origin (188, 144).
void place_part(BpQuad* quad, int32_t n, float ox, float oy, const Phase& p) {
  const BpTexFrame* fr = frame(n);
  // The offset shrinks with the scale, so the parts keep their places relative to the logo. A
  // missing frame gives an empty rectangle.
  const BpRect r = {qzpc_ee_add(qzpc_ee_add(188.0f, ox * p.f), p.c), qzpc_ee_add(qzpc_ee_add(144.0f, oy * p.f), p.e),
                    frame_width(fr) * p.f, frame_height(fr) * p.f};
  bpTexSetQuadRect(quad, &r);
  set_alpha(quad, p.a);
}

// Layers of this frame; gives the mask's scale (sx, sy) the outro's bars follow.
void place_layers(OpTitleWork* w, float* sx, float* sy) {
  const int32_t t = w->timer;
  Phase logo, partA, partB;
  float glow = 0.0f, mask = 0.0f;
  *sx = 1.0f;
  *sy = 1.0f;
  if (w->timerMode == kOpTitleModeIntro) {
    // Logo and part A fade in together over frames 70 to 100, and part B follows over 120 to 165.
    // At t = 85 the first two stand at 0.5.
    logo.a = partA.a = ramp(t, 30, 70);
    partB.a = ramp(t, 45, 120);
    // The glow rises over 35 frames, holds for 30 and falls over 20. From frame 180 on, and
    // through the whole outro, it keeps the initial 0.
    if (t < 95)
      glow = 0.0f;
    else if (t < 130)
      glow = qzpc_ee_div(static_cast<float>(t - 95), 35.0f);
    else if (t < 160)
      glow = 1.0f;
    else if (t < 180)
      glow = qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(t - 160), 20.0f));
    mask = ramp(t, 100, 120);
    const BpRect screen = {0, 0, 640, 448};
    bpTexSetQuadRect(&w->mask, &screen);
  } else {
    logo = outro_phase(t, 108.5f, -60.5f, 217.0f, -121.0f);
    partA = part_outro_phase(t, -8.0f, 84.0f);
    partB = part_outro_phase(t, 182.0f, -6.0f);
    // g runs from 0 to 1 over the outro's first 25 frames. It fades the mask while stretching it
    // to 2.5 times its width and squeezing it to 0.2 of its height.
    const float g = t < 0 ? 0.0f : (t >= 25 ? 1.0f : qzpc_ee_div(static_cast<float>(t), 25.0f));
    mask = qzpc_ee_sub(1.0f, g);
    *sx = qzpc_ee_add(1.5f * g, 1.0f);
    *sy = qzpc_ee_sub(1.0f, 0.8f * g);
    float corners[8] = {0, 0, 640, 0, 640, 448, 0, 448};
    opTitleSetPoly(&w->mask, corners, *sx, *sy);
  }
  place_part(&w->logo, kOpTitleFrameLogo, 0.0f, 0.0f, logo);
  place_part(&w->partA, kOpTitleFramePartA, -8.0f, 84.0f, partA);
  place_part(&w->partB, kOpTitleFramePartB, 182.0f, -6.0f, partB);
  const BpTexFrame* gf = frame(kOpTitleFrameGlow);
  const BpRect glowRect = {368, 137, frame_width(gf), frame_height(gf)};
  bpTexSetQuadRect(&w->glow, &glowRect);
  set_alpha(&w->glow, glow);
  set_alpha(&w->mask, mask);
}

void run_lanes(OpTitleWork* w) {
  for (int32_t lane = 0; lane < kOpTitleLanes; ++lane) {
    OpTitleLane& l = w->lanes[lane];
    // Waits `period` calls and starts a bar on the next one. New periods are 4 to 7, so a lane
    // starts a bar every 5 to 8 updates.
    if (l.counter < l.period) {
      ++l.counter;
      continue;
    }
    l.counter = 0;
    l.period = static_cast<int32_t>((random_draw() & 3) | 4);
    int32_t i = 0;
    while (i < kOpTitleBars && (w->bars[i].flags & kOpTitleBarActive)) ++i;
    // With every bar in use the last one is taken over, which keeps the index inside the array.
    if (i == kOpTitleBars) {
      Q_Assert(kSource, 200);
      i = kOpTitleBars - 1;
    }
    w->bars[i].flags |= kOpTitleBarActive;
    w->bars[i].age = 0;
    w->bars[i].lane = lane;
  }
}

void step_bars(OpTitleWork* w, float sx, float sy) {
  static constexpr float kY[kOpTitleLanes] = {127.0f, 187.0f, 236.0f};
  for (OpTitleBar& b : w->bars) {
    if (!(b.flags & kOpTitleBarActive)) continue;
    // A bar that ends here is free for a new start only in the next update, since run_lanes has
    // already run in this one.
    if (b.age >= kOpTitleBarLife) {
      b.flags &= ~kOpTitleBarActive;
      continue;
    }
    ++b.age;
    const float k = qzpc_ee_div(static_cast<float>(b.age), 12.0f);
    // The middle lane moves right to left, the other two left to right. At age 6 both formulas
    // give x = -280, where the 1000-wide bar covers the whole 640-wide screen.
    const float x = b.lane == 1 ? qzpc_ee_add(k * -1840.0f, 640.0f) : qzpc_ee_sub(k * 1840.0f, 1200.0f);
    const float y = kY[b.lane >= 0 && b.lane < kOpTitleLanes ? b.lane : 0];
    if (w->timerMode == kOpTitleModeIntro) {
      const BpRect r = {x, y, 1000.0f, 40.0f};
      bpTexSetQuadRect(&b.quad, &r);
    } else {
      const float x2 = qzpc_ee_add(x, 1000.0f), y2 = qzpc_ee_add(y, 40.0f);
      // In the outro the bars are scaled about the screen centre by the mask's own factors, so
      // they stay lined up with it.
      float corners[8] = {x, y, x2, y, x2, y2, x, y2};
      opTitleSetPoly(&b.quad, corners, sx, sy);
    }
    const uint8_t rgba[4] = {255, 255, 255, 20};
    bpTexSetQuadColor(&b.quad, rgba);
  }
}

void use_frame_raster(int32_t n) {
  void* raster = bpTexGetFrameRaster(frame(n));
  opDrawCalls().render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
}

void draw_layer(BpQuad* quad, int32_t n, uint32_t test, uint32_t blend) {
  const OpDrawCalls& d = opDrawCalls();
  d.gs_state(kGsTest, test);
  d.gs_state(kGsBlend, blend);
  use_frame_raster(n);
  opDrawQuad(quad);
}

}  // namespace

// Unlike bound, this gives null without an assertion, so it can be used to ask whether a block is
// bound.
OpTitleWork* opTitleWork() { return sWork ? qz_guest_ptr<OpTitleWork>(sWork) : nullptr; }
void opTitleUseRandom(uint32_t (*draw)()) { sRandom = draw; }

// The caller keeps ownership of `part`, which must lie in guest memory because it is stored as a
// guest address. Only the flags are cleared, so update and draw do nothing until opTitle002692d0
// has filled the rest.
void opTitleInit(void* part) {
  if (sWork) Q_Assert(kSource, 40);
  auto* w = static_cast<OpTitleWork*>(part);
  w->flags = 0;
  sWork = qz_h2g(w);
}
QZ_HOSTFN(opTitleInit, "vp");

// Drops the binding only; the block itself is not freed.
void opTitleShutdown() {
  if (bound(50)) sWork = 0;
}
QZ_HOSTFN(opTitleShutdown, "v");

// Needs the title sprite set loaded, since the frames are looked up here. Running is set last,
// after the bars, lanes and timer have their start values.
void opTitle002692d0() {
  OpTitleWork* w = bound(60);
  if (!w) return;
  bpTexSetQuadFrame(&w->logo, frame(kOpTitleFrameLogo));
  bpTexSetQuadFrame(&w->partA, frame(kOpTitleFramePartA));
  bpTexSetQuadFrame(&w->glow, frame(kOpTitleFrameGlow));
  bpTexSetQuadFrame(&w->partB, frame(kOpTitleFramePartB));
  bpTexSetQuadFrame(&w->mask, frame(kOpTitleFrameMask));
  for (OpTitleBar& b : w->bars) {
    b.flags = 0;
    b.age = 0;
    bpTexSetQuadFrame(&b.quad, frame(kOpTitleFrameBar));
  }
  for (OpTitleLane& l : w->lanes) {
    // The first wait is 0 to 7 calls and drawn for each lane, so the lanes start out of step.
    l.period = static_cast<int32_t>(random_draw() & 7);
    l.counter = 0;
  }
  opTitle00269500();
  w->flags |= kOpTitleRunning;
}
QZ_HOSTFN(opTitle002692d0, "v");

// Stops update and draw but leaves the block bound, with timer and bars as they were.
void opTitle002694b0() {
  OpTitleWork* w = bound(70);
  if (w) w->flags &= ~kOpTitleRunning;
}
QZ_HOSTFN(opTitle002694b0, "v");

// Restarts the intro timer without setting the running flag, so on a stopped title nothing moves
// yet.
void opTitle00269500() {
  OpTitleWork* w = bound(80);
  if (!w) return;
  w->timer = 0;
  w->timerMode = kOpTitleModeIntro;
  w->flags |= kOpTitleTimerOn;
}
QZ_HOSTFN(opTitle00269500, "v");

// The outro starts from the fully shown logo group, whatever point the intro had reached. Bars
// already on their way carry on.
void opTitle00269550() {
  OpTitleWork* w = bound(90);
  if (!w) return;
  w->timer = 0;
  w->timerMode = kOpTitleModeOutro;
  w->flags |= kOpTitleTimerOn;
}
QZ_HOSTFN(opTitle00269550, "v");

// Skips to the end of the intro. The timer flag stays set until the next opTitleUpdate sees the
// end value and clears it.
void opTitle002695b0() {
  OpTitleWork* w = bound(100);
  if (!w) return;
  if (!(w->flags & kOpTitleTimerOn)) Q_Assert(kSource, 101);
  if (w->timerMode != kOpTitleModeIntro) Q_Assert(kSource, 102);
  w->timer = kOpTitleIntroEnd;
}
QZ_HOSTFN(opTitle002695b0, "v");

// Nonzero while the intro or outro timer is still running, and 0 once it has stopped or no block
// is bound. The value is the flag bit itself, so test it against 0, not 1.
uint32_t opTitleIsReady() {
  OpTitleWork* w = bound(110);
  return w ? (w->flags & kOpTitleTimerOn) : 0;
}
QZ_HOSTFN(opTitleIsReady, "i");

void opTitleUpdate() {
  OpTitleWork* w = bound(120);
  if (!w || !(w->flags & kOpTitleRunning)) return;
  if (w->flags & kOpTitleTimerOn) {
    // Any mode other than these two gets -1, and its timer neither advances nor stops.
    const int32_t end = w->timerMode == kOpTitleModeIntro ? kOpTitleIntroEnd
                        : w->timerMode == kOpTitleModeOutro ? kOpTitleOutroEnd
                                                             : -1;
    if (end >= 0) {
      // The flag is cleared one call after the timer reaches its end. The timer then keeps that
      // value, so later updates go on placing the final pose while the bars keep running.
      if (w->timer >= end)
        w->flags &= ~kOpTitleTimerOn;
      else
        ++w->timer;
    }
  }
  float sx = 1.0f, sy = 1.0f;
  place_layers(w, &sx, &sy);
  // Lanes before bars: a bar started here is moved to age 1 and given its place in the same
  // update, so it is not drawn with an old position.
  run_lanes(w);
  step_bars(w, sx, sy);
}
QZ_HOSTFN(opTitleUpdate, "v");

void opTitleDraw() {
  OpTitleWork* w = bound(130);
  if (!w || !(w->flags & kOpTitleRunning)) return;
  const OpDrawCalls& d = opDrawCalls();
  // With depth off, the drawing order alone decides what covers what: the glow lies over the logo
  // and part A but under part B.
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateFilter, kOpFilterLinear);
  draw_layer(&w->logo, kOpTitleFrameLogo, kTestNormal, kBlendAlpha);
  draw_layer(&w->partA, kOpTitleFramePartA, kTestNormal, kBlendAlpha);
  d.gs_state(kGsBlend, kBlendAdd);
  d.gs_state(kGsTest, kTestGlow);
  use_frame_raster(kOpTitleFrameGlow);
  opDrawQuad(&w->glow);
  draw_layer(&w->partB, kOpTitleFramePartB, kTestNormal, kBlendAlpha);
  d.gs_state(kGsTest, kTestNormal);
  d.gs_state(kGsBlend, kBlendAlpha);
  for (OpTitleBar& b : w->bars) {
    if (!(b.flags & kOpTitleBarActive)) continue;
    // The mask is drawn again before each bar, so each bar meets destination alpha that the mask
    // has just written. With no active bar the mask is not drawn at all.
    d.gs_state(kGsBlend, kBlendMaskAlpha);
    use_frame_raster(kOpTitleFrameMask);
    opDrawQuad(&w->mask);
    d.gs_state(kGsBlend, kBlendDestAlpha);
    use_frame_raster(kOpTitleFrameBar);
    opDrawQuad(&b.quad);
  }
}
QZ_HOSTFN(opTitleDraw, "v");

// Scales the corners about the screen centre (320, 224) and overwrites the caller's array, so a
// second call with the same array would scale it twice. With sx = 2.5 and sy = 0.2 the corner (0,
// 0) becomes (-480, 179.2).
void opTitleSetPoly(BpQuad* quad, float* corners, float sx, float sy) {
  for (int i = 0; i < 4; ++i) {
    corners[2 * i] = qzpc_ee_add(qzpc_ee_sub(corners[2 * i], 320.0f) * sx, 320.0f);
    corners[2 * i + 1] = qzpc_ee_add(qzpc_ee_sub(corners[2 * i + 1], 224.0f) * sy, 224.0f);
  }
  BpPoint pts[4];
  for (int i = 0; i < 4; ++i) pts[i] = {corners[2 * i], corners[2 * i + 1]};
  bpTexSetQuadCorners(quad, pts);
}

// ---- The title mesh ----

namespace {

constexpr int32_t kTriangleList = 3;

uint16_t* mesh_indices(OpTitleMesh* m) { return qz_guest_ptr<uint16_t>(m->indices); }

// Grid: two triangles a cell, cells in row-major order.
void grid_indices(uint16_t* out, int32_t k, int32_t r) {
  int32_t n = 0;
  for (int32_t row = 0; row < r; ++row)
    for (int32_t col = 0; col < k; ++col) {
      // A row holds k + 1 vertices. With k = 2, row 1 and column 0 give a = 3 and the triangles 3,
      // 4, 6 and 4, 7, 6. Indices are 16 bits wide, so vertex numbers must stay below 65536.
      const int32_t a = row * (k + 1) + col;
      const int32_t tri[6] = {a, a + 1, a + k + 1, a + 1, a + k + 2, a + k + 1};
      for (int32_t i : tri) out[n++] = static_cast<uint16_t>(i);
    }
}

// Staggered: even rows of K + 2 vertices against odd rows of K + 1, a strip of 2K + 1 triangles
// between each pair of rows.
void staggered_indices(uint16_t* out, int32_t k, int32_t r) {
  int32_t n = 0, f = 0;
  auto emit = [&](int32_t a, int32_t b, int32_t c) {
    out[n++] = static_cast<uint16_t>(a);
    out[n++] = static_cast<uint16_t>(b);
    out[n++] = static_cast<uint16_t>(c);
  };
  // f is the first vertex of the row. With k = 1, row 0 has vertices 0 to 2 and row 1 has 3 and 4,
  // giving 0 1 3, 1 4 3 and 1 2 4. Then f moves on to 3.
  for (int32_t row = 0; row < r; ++row) {
    if ((row & 1) == 0) {
      for (int32_t j = 0; j < k; ++j) {
        const int32_t h = f + j;
        emit(h, h + 1, h + k + 2);
        emit(h + 1, h + k + 3, h + k + 2);
      }
      emit(f + k, f + k + 1, f + 2 * k + 2);
      f += k + 2;
    } else {
      for (int32_t j = 0; j < k; ++j) {
        const int32_t h = f + j;
        emit(h, h + k + 2, h + k + 1);
        emit(h, h + 1, h + k + 2);
      }
      emit(f + k, f + 2 * k + 2, f + 2 * k + 1);
      f += k + 1;
    }
  }
}

// The one argument record the walk hands over, in guest memory.
GuestAddress sVertexArgs = 0;

// Vertex and index counts of a layout (0 and 0 for any other layout type).
void mesh_sizes(int32_t layout, int32_t k, int32_t r, int32_t* vertices, int32_t* indices) {
  *vertices = *indices = 0;
  // These counts must agree with what the index writers emit, as they size the block. A grid of 2
  // columns and 1 row has 6 vertices and 12 indices; a staggered mesh of 1 column and 2 rows has 8
  // and 18.
  if (layout == kOpTitleMeshGrid) {
    *vertices = (r + 1) * (k + 1);
    *indices = 6 * k * r;
  } else if (layout == kOpTitleMeshStaggered) {
    *vertices = (r & 1) ? ((r >> 1) + 1) * (2 * k + 3) : (k + 2) * ((r >> 1) + 1) + ((r * (k + 1)) >> 1);
    *indices = r * (6 * k + 3);
  }
}

}  // namespace

OpTitleMesh* opTitleCreateMesh(int32_t layout, int32_t k, int32_t r) {
  int32_t vertices = 0, indices = 0;
  mesh_sizes(layout, k, r, &vertices, &indices);
  // Mend: negative sizes (negative columns or rows) make an empty mesh rather than a block whose
  // size wraps.
  if (vertices < 0 || indices < 0) vertices = indices = 0;
  // One block holds the header, then the vertices at 64 bytes each, then the 2-byte indices. The 2
  // by 1 grid takes 384 + 24 bytes after the header. The stride has to match SgIm2DVertex, which
  // opTitleDrawMesh reads.
  const uint32_t size = static_cast<uint32_t>(sizeof(OpTitleMesh)) + 64u * static_cast<uint32_t>(vertices) +
                        2u * static_cast<uint32_t>(indices);
  auto* m = static_cast<OpTitleMesh*>(sg_malloc(size, kSgHintEngine));
  // The engine's heap exhausted: the engine's allocator has reported it; the caller gets null.
  if (!m) return nullptr;
  const GuestAddress base = qz_h2g(m);
  m->vertices = base + static_cast<uint32_t>(sizeof(OpTitleMesh));
  m->indices = m->vertices + 64u * static_cast<uint32_t>(vertices);
  m->columns = k;
  m->rows = r;
  m->vertexCount = vertices;
  m->indexCount = indices;
  m->layout = layout;
  // Only the two known layouts have indices, so the else branch is always the staggered one. The
  // vertices are not written here; the opTitle00269a10 callback is the place to fill them.
  if (indices > 0) {
    if (layout == kOpTitleMeshGrid)
      grid_indices(mesh_indices(m), k, r);
    else
      staggered_indices(mesh_indices(m), k, r);
  }
  return m;
}
QZ_HOSTFN(opTitleCreateMesh, "piii");

// Vertices and indices are part of the same block, so this one free releases everything.
void opTitleFreeMesh(OpTitleMesh* mesh) { sg_free(mesh); }
QZ_HOSTFN(opTitleFreeMesh, "vp");

int32_t opTitleDrawMesh(OpTitleMesh* m) {
  return kwln::im2d_render_indexed_primitive(kTriangleList, qz_guest_ptr<SgIm2DVertex>(m->vertices), m->vertexCount,
                                             mesh_indices(m), m->indexCount);
}
QZ_HOSTFN(opTitleDrawMesh, "ip");

// Calls fn once for each vertex, row by row, with u and v from 0 to 1 across and down the mesh.
// Columns and rows are divisors here, so both should be at least 1.
void opTitle00269a10(OpTitleMesh* m, const OpTitleMeshVertexFn* fn) {
  if (m->layout != kOpTitleMeshGrid && m->layout != kOpTitleMeshStaggered) return;
  // The record is allocated on first use and kept for later calls. It is reused for every vertex,
  // so a callback must copy what it wants to keep and must not start another walk.
  if (!sVertexArgs) sVertexArgs = qz_gport_alloc(sizeof(OpTitleMeshVertexArgs), 16);
  if (!sVertexArgs) return;
  auto* args = qz_guest_ptr<OpTitleMeshVertexArgs>(sVertexArgs);
  auto* call = qz_fn_call_target<void(OpTitleMeshVertexArgs*)>(fn->fn, qz_fn_sig_parse("vp"));
  args->mesh = qz_h2g(m);
  args->user = fn->user;
  const int32_t k = m->columns, r = m->rows;
  const float fk = static_cast<float>(k), fr = static_cast<float>(r);
  int32_t index = 0;
  for (int32_t i = 0; i < r + 1; ++i) {
    const float v = qzpc_ee_div(static_cast<float>(i), fr);
    const bool wide = m->layout == kOpTitleMeshStaggered && (i & 1) == 0;
    const int32_t count = wide ? k + 2 : k + 1;
    for (int32_t j = 0; j < count; ++j) {
      float u;
      if (!wide) {
        u = qzpc_ee_div(static_cast<float>(j), fk);
      } else if (j == 0) {
        u = 0.0f;
      } else if (j == k + 1) {
        u = 1.0f;
      } else {
        // Inner vertices of a wide row sit at the middle of the cells, between those of the narrow
        // rows. With 4 columns they run 0.125, 0.375, 0.625 and 0.875, with 0 and 1 at the ends.
        const float step = qzpc_ee_div(1.0f, fk);
        u = qzpc_ee_add(static_cast<float>(j - 1) * step, qzpc_ee_div(step, 2.0f));
      }
      args->u = u;
      args->v = v;
      // The same numbering as the index writers use. In a grid the formula equals the running
      // count; staggered rows differ in length, so there the count itself is used.
      args->vertex = m->layout == kOpTitleMeshGrid ? i * (k + 1) + j : index;
      ++index;
      call(args);
    }
  }
}
QZ_HOSTFN(opTitle00269a10, "vpp");

float opTitle00269c80(float x) { return func_0052e878(x); }
QZ_HOSTFN(opTitle00269c80, "xx");
float opTitle00269ca0(float x) { return func_0052e6d8(x); }
QZ_HOSTFN(opTitle00269ca0, "xx");
