// The stock-over backdrop task (creation, per-frame layout and draw, destruction), the card
// game's overlay record set-up, and quads from whole sprite-set frames or their edge and corner
// parts.
#include "Main/Battle/Result/br_item.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_raster.h"

namespace {

// Failed bindings in this file report this one source name and line, whichever function found the
// record missing.
constexpr const char* kSource = "src/Main/Battle/Result/br_item";
constexpr int kBoundLine = 117;

// Engine render states.
constexpr uint32_t kStateCull = 20, kCullNone = 2;
// Console render states: the test flags and the alpha-blend word (0x44 blends by source alpha).
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;

// Depth layers.
constexpr uint32_t kLayerScreen = 10, kLayerFrames = 30, kLayerBands = 35, kLayerMask = 50;

constexpr uint8_t kScreenColour[4] = {255, 255, 255, 0}, kWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kMaskColour[4] = {0, 0, 0, 0}, kLightColour[4] = {79, 164, 255, 255};
// Three bytes, not four: the dark band's alpha is worked out anew on each layout, because it fades
// while closing.
constexpr uint8_t kDarkRgb[3] = {4, 41, 70};
// A right-angled triangle filling the screen's bottom-right corner. Both legs are 123 long (640 -
// 517 and 448 - 325), so its long side runs at 45 degrees, parallel to the bands.
constexpr BpPoint kCorner[3] = {{517, 448}, {640, 325}, {640, 448}};

// A guest address, 0 while no record is bound. The functions below find the record through this
// word, not through the task they are handed.
GuestAddress sWork = 0;  // the stock-over work word
GuestAddress sTask = 0;  // the stock-over task word

// Sums, differences and quotients go through the runtime's helpers, while products use the plain
// operator. Keep the grouping of the expressions below as it is, since regrouping float arithmetic
// can change the result.
float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float fl(int32_t n) { return static_cast<float>(n); }

// Asserts when no record is bound and then still returns null, so callers test the result and
// leave early. brItemStockOverWork is the quiet way to ask.
BrStockOverWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<BrStockOverWork>(sWork);
}

// Mend: a set still loading, or a frame past its table, has no frame record (the console read
// unowned memory).
const SprFrame* frame_of(GuestAddress set_addr, int32_t n, const SprSet** set_out = nullptr) {
  // On failure set_out is left untouched, so a caller that passes it must start it at null or test
  // the returned frame first.
  if (!set_addr) return nullptr;
  const SprSet* set = qz_guest_ptr<SprSet>(set_addr);
  if (!set->frameTable || n < 0 || n >= int32_t(set->frameCount)) return nullptr;
  if (set_out) *set_out = set;
  return qz_guest_ptr<SprFrame>(set->frameTable) + n;
}

// The frame's raster size; false when it has no raster.
bool raster_size(GuestAddress set, int32_t n, float* w, float* h) {
  // Measures the whole texture the frame lies in, not the frame's own rectangle; texture
  // coordinates are divided by this size. On failure w and h stay unset.
  const GuestAddress r = sflPsel00260940(set, n);
  if (!r) return false;
  const SgRaster* raster = qz_guest_ptr<SgRaster>(r);
  *w = fl(raster->width);
  *h = fl(raster->height);
  return true;
}

// A frame colour word (red in the top byte, 128 full) as vertex colour bytes.
void colour_bytes(uint32_t word, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t c = (word >> (24 - 8 * i)) & 0xFF;
    // Scales 0..128 to 0..255, rounding down: 128 gives 255 and 64 gives 127. Input above 128 does
    // not fit the byte.
    out[i] = static_cast<uint8_t>((c * 255) >> 7);
  }
}
// Vertex colours are floats on the 0..255 scale, not 0..1.
void set_vertex_colour(BpVertex& v, const uint8_t* c) {
  v.r = fl(c[0]);
  v.g = fl(c[1]);
  v.b = fl(c[2]);
  v.a = fl(c[3]);
}

// Texture coordinates in the whole-frame vertex order, and the depths of a frame quad.
void frame_uv_depth(BpQuad* q, const float* uv) {
  // uv holds left, top, right, bottom. The vertices run top-left, top-right, bottom-right,
  // bottom-left, hence u as left, right, right, left and v as top, top, bottom, bottom.
  const float u[4] = {uv[0], uv[2], uv[2], uv[0]}, v[4] = {uv[1], uv[1], uv[3], uv[3]};
  float z;
  // The constant is the guest address of a float, so its bytes are copied out. Callers wanting a
  // depth layer must set it after this function, which overwrites z on all four vertices.
  std::memcpy(&z, qz_g2h(kBpNearScreenZ), 4);
  float rhw = 0.0f;  // Without a main camera there is no near plane.
  if (const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera())) rhw = fdiv(1.0f, camera->nearPlane);
  for (int i = 0; i < 4; ++i) {
    q->v[i].u = u[i];
    q->v[i].v = v[i];
    q->v[i].z = z;
    q->v[i].recipZ = rhw;
  }
}

void rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}
void corners(BpQuad* q, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  const BpPoint c[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  bpTexSetQuadCorners(q, c);
}
// A band from C0 and C1 with C2 = C1 + (k, k) and C3 = C0 + (k, k).
void band(BpQuad* q, float x0, float y0, float x1, float y1, float k) {
  // The long edges used here run at 45 degrees, so a shift of (k, k) is square to them and gives a
  // thickness of k times the root of 2. For a wanted thickness the callers therefore divide by
  // that root: 1088 becomes a k of about 769.3.
  corners(q, x0, y0, x1, y1, fadd(x1, k), fadd(y1, k), fadd(x0, k), fadd(y0, k));
}
void colour(BpQuad* q, const uint8_t* rgb, uint8_t alpha) {
  const uint8_t c[4] = {rgb[0], rgb[1], rgb[2], alpha};
  bpTexSetQuadColor(q, c);
}
// b has to stay within 0..1 for the result to fit a byte; 1 gives 255 and 0 gives 0.
uint8_t alpha_of(float b) { return static_cast<uint8_t>(qzpc_ee_ftoi(255.0f * b)); }

// One frame quad at (x, y) with its frame's size and visibility b.
void place_frame(BpQuad* q, GuestAddress set, int32_t frame, float x, float y, float b) {
  // Runs on each layout and replaces the corner colours that set-up took from the sprite set with
  // plain white. A missing frame measures 0 by 0, so its quad collapses to a point.
  rect(q, x, y, fl(sflPsel00260900(set, frame)), fl(sflPsel00260920(set, frame)));
  colour(q, kWhite, alpha_of(b));
}

// Works out positions directly from the counter n, with nothing carried over from the previous
// update. While opening, the frames slide in from above along 45-degree lines; while closing, they
// move down and right as they fade.
void layout_frames(BrStockOverWork* w, int32_t n) {
  const GuestAddress set = w->spriteSet;
  const float h52 = fl(sflPsel00260920(set, kBrStockOverFrame52));
  const float h53 = fl(sflPsel00260920(set, kBrStockOverFrame53));
  struct Pos {
    float x, y, b;
  } p52, p53, p54;
  if (w->mode == kBrStockOverOpening) {
    if (n <= 4) {
      const float t = fdiv(fl(n), 5.0f);
      // The start x is the height plus both resting coordinates, so x + y stays 12 all the way.
      // With a height of 100 the path starts at (112, -100), just above the screen, passes (90.8,
      // -78.8) at n = 1 and reaches (6, 6) at n = 5.
      const float s = fadd(fadd(h52, 6.0f), 6.0f);
      p52 = {fadd(s, fsub(6.0f, s) * t), fadd(-h52, fadd(6.0f, h52) * t), 1.0f};
    } else {
      p52 = {6.0f, 6.0f, 1.0f};
    }
    if (n <= 5) {
      const float t = fdiv(fl(n), 6.0f);
      const float s53 = fadd(fadd(h53, 109.0f), 23.0f);
      p53 = {fadd(s53, fsub(23.0f, s53) * t), fadd(-h53, fadd(109.0f, h53) * t), 1.0f};
      // Frame 54 uses frame 53's height on purpose of the sums: both then travel the same
      // distance, h53 + 109 on each axis, in the same six steps, and keep their spacing of 93
      // across and 87 up throughout.
      const float s54 = fadd(fadd(h53, 109.0f), 116.0f);
      const float y54 = fsub(22.0f, fadd(h53, 109.0f));
      p54 = {fadd(s54, fsub(116.0f, s54) * t), fadd(y54, fsub(22.0f, y54) * t), 1.0f};
    } else {
      p53 = {23.0f, 109.0f, 1.0f};
      p54 = {116.0f, 22.0f, 1.0f};
    }
  } else if (n <= 2) {
    // Three steps of 50 pixels: n = 1 shifts by 50 at two thirds visibility, n = 2 by 100 at one
    // third. The branch below holds the end pose, 150 further on and invisible.
    const float t = fdiv(fl(n), 3.0f), d = 150.0f * t, b = fsub(1.0f, t);
    p52 = {fadd(6.0f, d), fadd(6.0f, d), b};
    p53 = {fadd(23.0f, d), fadd(109.0f, d), b};
    p54 = {fadd(116.0f, d), fadd(22.0f, d), b};
  } else {
    p52 = {156.0f, 156.0f, 0.0f};
    p53 = {173.0f, 259.0f, 0.0f};
    p54 = {266.0f, 172.0f, 0.0f};
  }
  place_frame(&w->frame52Quad, set, kBrStockOverFrame52, p52.x, p52.y, p52.b);
  place_frame(&w->frame53Quad, set, kBrStockOverFrame53, p53.x, p53.y, p53.b);
  place_frame(&w->frame54Quad, set, kBrStockOverFrame54, p54.x, p54.y, p54.b);
}

// Lays out three diagonal bands. The mask decides how much of the screen has the picture's depth
// layer; the dark and light bands run along its edge. Opening grows the mask from the top-left
// corner, closing draws it back into the bottom-right one.
void layout_bands(BrStockOverWork* w, int32_t n) {
  const float s = qzpc_ee_sqrt(2.0f);
  const float q = fdiv(fdiv(256.0f, s), s);  // 128
  uint8_t dark_alpha = 255;
  if (w->mode == kBrStockOverOpening) {
    // The starting edge passes through the screen's top-left corner and spans its full diagonal
    // extent. The far edge reaches the bottom-right corner at k = 544, so n = 6, with k about 577,
    // already covers the screen; n = 8 gives the full 769.3.
    const float k = n <= 7 ? fdiv(fdiv(fl(n), 8.0f) * 1088.0f, s) : fdiv(1088.0f, s);
    band(&w->maskBandQuad, 320.0f, -320.0f, -224.0f, 224.0f, k);
    // The dark band's k is 108 and the light band's 128 from the same edge. The dark one is drawn
    // later, which leaves a light strip 40 pixels wide, measured horizontally, beyond it.
    band(&w->darkBandQuad, 320.0f, -320.0f, -224.0f, 224.0f, fdiv(fdiv(216.0f, s), s));
    band(&w->lightBandQuad, 320.0f, -320.0f, -224.0f, 224.0f, q);
  } else {
    const float t = n <= 9 ? fdiv(fl(n), 10.0f) : 1.0f;
    // The light band's near edge starts about 6.02 in. Since m grows to 544 - u, that edge has
    // moved exactly 544 at n = 10, which puts it on the screen's bottom-right corner and the band
    // outside the screen.
    const float u = fdiv(fsub(fdiv(256.0f, s), 172.5f), s);
    const float m = t * fsub(544.0f, u);
    if (n <= 9) {
      // The inner term comes to about 8.52, not the 6.02 of u: here 172.5 is multiplied by the
      // root before the division. The two look alike but cannot share one value.
      const float mm = fsub(1.0f, t) * fsub(544.0f, fdiv(fsub(256.0f, 172.5f * s), s));
      // The far edge is fixed through the bottom-right corner while the near edge closes in on it
      // as mm shrinks to 0. At n = 10 both edges coincide and the mask has no area, as in the
      // branch below.
      corners(&w->maskBandQuad, fsub(320.0f, mm), fsub(768.0f, mm), fsub(864.0f, mm), fsub(224.0f, mm), 864.0f,
              224.0f, 320.0f, 768.0f);
      // The near edge is moved back by wd, about 28.28, and g is larger by the same amount, so the
      // far edge keeps its offset of 108 and the band is 40 thicker on the near side only.
      const float wd = fdiv(40.0f, s), g = fdiv(fadd(fdiv(216.0f, s), 40.0f), s);
      band(&w->darkBandQuad, fadd(fsub(320.0f, wd), m), fadd(fsub(-320.0f, wd), m), fadd(fsub(-224.0f, wd), m),
           fadd(fsub(224.0f, wd), m), g);
      dark_alpha = alpha_of(fsub(1.0f, t));
    } else {
      corners(&w->maskBandQuad, 320.0f, 768.0f, 864.0f, 224.0f, 864.0f, 224.0f, 320.0f, 768.0f);
      // At full travel the widened dark band would still reach into the screen, so it is collapsed
      // to a point as well as made transparent.
      corners(&w->darkBandQuad, 0, 0, 0, 0, 0, 0, 0, 0);
      dark_alpha = 0;
    }
    corners(&w->lightBandQuad, fadd(fadd(320.0f, u), m), fadd(fadd(-320.0f, u), m), fadd(fadd(-224.0f, u), m),
            fadd(fadd(224.0f, u), m), fadd(fadd(-224.0f, q), m), fadd(fadd(224.0f, q), m), fadd(fadd(320.0f, q), m),
            fadd(fadd(-320.0f, q), m));
  }
  bpTexSetQuadDepth(&w->maskBandQuad, func_0021ea00(kLayerMask));
  bpTexSetQuadColor(&w->maskBandQuad, kMaskColour);
  bpTexSetQuadDepth(&w->darkBandQuad, func_0021ea00(kLayerBands));
  colour(&w->darkBandQuad, kDarkRgb, dark_alpha);
  bpTexSetQuadDepth(&w->lightBandQuad, func_0021ea00(kLayerBands));
  bpTexSetQuadColor(&w->lightBandQuad, kLightColour);
}

// 0 selects no texture, which the plain coloured quads need after a textured one.
void raster(GuestAddress r) { opDrawCalls().render_state(kOpStateRaster, r); }
void console_states() {
  opDrawCalls().gs_state(kGsTest, kGsTestNormal);
  opDrawCalls().gs_state(kGsBlend, kGsBlendNormal);
}
// States are applied in list order, so a later entry for the same state wins.
void states(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
  for (const auto& [s, v] : list) opDrawCalls().render_state(s, v);
}

}  // namespace

BrStockOverWork* brItemStockOverWork() { return sWork ? qz_guest_ptr<BrStockOverWork>(sWork) : nullptr; }
KwlnTask* brItemStockOverTask() { return sTask ? qz_guest_ptr<KwlnTask>(sTask) : nullptr; }

// ---- The backdrop ----

KwlnTask* brItemCreateStockOverBgTask(KwlnTask* parent, GuestAddress spriteSet) {
  auto* w = static_cast<BrStockOverWork*>(kwln::sg_malloc(sizeof(BrStockOverWork), kBrStockOverAllocHint));
  if (!w) return nullptr;  // Mend: no memory, no backdrop (the console wrote through a null record).
  // Mend: the record starts cleared; nothing else writes the untextured quads' texture
  // coordinates and reciprocal depths, which the console left as whatever the heap held.
  std::memset(w, 0, sizeof *w);
  // The record is passed to the task as well, but the update and destroy functions below ignore
  // their argument and use the bound word.
  KwlnTask* task = kwlnTaskInitEx("stock over bg", kBrStockOverPriority, 1, 2, brItemUpdateStockOverBgTask,
                                  brItemDestroyStockOverBgTask, w);
  if (task && parent) kwlnTaskAddChild(parent, task);
  w->flags = 0;
  rect(&w->screenQuad, 0, 0, 640, 448);
  bpTexSetQuadDepth(&w->screenQuad, func_0021ea00(kLayerScreen));
  bpTexSetQuadColor(&w->screenQuad, kScreenColour);
  // Must come before the set-up call, which looks the record up through this word and would
  // otherwise assert and do nothing.
  sWork = qz_h2g(w);
  brItem0025d8a0(spriteSet);
  sTask = task ? qz_h2g(task) : 0;
  return task;
}
QZ_HOSTFN(brItemCreateStockOverBgTask, "ppi");

// Advances and lays out first, then draws, and tests the active flag last. The update on which
// closing finishes is therefore still drawn before the task ends.
GuestAddress brItemUpdateStockOverBgTask(KwlnTask*) {
  FUN_0025da30();
  FUN_0025ed40();
  const BrStockOverWork* w = bound();
  // Mend: with no record left there is nothing to animate; the task ends.
  if (!w || !(w->flags & kBrStockOverActive)) return kKwlnTaskEnd;
  return 0;
}
QZ_HOSTFN(brItemUpdateStockOverBgTask, "ip");

void brItemDestroyStockOverBgTask(KwlnTask*) {
  const GuestAddress w = sWork;
  if (!w) Q_Assert(kSource, kBoundLine);
  // The word is cleared before the memory is freed, so the accessors cannot hand out a dangling
  // record.
  sWork = 0;
  if (w) kwln::sg_free(qz_g2h(w));
  sTask = 0;
}
QZ_HOSTFN(brItemDestroyStockOverBgTask, "vp");

// Attaches the sprite set and starts the opening. Texture coordinates and depths are fixed here
// once; positions and colours follow on each update.
void brItem0025d8a0(GuestAddress spriteSet) {
  BrStockOverWork* w = bound();
  if (!w) return;
  w->spriteSet = spriteSet;
  BpQuad* frames[3] = {&w->frame52Quad, &w->frame53Quad, &w->frame54Quad};
  for (int i = 0; i < 3; ++i) {
    // Relies on frames 52 to 54 having consecutive numbers. The layer depth has to be set after
    // this call, which writes the near-screen depth.
    func_0025f5d0(frames[i], spriteSet, kBrStockOverFrame52 + i);
    bpTexSetQuadDepth(frames[i], func_0021ea00(kLayerFrames));
  }
  func_0025f5d0(&w->pictureQuad, spriteSet, kBrStockOverPictureFrame);
  bpTexSetQuadDepth(&w->pictureQuad, func_0021ea00(kLayerMask));
  const float z = func_0021ea00(kLayerMask);
  // Only the depth is set here; the corner positions and colours are filled in by the layout step.
  for (BpVertex& v : w->cornerTriangle) v.z = z;
  brItem0025d9e0();
  w->flags |= kBrStockOverActive;
}
QZ_NATIVE(0x25D8A0, brItem0025d8a0, "vi");

// Restarts the opening from its first step. The counter is raised before the layout, so the first
// pose shown is that of n = 1.
void brItem0025d9e0() {
  BrStockOverWork* w = bound();
  if (!w) return;
  w->counter = 0;
  w->mode = kBrStockOverOpening;
  w->flags |= kBrStockOverAnimating;
}
QZ_NATIVE(0x25D9E0, brItem0025d9e0, "v");

// Closing starts from the resting poses, whatever point the opening had reached. The record and
// task live on until the counter has run out.
void brItem0025f570() {
  BrStockOverWork* w = bound();
  if (!w) return;
  w->counter = 0;
  w->mode = kBrStockOverClosing;
  w->flags |= kBrStockOverAnimating;
}
QZ_NATIVE(0x25F570, brItem0025f570, "v");

void FUN_0025da30() {
  BrStockOverWork* w = bound();
  if (!w) return;
  // The counter stops at its end value, and the flags change on the following update. That end has
  // to be at least 10, or closing would halt before its final pose. After opening, only the
  // animating flag drops and the backdrop stays; after closing, the active flag drops too, which
  // ends the task.
  if (w->counter < kBrStockOverCounterEnd)
    ++w->counter;
  else
    w->flags &= w->mode == kBrStockOverOpening ? ~kBrStockOverAnimating : ~(kBrStockOverActive | kBrStockOverAnimating);
  const int32_t n = w->counter;
  layout_frames(w, n);
  layout_bands(w, n);
  rect(&w->pictureQuad, 0, 0, 640, 448);
  bpTexSetQuadColor(&w->pictureQuad, kWhite);
  for (int i = 0; i < 3; ++i) {
    w->cornerTriangle[i].x = kCorner[i].x;
    w->cornerTriangle[i].y = kCorner[i].y;
    set_vertex_colour(w->cornerTriangle[i], kLightColour);
  }
}
QZ_NATIVE(0x25DA30, FUN_0025da30, "v");

// The draw order matters. The first two quads are there for depth, the picture and corner are
// tested against it, and the bands and frames go on top.
void FUN_0025ed40() {
  BrStockOverWork* w = bound();
  if (!w) return;
  const GuestAddress set = w->spriteSet;
  // Depth testing is off and writing on, so this quad sets one depth over the whole screen. Its
  // alpha is 0, so source-alpha blending leaves the colours alone.
  states({{kOpStateFilter, kOpFilterLinear}, {kStateCull, kCullNone}, {kOpStateDepthWrite, 1}, {kOpStateDepthTest, 0}});
  console_states();
  raster(0);
  opDrawQuad(&w->screenQuad);

  // Also invisible: within the band it replaces the screen's depth with the picture's own layer.
  // This is how the moving mask governs where the picture appears.
  states({{kStateCull, kCullNone}, {kOpStateDepthWrite, 1}, {kOpStateDepthTest, 0}});
  console_states();
  raster(0);
  opDrawQuad(&w->maskBandQuad);

  // The picture and the corner triangle are tested but write no depth, leaving the mask's depth in
  // place for the quads that follow.
  states({{kOpStateDepthWrite, 0}, {kOpStateDepthTest, 1}});
  raster(sflPsel00260940(set, kBrStockOverPictureFrame));
  opDrawQuad(&w->pictureQuad);

  raster(0);
  opDrawCalls().triangle(w->cornerTriangle, 3, 0, 1, 2);

  states({{kOpStateDepthWrite, 1}, {kOpStateDepthTest, 1}});
  console_states();
  states({{kOpStateDepthTest, 1}, {kOpStateDepthTest, 1}, {kOpStateDepthWrite, 1}});
  raster(0);
  opDrawQuad(&w->lightBandQuad);

  // While closing, the widened dark band reaches back beyond the mask's near edge, so it is drawn
  // without regard to the depth there and leaves none behind.
  if (w->mode == kBrStockOverClosing)
    states({{kOpStateDepthTest, 0}, {kOpStateDepthWrite, 0}});
  else
    states({{kOpStateDepthTest, 1}, {kOpStateDepthWrite, 1}});
  raster(0);
  opDrawQuad(&w->darkBandQuad);

  states({{kOpStateDepthTest, 1}, {kOpStateDepthTest, 1}, {kOpStateDepthWrite, 0}});
  raster(sflPsel00260940(set, kBrStockOverFrame52));
  opDrawQuad(&w->frame52Quad);
  raster(sflPsel00260940(set, kBrStockOverFrame53));
  opDrawQuad(&w->frame53Quad);
  raster(sflPsel00260940(set, kBrStockOverFrame54));
  opDrawQuad(&w->frame54Quad);
}
QZ_NATIVE(0x25ED40, FUN_0025ed40, "v");

// ---- The card game's overlay record ----

void sflPselOverlayInit(SflPselOverlayHead* record) {
  record->flags = 0;
  rect(&record->screenQuad, 0, 0, 640, 448);
  bpTexSetQuadDepth(&record->screenQuad, func_0021ea00(kLayerScreen));
  bpTexSetQuadColor(&record->screenQuad, kScreenColour);
  qz_guest_write32(kBrItemOverlayWord, qz_h2g(record));
}
QZ_HOSTFN(sflPselOverlayInit, "vp");

// ---- Sprite-set frame quads ----

void FUN_0025fb60(GuestAddress set, int32_t frame, float* out) {
  // Cleared first so that the early return leaves defined values.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const SprFrame* f = frame_of(set, frame);
  float W, H;
  // Mend: a frame without a record or raster has texture coordinates 0 (the console divided by
  // whatever it read).
  if (!f || !raster_size(set, frame, &W, &H)) return;
  // For example, a frame from 64 to 128 in a raster 256 wide gives 0.25 and 0.5. The flip flags
  // are not looked at here, unlike in the edge and corner version below.
  out[0] = fdiv(fl(f->left), W);
  out[1] = fdiv(fl(f->top), H);
  out[2] = fdiv(fl(f->right), W);
  out[3] = fdiv(fl(f->bottom), H);
}
QZ_NATIVE(0x25FB60, FUN_0025fb60, "viip");

// Sets texture coordinates, depth and corner colours but no positions, so the caller still has to
// place the quad. A missing frame gives colour and alpha 0.
void func_0025f5d0(BpQuad* quad, GuestAddress set, int32_t frame) {
  float uv[4];
  FUN_0025fb60(set, frame, uv);
  frame_uv_depth(quad, uv);
  const SprFrame* f = frame_of(set, frame);
  const uint32_t words[4] = {f ? f->colourTopLeft : 0, f ? f->colourTopRight : 0, f ? f->colourBottomRight : 0,
                             f ? f->colourBottomLeft : 0};
  for (int i = 0; i < 4; ++i) {
    uint8_t c[4];
    colour_bytes(words[i], c);
    set_vertex_colour(quad->v[i], c);
  }
}
QZ_NATIVE(0x25F5D0, func_0025f5d0, "vpii");

// Parts 0 to 3 are the top, right, bottom and left edges; 4 to 7 are the top-right, bottom-right,
// bottom-left and top-left corners. An edge is one texel thick, a corner a single texel. Any other
// part leaves zeros.
void sflPsel00260430(GuestAddress set, int32_t frame, float* out, int32_t part) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const SprFrame* f = frame_of(set, frame);
  float W, H;
  if (!f || part < 0 || part > 7 || !raster_size(set, frame, &W, &H)) return;
  const int32_t L = f->left, T = f->top, R = f->right, B = f->bottom;
  // Column and row spans: whole, the first texel or the last texel.
  enum Span { kWhole, kFirst, kLast };
  static const Span kCols[8] = {kWhole, kLast, kWhole, kFirst, kLast, kLast, kFirst, kFirst};
  static const Span kRows[8] = {kFirst, kWhole, kLast, kWhole, kFirst, kLast, kLast, kFirst};
  const bool hflip = f->flags & kSprFlipHorizontal, vflip = f->flags & kSprFlipVertical;
  auto span = [](Span s, bool flip, int32_t lo, int32_t hi, int32_t* a, int32_t* b) {
    // Parts are named by their place on screen, so in a flipped frame the left edge is sampled
    // from the last column. Whole spans need no exchange.
    if (flip && s != kWhole) s = s == kFirst ? kLast : kFirst;
    *a = s == kLast ? hi - 1 : lo;
    *b = s == kFirst ? lo + 1 : hi;
  };
  int32_t c0, c1, r0, r1;
  span(kCols[part], hflip, L, R, &c0, &c1);
  span(kRows[part], vflip, T, B, &r0, &r1);
  float uL = fdiv(fl(c0), W), uR = fdiv(fl(c1), W), vT = fdiv(fl(r0), H), vB = fdiv(fl(r1), H);
  // Picking the other texel is not enough; the direction is mirrored too. For a flipped left edge
  // with columns 10 to 20 in a raster 100 wide, the span is 19 to 20 and the result runs from 0.20
  // to 0.19.
  if (hflip) std::swap(uL, uR);
  if (vflip) std::swap(vT, vB);
  out[0] = uL, out[1] = vT, out[2] = uR, out[3] = vB;
}
QZ_NATIVE(0x260430, sflPsel00260430, "viipi");

// The counterpart of func_0025f5d0 for one edge or corner. Edges blend between the colours of
// their two ends and corners take a single colour; positions are again left to the caller.
void func_0025fc50(BpQuad* quad, GuestAddress set, int32_t frame, int32_t part) {
  float uv[4];
  sflPsel00260430(set, frame, uv, part);
  frame_uv_depth(quad, uv);
  // Corner colour indexes: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
  static const int kColours[8][4] = {{0, 1, 1, 0}, {1, 1, 2, 2}, {3, 2, 2, 3}, {0, 0, 3, 3},
                                     {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {0, 0, 0, 0}};
  const SprFrame* f = frame_of(set, frame);
  for (int i = 0; i < 4; ++i) {
    uint8_t c[4] = {0, 0, 0, 0};
    // The range test also guards the table index; a bad part or missing frame leaves the vertices
    // at colour and alpha 0.
    if (f && part >= 0 && part < 8) {
      const uint32_t words[4] = {f->colourTopLeft, f->colourTopRight, f->colourBottomRight, f->colourBottomLeft};
      colour_bytes(words[kColours[part][i]], c);
    }
    set_vertex_colour(quad->v[i], c);
  }
}
QZ_NATIVE(0x25FC50, func_0025fc50, "vpiii");

int32_t sflPsel00260900(GuestAddress set, int32_t frame) {
  const SprFrame* f = frame_of(set, frame);
  // The right side is exclusive, so the difference is the width. Subtracting as unsigned makes
  // extreme values wrap instead of overflowing a signed integer.
  return f ? int32_t(uint32_t(f->right) - uint32_t(f->left)) : 0;
}
QZ_NATIVE(0x260900, sflPsel00260900, "iii");

int32_t sflPsel00260920(GuestAddress set, int32_t frame) {
  const SprFrame* f = frame_of(set, frame);
  return f ? int32_t(uint32_t(f->bottom) - uint32_t(f->top)) : 0;
}
QZ_NATIVE(0x260920, sflPsel00260920, "iii");

// Frames name their texture by slot, so several can share one raster. A result of 0 doubles as the
// untextured setting when passed to raster().
GuestAddress sflPsel00260940(GuestAddress set, int32_t frame) {
  const SprSet* s = nullptr;
  const SprFrame* f = frame_of(set, frame, &s);
  // Mend: a texture index outside the 32 slots names no raster.
  if (!f || f->textureIndex < 0 || f->textureIndex >= kSprSetRasterSlots) return 0;
  return s->rasters[f->textureIndex];
}
QZ_NATIVE(0x260940, sflPsel00260940, "iii");
