// Card table ground's light rings and sparkles: ring pair set-up, placement, animation from the
// intro's phase timer and drawing; the sparkles' refill, spawning, ageing and drawing; and the two
// bursts of a reveal (glow, streak columns and bands).
#include "Main/Social/sfl_ground_fx.h"

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Main/Social/sfl_res.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_raster.h"

namespace {

// Engine render states.
constexpr uint32_t kRsTextureRaster = 1, kRsZTest = 6, kRsZWrite = 8, kRsFilter = 9, kRsCull = 20;
// Console blend and test words.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kBlendAlpha = 0x44, kBlendAdd = 0x48, kTestAlpha = 0x717FB, kTestNever = 0x71801;

constexpr int32_t kRingRaster = 1, kSparkleRaster = 2;
constexpr float kPi = 3.14159265358979f;  // single precision

void draw_triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  kwln::im2d_render_triangle(v, n, a, b, c);
}
// Filled by position, so the order must follow the fields of SflGroundFxCalls.
const SflGroundFxCalls kOwnCalls = {sflResGetGroundRaster, func_0021eb80,       bpTexSetQuadCorners,
                                    func_0021e170,         bpTexSetQuadColor,   kwln::set_render_state,
                                    SgpGsRenderStateSet,   draw_triangle,       kwlnGetMainCamera,
                                    kwln::near_screen_z,   qzsg_SgpRandom,      sflResGetEffectRaster,
                                    bpTexSetQuadRect};
const SflGroundFxCalls* sCalls = &kOwnCalls;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
int32_t trunc_of(float f) { return qzpc_ee_ftoi(f); }

void set_alpha(BpQuad* quad, int32_t alpha) {
  // Only the low eight bits survive the cast, so callers keep the alpha within 0 to 255.
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
  sCalls->quad_color(quad, rgba);
}
void draw_quad(BpQuad* quad) {
  sCalls->triangle(quad->v, 4, 0, 1, 2);
  sCalls->triangle(quad->v, 4, 0, 2, 3);
}
// A pixel rectangle of the raster in texture units.
void set_pixels(BpQuad* quad, const SgRaster* r, float x, float y, float w, float h) {
  // x and y are an offset and w and h a size, not a second corner. On a raster 256 wide, x = 1 and
  // w = 253 become 1/256 and 253/256. A raster with a zero side would divide by zero.
  const float width = static_cast<float>(r->width), height = static_cast<float>(r->height);
  const float uv[4] = {div(x, width), div(y, height), div(w, width), div(h, height)};
  sCalls->quad_uv(quad, uv);
}

// Ring pair geometry in local pixels: quad A's corners, then quad B's.
constexpr BpPoint kRingCorners[8] = {{0, 0},     {253, 0},     {253, 51},  {0, 51},
                                     {251, -15}, {433, -15}, {433, 60}, {251, 60}};
// The middle of the pair's full width (433 / 2) and of quad A's height (51 / 2). Both quads turn
// and scale about this one point, so they stay joined.
constexpr BpPoint kRingPivot = {216.5f, 25.5f};

// Sparkle kinds: size factor, alpha factor, console test and blend words.
struct SparkleKind {
  float size, alpha;
  uint32_t test, blend;
};
// Indexed by a sparkle's kind. The middle kind is the largest and has its own test and blend
// words, which is why drawing sets the words for each sparkle.
constexpr SparkleKind kKinds[3] = {{1.3f, 0.2f, kTestAlpha, kBlendAlpha},
                                   {1.8f, 0.2f, kTestNever, kBlendAdd},
                                   {1.2f, 0.13333334f, kTestAlpha, kBlendAlpha}};

float scaled_random(float span) {
  // Twelve random bits give 0 to 4095, and dividing by 4095 makes both ends reachable: a span of
  // 640 yields 0 to 640 inclusive.
  return div(static_cast<float>(sCalls->random() & 0xFFFu) * span, 4095.0f);
}

}  // namespace

void sflGroundFxUseCalls(const SflGroundFxCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }
// Returns the built-in table even while another one is in use.
const SflGroundFxCalls& sflGroundFxOwnCalls() { return kOwnCalls; }

// Sets texture rectangles and depth but no corners; those come from func_0023c520 on each ring
// update.
void func_0023c3a0(SflGroundRingPair* pair) {
  // Mend: without the raster (the ground archive not made) the quads keep their coordinates.
  if (const SgRaster* r = sCalls->ground_raster(kRingRaster)) {
    // The source sizes equal the local corner sizes: 253 by 51 for A, and 182 by 75 for B (433 -
    // 251 and 60 + 15).
    set_pixels(&pair->a, r, 1.0f, 1.0f, 253.0f, 51.0f);
    set_pixels(&pair->b, r, 1.0f, 52.0f, 182.0f, 75.0f);
  }
  const float z = sCalls->near_z();
  const auto* camera = static_cast<const SgCamera*>(sCalls->main_camera());
  // Mend: with no main camera the reciprocal depth is 1.
  const float recip = camera ? div(1.0f, camera->nearPlane) : 1.0f;
  for (BpQuad* q : {&pair->a, &pair->b})
    for (SgIm2DVertex& v : q->v) v.z = z, v.recipZ = recip;
}

void func_0023c520(SflGroundRingPair* pair, const BpPoint* centre, const BpPoint* direction, float sx, float sy) {
  // The direction must not be the zero vector, since its length is the divisor on the next line.
  const float length = func_0052c398(add(direction->x * direction->x, direction->y * direction->y));
  const float nx = div(direction->x, length), ny = div(direction->y, length);
  const float alpha = sub(func_0052ea18(nx, -ny), div(kPi, 2.0f));
  // c and s take the cosine and sine places of the plane rotation in the loop below.
  const float c = func_0052e6d8(alpha), s = func_0052e878(alpha);
  // A scale of 1 already enlarges the pair by 1.4, so its 433 pixel width comes out at about 606.
  const float kx = 1.4f * sx, ky = 1.4f * sy;
  BpPoint out[8];
  for (int i = 0; i < 8; ++i) {
    // Corners are taken relative to the pivot before scaling and turning, so centre is where the
    // pivot lands.
    const float x = sub(kRingCorners[i].x, kRingPivot.x) * kx;
    const float y = sub(kRingCorners[i].y, kRingPivot.y) * ky;
    out[i].x = add(sub(x * c, y * s), centre->x);
    out[i].y = add(add(x * s, y * c), centre->y);
  }
  sCalls->quad_corners(&pair->a, out);
  sCalls->quad_corners(&pair->b, out + 4);
}

void func_0023c850(SflGroundRingPair* pair, const uint8_t* rgba) {
  sCalls->quad_color(&pair->a, rgba);
  sCalls->quad_color(&pair->b, rgba);
}

// Places all six pairs from the intro timer alone; the fade argument is not read. Pairs 4 and 5
// sit in the middle, 0 and 1 run along the top and 2 and 3 along the bottom. Once the running flag
// is cleared the alpha is 0, so the pairs are still placed but do not show.
void sfl_ground_update_rings(SflGroundWork* w, float) {
  const int32_t t = w->timer;
  const bool intro = w->flags & kSflGroundIntroRunning;
  float a = 0.0f, s = 1.0f;
  if (intro) {
    const float tf = static_cast<float>(t);
    // Shrinks to 1 at frame 8: frame 4 gives 1 + 0.4 * 0.5 = 1.2. Later frames keep the default of
    // 1, so the change of branch causes no step.
    const float grow = add(1.0f, 0.39999998f * sub(1.0f, div(tf, 8.0f)));
    if (t <= 3) {
      a = div(tf, 4.0f), s = grow;
    } else if (t <= 7) {
      a = 1.0f, s = grow;
    } else if (t <= 9) {
      a = 1.0f;
    } else {
      // Fades out over frames 10 to 20, the same frames in which the ground's own fade rises;
      // frame 15 gives 0.5 for both.
      a = sub(1.0f, div(static_cast<float>(t - 10), 10.0f));
    }
  }
  // Minus ten degrees in radians, the tilt shared by the pairs and their paths.
  const float beta = -0.17453294f;
  const BpPoint dir = {func_0052e6d8(beta), func_0052e878(beta)};
  const BpPoint middle = {320.0f, 224.0f};
  // Travelling pairs peak at 76.5, which is 30 percent of the centre pairs' 255.
  const int32_t centre_alpha = trunc_of(255.0f * a), travel_alpha = trunc_of(76.5f * a);

  auto place = [&](int i, const BpPoint& at, float scale, int32_t alpha) {
    SflGroundRingPair* pair = &w->rings[i];
    func_0023c520(pair, &at, &dir, scale, scale);
    set_alpha(&pair->a, alpha);
    set_alpha(&pair->b, alpha);
  };
  place(4, middle, 1.0f, centre_alpha);
  place(5, middle, s, centre_alpha);  // the outer copy shrinks from 1.4 to 1 over the first 8 frames
  // Distances along dir where a path begins and ends. The upper pairs go from the first to the
  // second, the lower pairs the other way.
  const float reach[2] = {-600.0f, 600.0f};
  for (int i = 0; i < 4; ++i) {
    const bool lower = i >= 2;
    BpPoint at = {320.0f, lower ? 418.0f : 30.0f};
    if (intro) {
      // Odd pairs run half a 40 frame cycle ahead of even ones: at t = 5 an even pair has q =
      // 0.125 and an odd one 25 / 40 = 0.625.
      const float q = div(static_cast<float>((t + (i % 2 ? 20 : 0)) % 40), 40.0f);
      const float from = reach[lower ? 1 : 0], to = reach[lower ? 0 : 1];
      const BpPoint S = {from * dir.x, from * dir.y}, E = {to * dir.x, to * dir.y};
      // For an upper pair q = 0.125 gives -600 + 1200 * 0.125 = -450 along dir, measured from the
      // row's middle.
      at.x = add(at.x, add(sub(E.x, S.x) * q, S.x));
      at.y = add(at.y, add(sub(E.y, S.y) * q, S.y));
    }
    place(i, at, 1.0f, travel_alpha);
  }
}

// Sets the states and texture it needs itself and does not restore them, so whatever is drawn next
// has to set its own.
void func_0023c8c0(SflGroundRingPair* pair) {
  sCalls->render_state(kRsFilter, 2);
  sCalls->render_state(kRsCull, 2);
  sCalls->render_state(kRsZWrite, 0);
  sCalls->render_state(kRsZTest, 0);
  sCalls->gs_state(kGsTest, kTestNever);
  sCalls->gs_state(kGsBlend, kBlendAdd);
  const SgRaster* r = sCalls->ground_raster(kRingRaster);
  sCalls->render_state(kRsTextureRaster, r ? qz_h2g(r) : 0);
  draw_quad(&pair->a);
  draw_quad(&pair->b);
}

void sflGroundInitParticles() {
  SflGroundWork* w = sflGroundWork();
  if (!w) return;  // Mend: no record is bound.
  const SgRaster* r = sCalls->ground_raster(kSparkleRaster);
  for (SflGroundSparkle& p : w->sparkles) {
    p.flags = 0;
    if (r) set_pixels(&p.quad, r, 0.0f, 1.0f, 63.0f, 81.0f);  // Mend: without the raster the quads keep theirs.
  }
  for (SflGroundSparkle& p : w->sparkles) {
    p.flags |= 1;
    // Life is 120 to 179 updates, so it is never zero when the age below is taken modulo it.
    p.life = static_cast<int32_t>(sCalls->random() % 60u + 120u);
    p.kind = static_cast<int32_t>(sCalls->random() % 3u);
    // Starts reach 20 pixels beyond the screen on each side: x from -20 to 660, y from -20 to 468.
    p.startX = sub(scaled_random(680.0f), 20.0f);
    p.startY = sub(scaled_random(488.0f), 20.0f);
    p.endX = scaled_random(640.0f);
    p.endY = scaled_random(448.0f);
    // A random starting age spreads the sparkles over their lives, so they do not all fade in and
    // die together.
    p.age = static_cast<int32_t>(sCalls->random() % static_cast<uint32_t>(p.life));
  }
}

// Refills dead slots first, then ages and places the live ones. A sparkle that expires in the
// second part stays dead for that frame's draw and is replaced on the next update.
void sfl_ground_update_sparkles(SflGroundWork* w, float factor) {
  int alive = 0;
  for (const SflGroundSparkle& p : w->sparkles) alive += p.flags & 1;
  // n is exactly the number of dead slots, so the search for a free one cannot run past the array.
  // slot is not reset, because every slot before it is already alive.
  for (int n = kSflGroundSparkles - alive, slot = 0; n > 0; --n) {
    while (w->sparkles[slot].flags & 1) ++slot;
    SflGroundSparkle& p = w->sparkles[slot];
    p.flags |= 1;
    p.age = 0;
    p.life = static_cast<int32_t>(sCalls->random() % 60u + 120u);
    p.kind = static_cast<int32_t>(sCalls->random() % 3u);
    p.startX = scaled_random(640.0f);
    p.startY = scaled_random(448.0f);
    p.endX = scaled_random(640.0f);
    p.endY = scaled_random(448.0f);
  }
  for (SflGroundSparkle& p : w->sparkles) {
    if (!(p.flags & 1)) continue;
    // A refilled sparkle is first shown at age 1 and last at age equal to life; the update after
    // that retires it.
    if (++p.age > p.life) {
      p.flags &= ~1u;
      continue;
    }
    // Runs up to 1 inclusive. The brightness rises over the first fifth and falls over the last:
    // 0.1 and 0.9 both give about 0.5.
    const float progress = div(static_cast<float>(p.age), static_cast<float>(p.life));
    float g = 1.0f;
    if (progress < 0.2f)
      g = div(progress, 0.2f);
    else if (!(progress < 0.8f))
      g = sub(1.0f, div(sub(progress, 0.8f), 0.19999999f));
    // Mend: a kind outside 0 to 2 (never written here) is read as kind 0.
    const SparkleKind& kind = kKinds[p.kind >= 0 && p.kind < 3 ? p.kind : 0];
    // The picture's 63 by 81 pixels times the kind's factor; kind 0 comes to 81.9 by 105.3.
    const BpPoint size = {63.0f * kind.size, 81.0f * kind.size};
    const BpPoint dir = {sub(p.endX, p.startX), sub(p.endY, p.startY)};
    const BpPoint centre = {add(p.startX, dir.x * progress), add(p.startY, dir.y * progress)};
    sCalls->quad_along(&p.quad, &centre, &dir, &size);
    // With factor and g at 1, kind 0 peaks at 255 * 0.2 = 51.
    set_alpha(&p.quad, trunc_of(255.0f * factor * kind.alpha * g));
  }
}

// Expects the sparkle texture to be bound by the caller.
void sfl_ground_draw_sparkles(SflGroundWork* w) {
  for (SflGroundSparkle& p : w->sparkles) {
    if (!(p.flags & 1)) continue;
    const SparkleKind& kind = kKinds[p.kind >= 0 && p.kind < 3 ? p.kind : 0];
    sCalls->gs_state(kGsTest, kind.test);
    sCalls->gs_state(kGsBlend, kind.blend);
    draw_quad(&p.quad);
  }
}

// ---- Bursts ----

namespace {

constexpr int32_t kBandRaster = 3, kStreakRaster = 4, kGlowRaster = 5;
constexpr int32_t kBurstFrames = 30;
constexpr int32_t kBandStart = 120, kBandCycle = 240;

// Starts a burst with the band picture from (1, bandY), bandW by 44 pixels of effect raster 3.
void start_burst(float bandY, float bandW, uint32_t flags, int32_t mode) {
  // Shared by both bursts, which differ in the band rectangle, the running flag and the mode.
  // Unlike the ground's own entries it returns without an assert when nothing is bound.
  SflGroundWork* w = sflGroundWork();
  if (!w) return;  // Mend: no record is bound.
  // Mend: without a raster (the effect archive not made) the quads keep their coordinates.
  if (const SgRaster* r = sCalls->effect_raster(kGlowRaster)) {
    const float width = static_cast<float>(r->width), height = static_cast<float>(r->height);
    const float uv[4] = {0.0f, 0.0f, div(width, width), div(height, height)};
    sCalls->quad_uv(&w->glow, uv);
  }
  if (const SgRaster* r = sCalls->effect_raster(kStreakRaster))
    for (SflGroundStreakColumn& col : w->streaks)
      for (BpQuad& q : col.streaks) set_pixels(&q, r, 1.0f, 0.0f, 51.0f, 128.0f);
  if (const SgRaster* r = sCalls->effect_raster(kBandRaster))
    for (BpQuad& q : w->bands) set_pixels(&q, r, 1.0f, bandY, bandW, 44.0f);
  for (SflGroundStreakColumn& col : w->streaks) {
    // Each column starts at a random place in its cycle, so the seven do not move in step.
    col.scroll = div(static_cast<float>(sCalls->random() & 0xFFFu), 4095.0f);
    sCalls->random();  // the second value of each column is not used
  }
  w->timer = 0;
  // Starting at 120 of 240 puts the first band pair halfway along its path when the burst begins.
  w->bandCounter = kBandStart;
  w->flags |= flags;
  w->mode = mode;
}

void set_rect(BpQuad* q, float x, float y, float width, float height) {
  const BpRect r = {x, y, width, height};
  sCalls->quad_rect(q, &r);
}

}  // namespace

void func_0023ca10() {
  start_burst(2.0f, 503.0f, kSflGroundBurstARunning | kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden,
              kSflGroundBurstA);
}

void func_0023cda0() {
  start_burst(47.0f, 511.0f, kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden | kSflGroundBurstBRunning,
              kSflGroundBurstB);
}

// A hidden pair is released just after its phase passes 0, where the band is off screen, so it
// slides in instead of popping up. From the start value 120, the first update gives 121 and frees
// pair 2; pair 3 follows at 161, on the 41st update.
void sfl_ground_step_bands(SflGroundWork* w) {
  const int32_t n = w->bandCounter + 1;
  if (n > 80) w->flags &= ~kSflGroundBandPair2Hidden;
  if (n > 160) w->flags &= ~(kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden);
  w->bandCounter = n % kBandCycle;
}

void sfl_ground_update_glow(SflGroundWork* w) {
  float a = 1.0f, offset = 0.0f;
  if (w->timer < kBurstFrames) {
    a = div(static_cast<float>(w->timer), 30.0f);
    // The glow rises 40 pixels into place as it brightens: timer 15 gives a = 0.5, y = 226 and
    // alpha 51; from 30 on it rests at y = 206 with alpha 102.
    offset = sub(1.0f, a) * 40.0f;
  }
  set_rect(&w->glow, 0.0f, add(offset, 206.0f), 640.0f, 252.16f);
  set_alpha(&w->glow, trunc_of(a * 102.0f));
}

void sfl_ground_update_streaks(SflGroundWork* w) {
  const int32_t t = w->timer;
  const float base = t <= 29 ? 255.0f * sub(1.0f, div(static_cast<float>(t), 30.0f)) : 255.0f;
  const float share = add(div(0.3f * add(func_0052e878(0.0f), 1.0f), 2.0f), 0.2f);
  const int32_t streak = trunc_of(base * share);
  const BpPoint dir = {0.0f, -0.1f};
  // One and a half times the 51 by 128 pixel source rectangle.
  const BpPoint size = {76.5f, 192.0f};
  for (int32_t j = 0; j < kSflGroundStreakColumns; ++j) {
    SflGroundStreakColumn& col = w->streaks[j];
    col.scroll = add(col.scroll, 0.08f);
    // A step of 0.08 cannot pass 1 by a whole cycle, so a single subtraction is enough; a cycle
    // takes 12.5 updates.
    if (col.scroll > 1.0f) col.scroll = sub(col.scroll, 1.0f);
    // Centres the columns in sevenths of the screen width: column 0 at about 45.7, column 6 at
    // about 594.3.
    const float x = div(add(static_cast<float>(j), 0.5f) * 640.0f, 7.0f);
    for (int32_t k = 0; k < 4; ++k) {
      // The four streaks sit a quarter cycle apart. The sum is at most 1.75, so one subtraction
      // brings it back into range.
      float q = add(div(static_cast<float>(k), 4.0f), col.scroll);
      if (q > 1.0f) q = sub(q, 1.0f);
      // Odd columns run the opposite way.
      if (j % 2) q = sub(1.0f, q);
      // The centre goes from -96 to 544. With a height of 192 the streak is just off screen at
      // both ends, which hides the wrap.
      const BpPoint centre = {x, sub(q * 640.0f, 96.0f)};
      sCalls->quad_along(&col.streaks[k], &centre, &dir, &size);
      set_alpha(&col.streaks[k], streak);
    }
  }
  // The bands.
  const int32_t alpha = t <= 29 ? trunc_of(div(255.0f * static_cast<float>(t), 30.0f)) : 255;
  const int32_t c = w->bandCounter;
  // The pairs are a third of a cycle apart. The offsets make pair 2 pass phase 0 at counter 80 and
  // pair 3 at 160, the thresholds used in sfl_ground_step_bands.
  const int32_t phases[3] = {c, (c + 160) % kBandCycle, (c + 80) % kBandCycle};
  for (int32_t i = 0; i < 3; ++i) {
    const float share_c = div(static_cast<float>(phases[i]), 240.0f);
    // Top bands move left from x = 1156 to -503 while bottom bands move right over the same path;
    // both ends are off screen. A third of 1659 is 553, which leaves 50 pixels between bands 503
    // wide.
    set_rect(&w->bands[i], sub(sub(1.0f, share_c) * 1659.0f, 503.0f), 0.0f, 503.0f, 44.0f);
    set_rect(&w->bands[3 + i], sub(share_c * 1659.0f, 503.0f), 404.0f, 503.0f, 44.0f);
  }
  for (BpQuad& q : w->bands) set_alpha(&q, alpha);
}

void sfl_ground_draw_streaks(SflGroundWork* w) {
  const SgRaster* r = sCalls->effect_raster(kStreakRaster);
  sCalls->render_state(kRsTextureRaster, r ? qz_h2g(r) : 0);
  sCalls->gs_state(kGsTest, kTestAlpha);
  sCalls->gs_state(kGsBlend, kBlendAlpha);
  for (SflGroundStreakColumn& col : w->streaks)
    for (BpQuad& q : col.streaks) draw_quad(&q);
}

void sfl_ground_draw_glow_and_bands(SflGroundWork* w) {
  sCalls->gs_state(kGsTest, kTestAlpha);
  sCalls->gs_state(kGsBlend, kBlendAlpha);
  const SgRaster* glow = sCalls->effect_raster(kGlowRaster);
  sCalls->render_state(kRsTextureRaster, glow ? qz_h2g(glow) : 0);
  draw_quad(&w->glow);
  // The bands need other test and blend words than the glow, so the glow is drawn before the
  // switch.
  sCalls->gs_state(kGsTest, kTestNever);
  sCalls->gs_state(kGsBlend, kBlendAdd);
  const SgRaster* bands = sCalls->effect_raster(kBandRaster);
  sCalls->render_state(kRsTextureRaster, bands ? qz_h2g(bands) : 0);
  const bool hide2 = w->flags & kSflGroundBandPair2Hidden, hide3 = w->flags & kSflGroundBandPair3Hidden;
  // Bands 0 to 2 are the top edge and 3 to 5 the bottom, so one hide flag covers the same pair on
  // both edges.
  for (int32_t edge = 0; edge < 2; ++edge) {
    draw_quad(&w->bands[3 * edge]);
    if (!hide2) draw_quad(&w->bands[3 * edge + 1]);
    if (!hide3) draw_quad(&w->bands[3 * edge + 2]);
  }
}
