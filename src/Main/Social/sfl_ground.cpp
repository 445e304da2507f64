// Card table ground unit: binding, the intro and lay-out starts, the per-frame phase timers, fade,
// plane and table quads and swirl mesh, and the draw pass in which the rings, sparkles, bursts
// and dust of the record take their places.
#include "Main/Social/sfl_ground.h"

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_res.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_raster.h"

namespace {

constexpr const char* kSource = "Main/Social/sfl_ground";

// Engine render states.
constexpr uint32_t kRsTextureRaster = 1, kRsZTest = 6, kRsZWrite = 8, kRsFilter = 9, kRsCull = 20;
// Console blend and test words.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kBlendAlpha = 0x44, kTestAlpha = 0x717FB;
constexpr int32_t kPrimTriList = 3;

constexpr float kPi = 3.14159265358979f;  // single precision
constexpr float kScreenW = 640.0f, kScreenH = 448.0f;

// Pictures of the archives.
constexpr int32_t kGroundPicture = 0, kGroundSparkle = 2, kBaseTable = 3;

void draw_triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  kwln::im2d_render_triangle(v, n, a, b, c);
}
// The entries are matched to the SflGroundCalls fields by position. Two neighbours with one
// signature, such as update_rings and update_sparkles, would swap without a compile error.
const SflGroundCalls kOwnCalls = {
    sflResGetGroundRaster,   sflResGetBaseRaster,       bpTexSetQuadRect,       bpTexSetQuadColor,
    func_0021eb80,           kwln::set_render_state,    SgpGsRenderStateSet,    draw_triangle,
    kwln::im2d_render_indexed_primitive, kwlnGetMainCamera, kwln::near_screen_z, func_0023c3a0,
    func_0023c8c0,           sflGroundInitParticles,    sfl_ground_update_rings, sfl_ground_update_sparkles,
    sfl_ground_draw_sparkles, sfl_ground_step_bands,    sfl_ground_update_glow, sfl_ground_update_streaks,
    sfl_ground_draw_streaks, sfl_ground_draw_glow_and_bands, func_00249680,    func_002496e0,
    func_0024a230,           func_00249c10,             func_0024a180,          FUN_00249690};
const SflGroundCalls* sCalls = &kOwnCalls;

// The guest global word of the binding.
GuestAddress sSflGround = 0;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
// Clearing the top bit of the word drops the sign without a compare.
float abs_of(float f) { return qzpc_ee_float(qzpc_ee_bits(f) & 0x7FFFFFFFu); }
int32_t trunc_of(float f) { return qzpc_ee_ftoi(f); }

// Asserts when no record is bound and still returns null, so callers test the result before they
// touch the record. sflGroundWork gives the same pointer without the assert.
SflGroundWork* bound() {
  if (!sSflGround) {
    Q_Assert(kSource, 135);
    return nullptr;
  }
  return qz_guest_ptr<SflGroundWork>(sSflGround);
}

void set_color(BpQuad* quad, int32_t alpha) {
  // The cast keeps the low eight bits, so an alpha above 255 would wrap around instead of
  // saturating.
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
  sCalls->quad_color(quad, rgba);
}
void set_rect(BpQuad* quad, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  sCalls->quad_rect(quad, &r);
}
void draw_quad(BpQuad* quad) {
  sCalls->triangle(quad->v, 4, 0, 1, 2);
  sCalls->triangle(quad->v, 4, 0, 2, 3);
}
void set_texture(SgRaster* raster) { sCalls->render_state(kRsTextureRaster, raster ? qz_h2g(raster) : 0); }

// Counts a phase timer up to `limit` while `bit` is set; the update that finds it there clears it.
void count_phase(SflGroundWork* w, uint32_t bit, int32_t limit) {
  if (!(w->flags & bit)) return;
  // With a limit of 20, updates 1 to 20 bring the timer to 20 and update 21 clears the bit. The
  // timer then rests at the limit, which later steps read as a finished phase.
  if (w->timer < limit)
    ++w->timer;
  else
    w->flags &= ~bit;
}

float fade_of(const SflGroundWork* w) {
  switch (w->mode) {
    case kSflGroundIntro:
      if (!(w->flags & kSflGroundIntroRunning)) return 1.0f;
      // The first ten frames stay dark, then the fade climbs over ten more: timer 15 gives 0.5 and
      // timer 20 gives 1. That meets the 1 returned once the running bit is cleared, so there is
      // no jump.
      return w->timer < 10 ? 0.0f : div(static_cast<float>(w->timer - 10), 10.0f);
    case kSflGroundLayOut:
    case kSflGroundBurstA:
    case kSflGroundBurstB:
    case kSflGroundBackdrop:
      return 1.0f;
    default:
      return 0.0f;
  }
}

// The swirl mesh's texture coordinates for this frame's phases.
void swirl(SflGroundWork* w, float fade, float p1, float p2) {
  const float alpha = static_cast<float>(static_cast<uint8_t>(trunc_of(204.0f * fade)));
  // 610304 is 640 squared plus 448 squared, so this is the screen diagonal, about 781 pixels. A
  // corner lies half of it from the centre, which keeps d below between 0 and about 0.5.
  const float diagonal = qzpc_ee_sqrt(610304.0f);
  for (int r = 0; r < kSflGroundMeshRows; ++r) {
    for (int k = 0; k < kSflGroundMeshColumns; ++k) {
      SgIm2DVertex& v = w->mesh[r * kSflGroundMeshColumns + k];
      // Eleven columns and nine rows give 64 by 56 pixel cells, with the outer vertices exactly on
      // the screen edges.
      const float x = div(static_cast<float>(k) * kScreenW, 10.0f);
      const float y = div(static_cast<float>(r) * kScreenH, 8.0f);
      v.x = x, v.y = y;
      v.r = v.g = v.b = 255.0f;
      v.a = alpha;
      const float dy = sub(y, 224.0f), dx = sub(x, 320.0f);
      const float rho = func_0052c398(add(dx * dx, dy * dy));
      const float theta = func_0052ea18(dx, dy);
      const float d = div(rho, diagonal);
      const float s1 = func_0052e878(sub(add(d * 0.8f, d * 0.8f) * kPi, p1));
      // The inner sum reduces to 90 times s1, so the radius is (rho + |90 * s1|) * 4 / 5. With rho
      // 100 and s1 0.5 that is 145 * 4 / 5 = 116.
      const float radius = div(add(rho, abs_of(add(sub(s1, 1.0f) * 90.0f, 90.0f))) * 4.0f, 5.0f);
      const float s2 = func_0052e878(sub(add(d * 3.0f, d * 3.0f) * kPi, p2));
      // The twist grows with the distance from the centre: nothing at d = 0, and at a corner 0.06
      // of a full turn times s2.
      const float phi = add(theta, (kPi * 2.0f) * div(12.0f * d, 100.0f) * s2);
      v.u = div(add(320.0f, radius * func_0052e878(phi)), kScreenW);
      v.v = div(add(224.0f, radius * func_0052e6d8(phi)), kScreenH);
    }
  }
}

float sparkle_factor(const SflGroundWork* w, float fade) {
  switch (w->mode) {
    case kSflGroundIntro:
    case kSflGroundBackdrop:
      return fade;
    case kSflGroundLayOut:
      return 1.0f;
    case kSflGroundBurstA:
    case kSflGroundBurstB:
      // Sparkles fade out over the burst: timer 15 gives 0.5, and from 30 on they are placed with
      // alpha 0.
      return w->timer <= 29 ? sub(1.0f, div(static_cast<float>(w->timer), 30.0f)) : 0.0f;
    default:
      return 0.0f;
  }
}

bool burst(int32_t mode) { return mode == kSflGroundBurstA || mode == kSflGroundBurstB; }

}  // namespace

// The pointer itself is kept, not a copy, so a table passed in has to outlive its use here.
void sflGroundUseCalls(const SflGroundCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }
SflGroundWork* sflGroundWork() { return sSflGround ? qz_guest_ptr<SflGroundWork>(sSflGround) : nullptr; }

// Prepares what stays fixed for the record's life, the mesh indices, and puts mode, flags and dust
// into their idle state. The quads, sparkles and mesh vertices are left for the start functions to
// fill.
void sflGroundInit(void* block) {
  if (sSflGround) Q_Assert(kSource, 144);
  if (!block) return;  // Mend: no record is bound.
  auto* w = static_cast<SflGroundWork*>(block);
  w->flags = 0;
  w->mode = kSflGroundIdle;
  int n = 0;
  for (int row = 0; row < kSflGroundMeshRows - 1; ++row) {
    for (int cell = 0; cell < kSflGroundMeshColumns - 1; ++cell) {
      const auto k = static_cast<uint16_t>(row * kSflGroundMeshColumns + cell);
      // Two triangles per cell, where 11 is one mesh row: cell 0 gives 0, 1, 11 and 1, 12, 11.
      // Eight rows of ten cells fill exactly 480 entries, and the last cell (k = 86) reaches
      // vertex 98, the final one.
      const uint16_t six[6] = {k, uint16_t(k + 1), uint16_t(k + 11), uint16_t(k + 1), uint16_t(k + 12),
                               uint16_t(k + 11)};
      for (uint16_t i : six) w->indices[n++] = i;
    }
  }
  sCalls->dust_clear(&w->dust);
  sSflGround = qz_h2g(w);
}

// Gives back the dust and unbinds the record, but does not free it; the block stays with its
// owner.
void sflGroundShutdown() {
  SflGroundWork* w = bound();
  if (w) sCalls->dust_destroy(&w->dust);
  sSflGround = 0;
}

void func_0023c280() {
  SflGroundWork* w = bound();
  if (!w) return;
  if (w->flags & kSflGroundIntroRunning) Q_Assert(kSource, 1266);
  for (SflGroundRingPair& pair : w->rings) sCalls->ring_setup(&pair);
  // The particle set-up takes no argument and finds the record through sflGroundWork, so the
  // binding has to be in place by now.
  sCalls->init_particles();
  func_0023d650();
  w->mode = kSflGroundIntro;
  w->timer = 0;
  w->swirl = 0;
  w->flags |= kSflGroundIntroRunning;
}

// This query and its three siblings return the masked flag, not 1: intro 1, burst A 2, lay-out 4,
// burst B 32. Callers should test for nonzero.
int32_t sflGround0023c350() {
  const SflGroundWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kSflGroundIntroRunning) : 0;
}

void func_0023d130() {
  SflGroundWork* w = bound();
  if (!w) return;
  if (const SgRaster* r = sCalls->base_raster(kBaseTable)) {
    // Both quotients are 1, so the table quad covers the whole picture.
    const float uv[4] = {0.0f, 0.0f, div(static_cast<float>(r->width), static_cast<float>(r->width)),
                         div(static_cast<float>(r->height), static_cast<float>(r->height))};
    sCalls->quad_uv(&w->table, uv);
  }  // Mend: without the raster (the base archive not made) the table keeps its rectangle.
  sCalls->dust_create(&w->dust);
  // The swirl counter and the sparkles are left alone here, so the backdrop moves on from the
  // intro without a jump.
  w->timer = 0;
  w->flags |= kSflGroundLayOutRunning;
  w->mode = kSflGroundLayOut;
}

int32_t sflGround0023d1f0() {
  const SflGroundWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kSflGroundLayOutRunning) : 0;
}
int32_t sflGround0023cd50() {
  const SflGroundWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kSflGroundBurstARunning) : 0;
}
int32_t sflGround0023d0e0() {
  const SflGroundWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kSflGroundBurstBRunning) : 0;
}

void sflGround0023d240() {
  SflGroundWork* w = bound();
  if (!w) return;
  sCalls->init_particles();
  func_0023d650();
  w->swirl = 0;
  // The backdrop has no timed phase: no running flag is set and its fade is a constant 1.
  w->mode = kSflGroundBackdrop;
}

void func_0023d650() {
  SflGroundWork* w = bound();
  if (!w) return;
  if (const SgRaster* r = sCalls->ground_raster(kGroundPicture)) {
    const float width = static_cast<float>(r->width), height = static_cast<float>(r->height);
    // Offset and size in texture units, inset by one texel at each edge: a 256 wide picture gives
    // 1/256 and 254/256.
    const float uv[4] = {div(1.0f, width), div(1.0f, height), div(sub(width, 2.0f), width),
                         div(sub(height, 2.0f), height)};
    sCalls->quad_uv(&w->plane, uv);
  }  // Mend: without the raster (the ground archive not made) the plane keeps its rectangle.
  const float z = sCalls->near_z();
  const auto* camera = static_cast<const SgCamera*>(sCalls->main_camera());
  // Mend: with no main camera the reciprocal depth is 1.
  const float recip = camera ? div(1.0f, camera->nearPlane) : 1.0f;
  // Depth is written here and not in the per-frame swirl. The lay-out and the bursts do not call
  // this function, so they draw with the depth left by an earlier intro or backdrop start.
  for (SgIm2DVertex& v : w->mesh) {
    v.z = z;
    v.recipZ = recip;
    v.r = v.g = v.b = v.a = 255.0f;
  }
}

// Timers advance first, so the fades and positions below see the new count; the first intro update
// already works with timer 1.
void sflGroundUpdate() {
  SflGroundWork* w = bound();
  if (!w) return;
  // 1. Phase timers.
  switch (w->mode) {
    case kSflGroundIntro:
      count_phase(w, kSflGroundIntroRunning, 20);
      break;
    case kSflGroundLayOut:
      count_phase(w, kSflGroundLayOutRunning, 30);
      break;
    case kSflGroundBurstA:
      count_phase(w, kSflGroundBurstARunning, 30);
      // Outside the timer's limit, so the bands keep scrolling after the 30 counted frames are
      // over.
      sCalls->step_bands(w);
      break;
    case kSflGroundBurstB:
      count_phase(w, kSflGroundBurstBRunning, 30);
      sCalls->step_bands(w);
      break;
    default:
      break;
  }
  // 2. Swirl phases.
  w->swirl = (w->swirl + 1) % 180;
  // In the 180 steps p1 makes two full turns and p2 one, so both are at a whole turn when the
  // counter wraps to 0.
  const float p1 = (kPi * 2.0f) * div(static_cast<float>(w->swirl), 90.0f);
  const float p2 = (kPi * 2.0f) * div(static_cast<float>(w->swirl), 180.0f);
  // 3. Fade.
  const float fade = fade_of(w);
  // 4. Plane quad.
  if (w->mode >= kSflGroundIntro && w->mode <= kSflGroundBurstB) {
    set_rect(&w->plane, 0.0f, 0.0f, kScreenW, kScreenH);
    set_color(&w->plane, trunc_of(255.0f * fade));
  }
  // 5. Swirl mesh.
  swirl(w, fade, p1, p2);
  // 6. Table quad.
  if (w->mode >= kSflGroundLayOut && w->mode <= kSflGroundBurstB) {
    float a = 1.0f;
    // The table fades in with the lay-out: timer 15 gives 0.5, and 30 falls through to the full 1.
    if (w->mode == kSflGroundLayOut && w->timer <= 29) a = div(static_cast<float>(w->timer), 30.0f);
    set_rect(&w->table, 0.0f, 220.0f, kScreenW, 238.0f);
    // The table peaks at 20 percent of 255, which is 51; at a = 0.5 the product 25.5 is cut to 25.
    set_color(&w->table, trunc_of(div(255.0f * a * 20.0f, 100.0f)));
  }
  // 7. Glow quad.
  if (burst(w->mode)) sCalls->update_glow(w);
  // 8. Light rings.
  if (w->mode == kSflGroundIntro) sCalls->update_rings(w, fade);
  // 9. Sparkles.
  sCalls->update_sparkles(w, sparkle_factor(w, fade));
  // 10. Streaks and bands.
  if (burst(w->mode)) sCalls->update_streaks(w);
  // 11. Dust.
  const uint8_t dust[4] = {255, 255, 255, static_cast<uint8_t>(trunc_of(fade * 128.0f))};
  // The colour has to be stored before the update, which multiplies its alpha into the fade of
  // each mote.
  sCalls->dust_colour(&w->dust, dust);
  sCalls->dust_update(&w->dust);
}

void sflGroundDraw() {
  SflGroundWork* w = bound();
  if (!w) return;
  // Depth test and write are both set to 0, so the order of the draws below decides what covers
  // what.
  sCalls->render_state(kRsFilter, 2);
  sCalls->render_state(kRsCull, 2);
  sCalls->render_state(kRsZWrite, 0);
  sCalls->render_state(kRsZTest, 0);
  // Relies on the mode numbers being consecutive; this range is every mode but idle.
  const bool shown = w->mode >= kSflGroundIntro && w->mode <= kSflGroundBackdrop;
  if (shown) {
    sCalls->gs_state(kGsTest, kTestAlpha);
    sCalls->gs_state(kGsBlend, kBlendAlpha);
    set_texture(sCalls->ground_raster(kGroundPicture));
    draw_quad(&w->plane);
    // The mesh reuses the ground picture bound for the plane and is laid over it with an alpha of
    // at most 204.
    sCalls->indexed(kPrimTriList, w->mesh, kSflGroundMeshVertices, w->indices, kSflGroundMeshIndices);
  }
  if (w->mode == kSflGroundIntro)
    for (SflGroundRingPair& pair : w->rings) sCalls->ring_draw(&pair);
  if (shown) {
    // draw_sparkles sets test and blend words but no texture, so it has to be bound here.
    set_texture(sCalls->ground_raster(kGroundSparkle));
    sCalls->draw_sparkles(w);
  }
  if (burst(w->mode)) sCalls->draw_streaks(w);
  // Called in any mode; the dust checks its own active flag and returns at once when no tank was
  // made.
  sCalls->dust_draw(&w->dust);
  if (w->mode >= kSflGroundLayOut && w->mode <= kSflGroundBurstB) {
    // The sparkles and rings change both words, so they are set again before the table.
    sCalls->gs_state(kGsTest, kTestAlpha);
    sCalls->gs_state(kGsBlend, kBlendAlpha);
    set_texture(sCalls->base_raster(kBaseTable));
    draw_quad(&w->table);
  }
  if (burst(w->mode)) sCalls->draw_glow_and_bands(w);
}
