// The title menu: its background layers, the sliding logo, the glow triangle and the two lists
// whose items slide in, light up when selected and fade back when left.
#include "Main/OpEd/op_menu.h"

#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/OpEd/op_res.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_camera.h"

namespace {

// Animates and draws the title screen from frame counters kept in one bound work. opMenuInit binds
// the work, opMenuStart assigns texture frames and resets the counters, and from then on
// opMenuUpdate advances them and rebuilds the quads' rectangles and colours. The two draw
// functions only submit what the last update built, so an update has to run between the start and
// the first draw. Of the two lists, just the one chosen by kOpMenuMainShown is advanced, rebuilt
// and drawn; the other stays frozen.
constexpr const char* kSource = "src/Main/OpEd/op_menu";

constexpr float kTwoPi = 6.28318548f;
// Degrees to radians (the rotations are given in degrees; the guest sine and cosine take radians).
constexpr float kDegree = 0.0174532924f;
constexpr float kScreenW = 640.0f, kScreenH = 448.0f, kCentreX = 320.0f, kCentreY = 224.0f;

constexpr int32_t kMainItems = 4, kStoryItems = 2;
constexpr int32_t kSelected = 0, kFlash = 1, kUnselected = 2;  // main-list image slots
// The story list has no flash image, so slot 1 means unselected here but flash in the main list.
constexpr int32_t kStoryUnselected = 1;                           // story-list image slot
// update_items divides by 8 and 16 as literals; a change to these limits has to be made there too,
// or the fades stop short or overshoot.
constexpr int32_t kSelectFrames = 8, kDeselectFrames = 16, kHeaderFrames = 8;
// The appearance has to last at least as long as its latest ramp, which is layer 9's, ending at
// frame 80.
constexpr int32_t kIntroFrames = 40, kAppearanceFrames = 80;

// Texture-set frames of the title set.
constexpr int32_t kFrameLogo = 21;
// The columns follow the slots kSelected, kFlash and kUnselected.
constexpr int32_t kMainFrames[kMainItems][3] = {{0, 1, 6}, {2, 3, 7}, {4, 5, 8}, {25, 26, 27}};
constexpr int32_t kStoryFrames[kStoryItems][2] = {{28, 29}, {30, 31}};
constexpr int32_t kHeaderFramesOf[kStoryItems] = {34, 35};
constexpr float kMainY[kMainItems] = {298.0f, 323.0f, 346.0f, 371.0f};
constexpr float kStoryY[kStoryItems] = {345.0f, 382.0f};

// Console blends (render states 3 and 2).
constexpr uint32_t kGsTest = 0x717FB, kGsTestAdd = 0x71801;
constexpr uint32_t kBlendNormal = 0x44, kBlendAdd = 0x48, kBlendAlphaOnly = 0x6A, kBlendByFrameAlpha = 0x58;

// The module global word of the bound part.
QzGuestWord sWork{0x7CE3B4};  // the title menu work word

OpMenuWork* bound(int line) {
  if (!sWork) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<OpMenuWork>(sWork);
}
// Gives null both for an unbound part and for a stopped menu, but only the unbound case asserts.
OpMenuWork* running(int line) {
  OpMenuWork* w = bound(line);
  return (w && (w->flags & kOpMenuRunning)) ? w : nullptr;
}

float fl(int32_t v) { return static_cast<float>(v); }
uint8_t trunc8(float v) { return static_cast<uint8_t>(qzpc_ee_ftoi(v)); }
// sin(2 pi x t / period)
float wave(int32_t t, float period) { return func_0052e878(qzpc_ee_div(kTwoPi * fl(t), period)); }
// sin(2 pi x (t / 150 + 0.2))
float shifted_wave(int32_t t) { return func_0052e878(kTwoPi * qzpc_ee_add(qzpc_ee_div(fl(t), 150.0f), 0.2f)); }
// 2u - u^2: the ease-out of the slides.
float ease(float u) { return qzpc_ee_sub(2.0f * u, u * u); }

// The frame of the title set; null when the set has no such frame.
const BpTexFrame* frame(int32_t index) {
  BpTexSet* set = opResGetTitleSprite(0);
  // Mend: a set with fewer frames gives no frame instead of a read past its table.
  if (!set || index < 0 || static_cast<uint32_t>(index) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, index);
}
// When the set lacks the frame, the quad keeps what it had.
void give_frame(BpQuad* q, int32_t index) {
  if (const BpTexFrame* f = frame(index)) bpTexSetQuadFrame(q, f);
}

void white(BpQuad* q, uint8_t alpha) {
  const uint8_t c[4] = {255, 255, 255, alpha};
  bpTexSetQuadColor(q, c);
}
void rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}
// The frame's own size at (x, y); a missing frame gives an empty rectangle.
void frame_rect(BpQuad* q, int32_t index, float x, float y) {
  const BpTexFrame* f = frame(index);
  rect(q, x, y, f ? fl(f->width) : 0.0f, f ? fl(f->height) : 0.0f);
}

// The screen corners scaled by `scale` about the centre and rotated by `degrees`.
void screen_corners(BpQuad* q, float scale, float degrees) {
  // Each corner is moved to be relative to the centre, scaled, rotated and moved back. With scale
  // 1.1 and no rotation, corner (0, 0) becomes (-32, -22.4).
  const float a = degrees * kDegree;
  const float cs = func_0052e6d8(a), sn = func_0052e878(a);
  const BpPoint corners[4] = {{0, 0}, {kScreenW, 0}, {kScreenW, kScreenH}, {0, kScreenH}};
  BpPoint out[4];
  for (int i = 0; i < 4; ++i) {
    const float x = qzpc_ee_sub(corners[i].x, kCentreX) * scale, y = qzpc_ee_sub(corners[i].y, kCentreY) * scale;
    out[i].x = qzpc_ee_add(qzpc_ee_sub(x * cs, y * sn), kCentreX);
    out[i].y = qzpc_ee_add(qzpc_ee_add(x * sn, y * cs), kCentreY);
  }
  bpTexSetQuadCorners(q, out);
}

// Stops at the limit instead of wrapping, so a finished animation holds its last value.
void step(int32_t& counter, int32_t limit) {
  if (counter < limit) ++counter;
}

void update_layers(OpMenuWork* w) {
  const int32_t a = w->appearance;
  const float fa = fl(a);
  BpQuad* L = w->layers;
  // Layer 1.
  rect(&L[0], 0, 0, kScreenW, kScreenH);
  // Fades in over the first 70 appearance frames: frame 35 gives 127.
  white(&L[0], a < 70 ? trunc8(qzpc_ee_div(fa, 70.0f) * 255.0f) : 255);
  // Layers 2 and 3: two wide pictures drifting left, breathing in alpha.
  const float x = qzpc_ee_sub(qzpc_ee_sub(1.0f, qzpc_ee_div(fl(w->t1300), 1300.0f)) * 1100.0f, 320.0f);
  // The wave swings the factor between 0.20 and 0.70, an alpha of about 51 to 178.
  const uint8_t drift = trunc8(255.0f * qzpc_ee_add(0.45f, 0.25f * wave(w->t500, 500.0f)));
  rect(&L[1], x, 0, 1280.0f, kScreenH);
  white(&L[1], drift);
  rect(&L[2], qzpc_ee_add(x, 1100.0f), 0, 1280.0f, kScreenH);
  white(&L[2], drift);
  // Layer 4. Each layer reads its own 150-frame clock; all of them hold the same value.
  const int32_t t67 = w->t150More[0], t4 = w->t150More[1], t57 = w->t150More[2], t5 = w->t150More[3];
  // The 1.1 scale leaves a margin outside the screen, so a sway of 1.5 degrees either way doesn't
  // bare the corners.
  screen_corners(&L[3], 1.1f, 1.5f * wave(t4, 150.0f));
  white(&L[3], 255);
  // Layer 5: a pulse of its scale while its clock runs 65 to 94.
  const float s5 = (t57 >= 65 && t57 <= 94) ? qzpc_ee_add(1.1f, qzpc_ee_div(0.2f * fl(t57 - 65), 30.0f)) : 1.1f;
  // The shifted wave runs a fifth of a cycle, 30 frames, ahead of layer 4's, so the two don't sway
  // in step. The scale snaps back to 1.1 at clock 95, where layer 7's alpha is 0.
  screen_corners(&L[4], s5, 1.5f * shifted_wave(t5));
  white(&L[4], 255);
  // Layers 6 and 7 share their corners; 7 fades out and back in.
  screen_corners(&L[5], qzpc_ee_add(1.7f, 0.25f * wave(w->t80, 80.0f)), 25.0f * shifted_wave(t67));
  white(&L[5], 255);
  // The copy has to follow layer 6's corners; only the alpha is then set separately.
  std::memcpy(&L[6], &L[5], sizeof(BpQuad));
  float v = 1.0f;
  // Falls over clock 65 to 94, stays 0 up to 114, climbs back up to 144 and is 1 otherwise. At
  // clock 80 the factor is 0.5 and the alpha 76.
  if (t57 >= 65 && t57 <= 94) v = qzpc_ee_sub(1.0f, qzpc_ee_div(fl(t57 - 65), 30.0f));
  else if (t57 >= 95 && t57 <= 114) v = 0.0f;
  else if (t57 >= 115 && t57 <= 144) v = qzpc_ee_div(fl(t57 - 115), 30.0f);
  white(&L[6], trunc8(153.0f * v));
  // Layers 8 and 9.
  rect(&L[7], 0, 0, kScreenW, kScreenH);
  // Waits 20 frames, then rises to 204 by frame 50; frame 35 gives 102.
  white(&L[7], a < 20 ? 0 : a < 50 ? trunc8(qzpc_ee_div(fl(a - 20), 30.0f) * 204.0f) : 204);
  rect(&L[8], 0, 0, kScreenW, kScreenH);
  white(&L[8], a < 10 ? 0 : a < 80 ? trunc8(qzpc_ee_div(fl(a - 10), 70.0f) * 255.0f) : 255);
}

void update_logo(OpMenuWork* w) {
  const int32_t a = w->appearance;
  float x = 0.0f;
  // Parked beyond the right edge of the 640-pixel screen until frame 20, then eased to x 0. At
  // frame 30 the eased share is 0.75, so x is 187.5.
  if (a < 20) x = 750.0f;
  else if (a < 40) x = qzpc_ee_sub(1.0f, ease(qzpc_ee_div(fl(a - 20), 20.0f))) * 750.0f;
  // The narrower width is three quarters of 313.9; the height stays the same.
  rect(&w->logo, x, 95.0f, jqws_active() ? 235.425f : 313.9f, 403.12503f);
  white(&w->logo, 255);
}

// Item k's slide and factor at appearance frame a.
void slide_of(int32_t a, int32_t k, float* slide, float* factor) {
  // Items start 5 frames apart and take 10 frames each, so item 3 moves from frame 35 to 45.
  const int32_t from = 20 + 5 * k;
  if (a < from) {
    *slide = -50.0f, *factor = 0.0f;
  } else if (a < from + 10) {
    // The slide is eased while the fade factor is linear: halfway, the item is 12.5 pixels from
    // its place at half strength.
    const float u = qzpc_ee_div(fl(a - from), 10.0f);
    *slide = -50.0f * qzpc_ee_sub(1.0f, ease(u)), *factor = u;
  } else {
    *slide = 0.0f, *factor = 1.0f;
  }
}

void update_items(OpMenuWork* w) {
  const int32_t a = w->appearance;
  if (w->flags & kOpMenuMainShown) {
    for (int32_t k = 0; k < kMainItems; ++k) {
      OpMenuItem& it = w->mainItems[k];
      float slide, f;
      slide_of(a, k, &slide, &f);
      const float x = qzpc_ee_add(20.0f, slide);
      // Drives a cross-fade of the lit and unlit images. A deselection count of 4 gives 0.25, so a
      // fully appeared item has alpha 191 lit and 63 unlit.
      const float gone = qzpc_ee_div(fl(it.deselection), 16.0f);
      frame_rect(&it.quads[kSelected], kMainFrames[k][kSelected], x, kMainY[k]);
      white(&it.quads[kSelected], trunc8(f * qzpc_ee_sub(1.0f, gone) * 255.0f));
      frame_rect(&it.quads[kFlash], kMainFrames[k][kFlash], x, kMainY[k]);
      // The flash starts at half strength, alpha 127, and dies away in 8 frames after a selection.
      white(&it.quads[kFlash], trunc8(f * qzpc_ee_sub(1.0f, qzpc_ee_div(fl(it.selection), 8.0f)) * 127.5f));
      frame_rect(&it.quads[kUnselected], kMainFrames[k][kUnselected], x, kMainY[k]);
      white(&it.quads[kUnselected], trunc8(f * gone * 255.0f));
    }
    // This counter advances only while the main list is shown and is reset only by opMenuStart, so
    // the headers fade in once per start.
    const uint8_t h = trunc8(qzpc_ee_div(fl(w->header), 8.0f) * 255.0f);
    for (int32_t k = 0; k < kStoryItems; ++k) {
      frame_rect(&w->headers[k], kHeaderFramesOf[k], 323.0f, 115.0f);
      white(&w->headers[k], h);
    }
  } else {
    for (int32_t k = 0; k < kStoryItems; ++k) {
      OpMenuItem& it = w->storyItems[k];
      float slide, f;
      slide_of(a, k, &slide, &f);
      const float x = qzpc_ee_add(26.0f, slide);
      const float gone = qzpc_ee_div(fl(it.deselection), 16.0f);
      frame_rect(&it.quads[kSelected], kStoryFrames[k][kSelected], x, kStoryY[k]);
      white(&it.quads[kSelected], trunc8(f * qzpc_ee_sub(1.0f, gone) * 255.0f));
      frame_rect(&it.quads[kStoryUnselected], kStoryFrames[k][kStoryUnselected], x, kStoryY[k]);
      white(&it.quads[kStoryUnselected], trunc8(f * gone * 255.0f));
    }
  }
}

void update_glow(OpMenuWork* w) {
  // The size breathes between 1.0 and 1.7 times the base triangle.
  const float s = qzpc_ee_add(1.35f, 0.35f * wave(w->t150, 150.0f));
  const BpPoint at[3] = {{0, -88.0f}, {1086.0f, kScreenH}, {0, kScreenH}};
  // Only the bottom-left corner has any alpha, so the glow thins out to nothing towards the other
  // two.
  const uint8_t colour[3][4] = {{10, 17, 48, 0}, {0, 7, 38, 0}, {0, 7, 38, 178}};
  for (int i = 0; i < 3; ++i) {
    BpVertex& v = w->glow[i];
    v.x = at[i].x * s;
    // Scaling is about the bottom-left corner of the screen, (0, 448), which stays put. At scale
    // 1.35 the top corner moves from -88 to -275.6.
    v.y = qzpc_ee_add(qzpc_ee_sub(at[i].y, kScreenH) * s, kScreenH);
    v.r = fl(colour[i][0]), v.g = fl(colour[i][1]), v.b = fl(colour[i][2]), v.a = fl(colour[i][3]);
  }
}

// A list's cursor moves to n: the old item starts fading back, the new one lights up.
void select(OpMenuItem* items, int32_t count, int32_t* cursor, int32_t n) {
  // Mend: an index outside the list is ignored instead of writing past the items.
  if (n < 0 || n >= count) return;
  // The old item restarts from fully lit; once it is no longer under the cursor, opMenuUpdate
  // counts it up to unlit.
  if (*cursor >= 0 && *cursor < count) items[*cursor].deselection = 0;
  *cursor = n;
  // Zero replays the flash, and the zero deselection below shows the item fully lit at once.
  // Selecting the current item again replays its flash too.
  items[n].selection = 0;
  items[n].deselection = 0;
}

void begin_draw() {
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateFilter, kOpFilterLinear);
}
void blend(uint32_t test, uint32_t mode) {
  opDrawCalls().gs_state(3, test);
  opDrawCalls().gs_state(2, mode);
}
// A null raster unbinds the texture, leaving the vertex colours alone.
void raster(void* r) { opDrawCalls().render_state(kOpStateRaster, r ? qz_h2g(r) : 0); }
void draw_with(BpQuad* q, void* r) {
  raster(r);
  opDrawQuad(q);
}
// For list items and headers a missing frame also has an empty rectangle from frame_rect, so
// drawing without a raster shows nothing.
void draw_framed(BpQuad* q, int32_t index) {
  const BpTexFrame* f = frame(index);
  draw_with(q, f ? bpTexGetFrameRaster(f) : nullptr);
}

}  // namespace

OpMenuWork* opMenuWork() { return sWork ? qz_guest_ptr<OpMenuWork>(sWork) : nullptr; }

// The part has to be an OpMenuWork that outlives its binding. Only the flags are cleared here; the
// running flag keeps update and draw away from the other fields until opMenuStart fills them.
void opMenuInit(void* part) {
  if (sWork) Q_Assert(kSource, 40);
  auto* w = static_cast<OpMenuWork*>(part);
  w->flags = 0;
  sWork = qz_h2g(w);
}

void opMenuShutdown() {
  if (bound(50)) sWork = 0;
}

// Needs the title set to be loaded, because the frames are assigned to the quads here and not
// again in the updates. It leaves kOpMenuMainShown as it is, so the list may be chosen before or
// after this call.
void opMenuStart() {
  OpMenuWork* w = bound(60);
  if (!w) return;
  const BpUvRect whole = {0.0f, 0.0f, 1.0f, 1.0f};
  for (BpQuad& q : w->layers) {
    func_0021eae0(&q, &whole);
    bpTexSetQuadDepth(&q, 0.0f);
  }
  give_frame(&w->logo, kFrameLogo);
  for (int32_t k = 0; k < kMainItems; ++k)
    for (int32_t i = 0; i < 3; ++i) give_frame(&w->mainItems[k].quads[i], kMainFrames[k][i]);
  for (int32_t k = 0; k < kStoryItems; ++k) {
    give_frame(&w->headers[k], kHeaderFramesOf[k]);
    for (int32_t i = 0; i < 2; ++i) give_frame(&w->storyItems[k].quads[i], kStoryFrames[k][i]);
  }
  w->mainCursor = 0;
  w->storyCursor = 0;
  for (int32_t k = 0; k < kMainItems; ++k) {
    // The item under the cursor starts its flash; a full count marks the others' flash as already
    // over.
    w->mainItems[k].selection = k == 0 ? 0 : kSelectFrames;
    w->mainItems[k].deselection = 0;
  }
  for (int32_t k = 0; k < kStoryItems; ++k) {
    w->storyItems[k].selection = k == 0 ? 0 : kSelectFrames;
    w->storyItems[k].deselection = 0;
  }
  w->header = 0;
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // update_glow writes just position and colour, so the depth, texture coordinates and reciprocal
  // near distance set here have to last for the whole run.
  const float rhw = camera ? qzpc_ee_div(1.0f, camera->nearPlane) : 0.0f;
  for (BpVertex& v : w->glow) {
    v.z = 0.0f;
    v.u = v.v = 0.0f;
    v.recipZ = rhw;
  }
  w->t1300 = w->t500 = w->t150 = w->t80 = 0;
  for (int32_t& c : w->t150More) c = 0;
  w->intro = 0;
  w->flags |= kOpMenuIntro;
  w->appearance = 0;
  w->flags |= kOpMenuAppearing | kOpMenuRunning;
}

void opMenuStop() {
  OpMenuWork* w = bound(70);
  if (!w) return;
  select(w->mainItems, kMainItems, &w->mainCursor, 0);
  select(w->storyItems, kStoryItems, &w->storyCursor, 0);
  // Clearing the main-list flag means the next start shows the story list unless
  // opMenuShowMainList is called again.
  w->flags &= ~(kOpMenuMainShown | kOpMenuRunning);
}

void opMenuSelectItem(int32_t n) {
  if (OpMenuWork* w = bound(80)) select(w->mainItems, kMainItems, &w->mainCursor, n);
}
void opMenuSelectSecondItem(int32_t n) {
  if (OpMenuWork* w = bound(90)) select(w->storyItems, kStoryItems, &w->storyCursor, n);
}
// Switching lists doesn't restart the slide-in; opMenu0026dc70 does that.
void opMenuShowMainList() {
  if (OpMenuWork* w = bound(100)) w->flags |= kOpMenuMainShown;
}
void opMenuShowGameList() {
  if (OpMenuWork* w = bound(110)) w->flags &= ~kOpMenuMainShown;
}
uint32_t opMenuIsIntroPlaying() {
  OpMenuWork* w = bound(120);
  return w ? (w->flags & kOpMenuIntro) : 0;
}
void opMenu0026dc70() {
  OpMenuWork* w = bound(130);
  if (!w) return;
  // Replays the whole appearance, not just the list: layers 1, 8 and 9 and the logo read this
  // counter too. Cursors and selection counters are kept.
  w->appearance = 0;
  w->flags |= kOpMenuAppearing;
}

void opMenuUpdate() {
  OpMenuWork* w = running(140);
  if (!w) return;
  w->t1300 = (w->t1300 + 1) % 1300;
  w->t500 = (w->t500 + 1) % 500;
  w->t150 = (w->t150 + 1) % 150;
  for (int32_t& c : w->t150More) c = (c + 1) % 150;
  w->t80 = (w->t80 + 1) % 80;
  // The intro flag falls on update 41, one after the counter fills, whereas the appearing flag
  // below falls in the same update that reaches 80.
  if (w->intro < kIntroFrames)
    ++w->intro;
  else
    w->flags &= ~kOpMenuIntro;
  if (w->flags & kOpMenuAppearing) {
    step(w->appearance, kAppearanceFrames);
    if (w->appearance >= kAppearanceFrames) w->flags &= ~kOpMenuAppearing;
  }
  const bool main = w->flags & kOpMenuMainShown;
  OpMenuItem* items = main ? w->mainItems : w->storyItems;
  const int32_t count = main ? kMainItems : kStoryItems, cursor = main ? w->mainCursor : w->storyCursor;
  for (int32_t k = 0; k < count; ++k) {
    // Every item of the shown list finishes its flash, even after the cursor has left it, but only
    // items off the cursor fade to unlit.
    step(items[k].selection, kSelectFrames);
    if (k != cursor) step(items[k].deselection, kDeselectFrames);
  }
  if (main) step(w->header, kHeaderFrames);
  // The builders run after all counters have moved, so every quad of a frame shows the same
  // moment.
  update_layers(w);
  update_logo(w);
  update_items(w);
  update_glow(w);
}

void opMenuDrawTitleRasters() {
  OpMenuWork* w = running(150);
  if (!w) return;
  begin_draw();
  BpQuad* L = w->layers;
  blend(kGsTest, kBlendNormal);
  draw_with(&L[0], opResGetTitleRaster(1));
  blend(kGsTestAdd, kBlendAdd);
  draw_with(&L[1], opResGetTitleRaster(0));
  draw_with(&L[2], opResGetTitleRaster(0));
  // Drawing order differs from layer numbering. Layer 6 goes just before layer 4, and layer 7 just
  // before layer 5: the first of each pair prepares the frame alpha that the second is blended by,
  // so the pairs have to stay together.
  blend(kGsTest, kBlendAlphaOnly);
  draw_with(&L[5], opResGetTitleRaster(3));
  blend(kGsTest, kBlendByFrameAlpha);
  draw_with(&L[3], opResGetTitleRaster(4));
  blend(kGsTest, kBlendAlphaOnly);
  draw_with(&L[6], opResGetTitleRaster(3));
  blend(kGsTest, kBlendByFrameAlpha);
  draw_with(&L[4], opResGetTitleRaster(4));
  blend(kGsTest, kBlendNormal);
  draw_with(&L[7], opResGetTitleRaster(2));
  blend(kGsTest, kBlendNormal);
  // Without this the glow would pick up the raster left by layer 8.
  raster(nullptr);
  opDrawCalls().triangle(w->glow, 3, 0, 1, 2);
  blend(kGsTestAdd, kBlendAdd);
  draw_with(&L[8], opResGetTitleRaster(5));
}

void opMenuDrawTitleSprite() {
  OpMenuWork* w = running(160);
  if (!w) return;
  begin_draw();
  blend(kGsTest, kBlendNormal);
  draw_framed(&w->logo, kFrameLogo);
  if (w->flags & kOpMenuMainShown) {
    for (int32_t k = 0; k < kMainItems; ++k) {
      // Both images are drawn each frame; their complementary alphas make the cross-fade.
      draw_framed(&w->mainItems[k].quads[kSelected], kMainFrames[k][kSelected]);
      draw_framed(&w->mainItems[k].quads[kUnselected], kMainFrames[k][kUnselected]);
    }
    // The flashes wait until all items are down, which needs just one switch to the additive blend
    // and back.
    blend(kGsTestAdd, kBlendAdd);
    for (int32_t k = 0; k < kMainItems; ++k) draw_framed(&w->mainItems[k].quads[kFlash], kMainFrames[k][kFlash]);
    blend(kGsTest, kBlendNormal);
    // The header follows the story list's cursor, which keeps its value while the main list is
    // shown.
    const int32_t h = w->storyCursor == 0 ? 0 : 1;
    draw_framed(&w->headers[h], kHeaderFramesOf[h]);
  } else {
    for (int32_t k = 0; k < kStoryItems; ++k)
      draw_framed(&w->storyItems[k].quads[kSelected], kStoryFrames[k][kSelected]);
    // Unlike in the main list, the unlit images here are added to the picture instead of blended
    // over it.
    blend(kGsTestAdd, kBlendAdd);
    for (int32_t k = 0; k < kStoryItems; ++k)
      draw_framed(&w->storyItems[k].quads[kStoryUnselected], kStoryFrames[k][kStoryUnselected]);
  }
}
