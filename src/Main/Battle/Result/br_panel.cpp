// The result panels: initialisation with the hero's name list, the set-up from the result's
// data, the entrance and exit counter, the layout of every element by state and frame, the draw
// in its fixed order, the digit helpers and the release of the glyph lists.
#include "Main/Battle/Result/br_panel.h"

#include <cstring>
#include <initializer_list>

#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Lays out and draws the panels from one bound record, whose guest address is kept in sWork.
// brPanelInit binds the record and makes the hero's name list, brPanel00234a00 copies the result
// data and gives the quads their frames, and brPanel00236280 or brPanel002362e0 starts the
// entrance or the exit. From then on brPanel00235010 moves the counter and recomputes positions,
// sizes and alphas from state and counter alone, and brPanelDraw submits the quads without
// changing them. Calls to data and font code go through a replaceable table, and brPanelShutdown
// releases the glyph lists and unbinds the record.
constexpr const char* kSource = "src/Main/Battle/Result/br_panel";
constexpr int kBoundLine = 153, kSetUpTwiceLine = 248, kLevelLine = 957, kFramesLine = 621, kPlaceLine = 641;

// Console render states: the test flags and the alpha-blend word (0x44 blends by source alpha).
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kStateCull = 20, kCullNone = 2;

// Font draw flags: bit 0 proportional widths, bit 1 fixed widths, bit 6 the caller's states.
constexpr uint16_t kFontProportional = 0x1, kFontFixed = 0x2, kFontKeepStates = 0x40;
constexpr uint8_t kNameSlot = 1, kNameStyle = 6;
constexpr uint32_t kNameColour = 0x00FFFFFF, kListWhite = 0xFFFFFF00;
constexpr int32_t kHeroId = 1;

// Depth layers.
constexpr uint32_t kLayerScreen = 10, kLayerDecor = 30, kLayerBands = 35, kLayerText = 40, kLayerBack = 50;

// Frames of base set 0 and base set 1.
constexpr int32_t kF0 = 0, kCountMark = 1, kExpLabel = 2, kF3 = 3, kBar = 4, kF5 = 5, kF6 = 6, kF7 = 7, kF8 = 8,
                  kF9 = 9, kF10 = 10;
// The large experience digits start at frame 13 of base set 1; the small count digits are frames 0
// to 9 of the same set.
constexpr int32_t kOrdinaryItem = 10, kKeyItem = 11, kExpDigit0 = 13;

constexpr uint8_t kScreenColour[4] = {255, 255, 255, 0}, kOpaque[4] = {255, 255, 255, 255};
constexpr uint8_t kBackColour[4] = {14, 139, 236, 255}, kLightColour[4] = {79, 164, 255, 255};
constexpr uint8_t kDarkRgb[3] = {4, 41, 70};

// The entries are matched to the members of BrPanelCalls by position, so both must keep the same
// order.
const BrPanelCalls kOwn = {datGetLevel,       datGetScenarioMode,    datSemblanGetGivenName, datGetItemName,
                           frFontSetFlagBits, frFontClearFlagBits,   frFontCreateTextList,   frFontSetLinePosition,
                           frFontSetListColor, frFontSetListDepth,   frFontDrawListEx,       frFontListReleaseWhenFaded};
const BrPanelCalls* sCalls = &kOwn;
const BrPanelCalls& c() { return *sCalls; }

GuestAddress sWork = 0;  // the module global

// Used by the entry points that need a record: without one it asserts and gives null, and they
// return without effect. brPanelGetWork is the variant that does not assert.
BrPanelWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<BrPanelWork>(sWork);
}

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float fl(int32_t n) { return static_cast<float>(n); }
uint8_t alpha_of(float b) { return static_cast<uint8_t>(qzpc_ee_ftoi(255.0f * b)); }

// Mend: a frame outside the set's table (a set not loaded) gives no frame rather than a read
// outside the table.
BpTexFrame* frame_of(BpTexSet* set, int32_t n) {
  if (!set || n < 0 || static_cast<uint32_t>(n) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, n);
}
BpTexFrame* base0(int32_t n) { return frame_of(brResGetTexture(0), n); }
BpTexFrame* base1(int32_t n) { return frame_of(brResGetTexture(1), n); }
float width_of(const BpTexFrame* f) { return f ? fl(f->width) : 0.0f; }
float height_of(const BpTexFrame* f) { return f ? fl(f->height) : 0.0f; }

template <class T>
GuestAddress addr(const T* p) {
  return p ? qz_h2g(p) : 0;
}

void rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}
// At (x, y) with the frame's size, depth layer 40 and alpha a.
void place(BpQuad* q, const BpTexFrame* f, float x, float y, uint8_t a) {
  rect(q, x, y, width_of(f), height_of(f));
  bpTexSetQuadDepth(q, func_0021ea00(kLayerText));
  const uint8_t colour[4] = {255, 255, 255, a};
  bpTexSetQuadColor(q, colour);
}
void white(BpQuad* q, int n, uint8_t a) {
  const uint8_t colour[4] = {255, 255, 255, a};
  for (int i = 0; i < n; ++i) bpTexSetQuadColor(&q[i], colour);
}
void depth(BpQuad* q, int n, uint32_t layer) {
  for (int i = 0; i < n; ++i) bpTexSetQuadDepth(&q[i], func_0021ea00(layer));
}
void corners(BpQuad* q, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  const BpPoint p[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  bpTexSetQuadCorners(q, p);
}
// A band from C0 and C1 with C2 = C1 + (k, k) and C3 = C0 + (k, k).
void band(BpQuad* q, float x0, float y0, float x1, float y1, float k) {
  corners(q, x0, y0, x1, y1, fadd(x1, k), fadd(y1, k), fadd(x0, k), fadd(y0, k));
}

// "%d" of the value in a cleared 256-byte buffer; gives the length.
int32_t print(int32_t value, char (&text)[256]) {
  std::memset(text, 0, sizeof text);
  qzpf_sprintf(text, "%d", 0, value);
  return static_cast<int32_t>(func_00524388(text));
}

// Style 1 maps '7' to frame 7. Style 0 maps it to 55 - 35 = 20, which is kExpDigit0 + 7.
int32_t digit_frame(char ch, int32_t style) { return style == 1 ? ch - '0' : ch - 35; }

// An offset c and a visibility b.
struct Fade {
  float c, b;
};
// Entrance ramp of an element starting at frame s over L frames: before, within (t), final.
enum class Ramp { Before, Within, Final };
// The caller's t is written only for Within. With s = 3 and L = 6, frame 3 gives t = 0, frame 5
// gives 2 / 6 and frame 9 is Final. The counter stops at 10, so a ramp completes only if s + L is
// at most 10.
Ramp ramp(int32_t n, int32_t s, int32_t L, float* t) {
  if (n < s) return Ramp::Before;
  if (n >= s + L) return Ramp::Final;
  *t = fdiv(fl(n - s), fl(L));
  return Ramp::Within;
}
float exit_t(int32_t n) { return fdiv(fl(n), 10.0f); }

// An element that slides in by `from` pixels and fades in over frames s..s+5, and slides out by
// `out` pixels while it fades out.
Fade slide_fade(const BrPanelWork* w, int32_t s, float from, float out) {
  const int32_t n = w->counter;
  float t = 0;
  if (w->state == kBrPanelEntrance) {
    // With s = 3 and from = 100, counter 6 gives t = 0.5: the element is 50 pixels off its place
    // and half visible.
    switch (ramp(n, s, 6, &t)) {
      case Ramp::Before: return {from, 0.0f};
      case Ramp::Within: return {from * fsub(1.0f, t), t};
      case Ramp::Final: return {0.0f, 1.0f};
    }
  }
  if (w->state == kBrPanelExit) {
    // The exit takes ten frames for every element that uses this: at counter 4 with out = 100 the
    // offset is 40 and the visibility 0.6. The last branch, for the hidden state, gives no
    // visibility at all.
    if (n >= 10) return {out, 0.0f};
    t = exit_t(n);
    return {out * t, fsub(1.0f, t)};
  }
  return {0.0f, 0.0f};
}

void layout_top(BrPanelWork* w) {
  const int32_t n = w->counter;
  // The upper-right graphic: slides in from its own width, out by half of it, always fully
  // visible during the entrance.
  const BpTexFrame* f0 = base0(kF0);
  const float w0 = width_of(f0);
  Fade g{0.0f, 0.0f};
  float t = 0;
  if (w->state == kBrPanelEntrance) {
    switch (ramp(n, 2, 6, &t)) {
      case Ramp::Before: g = {w0, 1.0f}; break;
      case Ramp::Within: g = {w0 * fsub(1.0f, t), 1.0f}; break;
      case Ramp::Final: g = {0.0f, 1.0f}; break;
    }
  } else if (w->state == kBrPanelExit) {
    // The half width is an integer division, so an odd width loses its half pixel. A missing frame
    // gives no slide.
    const float h = fl(f0 ? f0->width / 2 : 0);
    if (n >= 10) g = {h, 0.0f};
    else {
      t = exit_t(n);
      g = {h * t, fsub(1.0f, t)};
    }
  }
  place(&w->frame0Quad, f0, fadd(381.0f, g.c), 55.0f, alpha_of(g.b));

  const Fade g5 = slide_fade(w, 3, 100.0f, 100.0f);
  place(&w->frame5Quad, base0(kF5), fadd(397.0f, g5.c), 342.0f, alpha_of(g5.b));

  const Fade g3 = slide_fade(w, 4, 50.0f, 40.0f);
  place(&w->frame3Quad, base0(kF3), fadd(413.0f, g3.c), 372.0f, alpha_of(g3.b));

  // The level digits go with frame 3.
  if (w->level < 1 || w->level > 99) Q_Assert(kSource, kLevelLine);
  // A single digit starts 8 pixels further right than a pair. The digits take both the offset and
  // the visibility of frame 3, so the two move as one.
  const BpIFontOrigin level = {fadd(w->level < 10 ? 473.0f : 465.0f, g3.c), 372.0f};
  bpIFont00238a50(w->levelDigitQuads, 2, w->level, kBrPanelNumberFont, &level);
  white(w->levelDigitQuads, 2, alpha_of(g3.b));

  // The name: its ramp would end at frame 11, so after the entrance it rests at t = 5/6.
  const Fade gn = slide_fade(w, 5, 40.0f, 40.0f);
  // At the final counter of 10 the offset is still 40 * 1 / 6, about 6.7 pixels, so the name rests
  // near x = 433.7, or 483.7 when the scenario mode is not zero, at five sixths of full alpha.
  const float nx = fadd(c().scenario_mode() != 0 ? 477.0f : 427.0f, gn.c);
  // The list position takes x in sixteenths and y in eighths of a pixel: y = 389 goes in as 3112.
  // The row names below use the same scale.
  c().text_position(w->heroNameList, qzpc_ee_ftoi(nx) * 16, 389 * 8);
  // The alpha goes into the lowest byte of the colour word, which kListWhite leaves at zero.
  c().text_color(w->heroNameList, kListWhite | alpha_of(gn.b));

  // The experience amount and its label: one group centred on x = 304 with a 5-pixel gap.
  Fade ge{0.0f, 0.0f};
  if (w->state == kBrPanelEntrance) {
    switch (ramp(n, 2, 5, &t)) {
      case Ramp::Before: ge = {-40.0f, 0.0f}; break;
      case Ramp::Within: ge = {-40.0f * fsub(1.0f, t), t}; break;
      case Ramp::Final: ge = {0.0f, 1.0f}; break;
    }
  } else if (w->state == kBrPanelExit) {
    ge = {0.0f, n >= 10 ? 0.0f : fsub(1.0f, exit_t(n))};
  }
  char text[256];
  // The 23 must equal the digit step of style 0 in brPanel00235ff0, or the label would not follow
  // the last digit. With 1234 and a label 31 wide, W is 92, the group is 92 + 5 + 31 = 128 wide,
  // x0 is 304 - 64 = 240 and the label starts at 337.
  const float W = fl(23 * print(w->expAmount, text));
  const BpTexFrame* label = base0(kExpLabel);
  const float x0 = fsub(304.0f, fdiv(fadd(fadd(W, 5.0f), width_of(label)), 2.0f));
  const BpPoint digits = {fadd(x0, ge.c), 154.0f};
  // This only places the digits; their frames were chosen in the set-up. A changed amount would
  // need brPanel00235f30 again as well.
  brPanel00235ff0(w->expDigitQuads, 7, w->expAmount, 0, &digits);
  depth(w->expDigitQuads, 7, kLayerText);
  white(w->expDigitQuads, 7, alpha_of(ge.b));
  place(&w->expLabelQuad, label, fadd(fadd(fadd(x0, W), 5.0f), ge.c), 158.0f, alpha_of(ge.b));

  // The bar under the experience grows to full width over the first two frames.
  float bar_s = 1.0f, bar_b = 0.0f;
  if (w->state == kBrPanelEntrance) {
    // The width is 0 at counter 0, 320 at counter 1 and the full 640 from counter 2. In the exit
    // the bar keeps its width and fades.
    bar_s = n <= 1 ? fdiv(fl(n), 2.0f) : 1.0f;
    bar_b = 1.0f;
  } else if (w->state == kBrPanelExit) {
    bar_b = n >= 10 ? 0.0f : fsub(1.0f, exit_t(n));
  }
  const BpTexFrame* bar = base0(kBar);
  rect(&w->expBarQuad, 0.0f, 169.0f, 640.0f * bar_s, height_of(bar));
  bpTexSetQuadDepth(&w->expBarQuad, func_0021ea00(kLayerText));
  white(&w->expBarQuad, 1, alpha_of(bar_b));
}

void layout_rows(BrPanelWork* w) {
  const int32_t n = w->counter;
  const BpTexFrame* bar = base0(kBar);
  for (int32_t i = 0; i < w->rowCount; ++i) {
    BrPanelRow& r = w->rows[i];
    // Each row lies 30 pixels lower and 30 further left than the one above, following the diagonal
    // of the bands. Row 1 has its name at x = 144, its count mark at (343, 251) and its kind mark
    // at (112, 235).
    const float d = fl(30 * i);
    // Rows start one frame apart. Row 0 has k = 0 at counter 5, and row 2, the last that fits,
    // reaches k = 3 and its final place exactly at counter 10, where the counter stops. A further
    // row or a later start would never finish.
    const int32_t k = n - 5 - i;
    float off = 0.0f, b = 0.0f, s = 1.0f;
    if (w->state == kBrPanelEntrance) {
      if (k <= -1) off = -40.0f, b = 0.0f, s = 0.0f;
      else if (k == 0) off = -40.0f, b = 0.0f, s = 0.5f;
      else if (k <= 2) {
        // At k = 1 the contents are a third visible and about 26.7 pixels left of their place; the
        // bar already has its full width.
        const float t = fdiv(fl(k), 3.0f);
        off = -40.0f * fsub(1.0f, t), b = t;
      } else {
        b = 1.0f;
      }
    } else if (w->state == kBrPanelExit) {
      b = n >= 10 ? 0.0f : fsub(1.0f, exit_t(n));
    }
    const uint8_t a = alpha_of(b);
    const float nx = fadd(fsub(174.0f, d), off);
    // The constants are in eighths of a pixel: 1680 is 210 * 8 and 240 is 30 * 8, so the names
    // step down with the quads.
    c().text_position(r.nameList, qzpc_ee_ftoi(nx) * 16, 1680 + 240 * i);
    c().text_color(r.nameList, kListWhite | a);
    rect(&r.barQuad, 0.0f, fadd(233.0f, d), 640.0f * s, height_of(bar));
    bpTexSetQuadDepth(&r.barQuad, func_0021ea00(kLayerText));
    // The bar does not take the row's alpha. Before its turn in the entrance it is hidden by its
    // zero width, and in the exit it stays opaque while the contents fade.
    bpTexSetQuadColor(&r.barQuad, kOpaque);
    place(&r.countMarkQuad, base0(kCountMark), fadd(fsub(373.0f, d), off), fadd(221.0f, d), a);
    // The 8 pixels are half the digit step of 16, so one digit and two digits are centred on the
    // same x, 409 in row 0.
    const BpPoint count = {fadd(fsub(r.count < 10 ? 401.0f : 393.0f, d), off), fadd(221.0f, d)};
    brPanel00235ff0(r.countDigitQuads, 2, r.count, 1, &count);
    depth(r.countDigitQuads, 2, kLayerText);
    white(r.countDigitQuads, 2, a);
    place(&r.kindQuad, base1(r.isKeyItem ? kKeyItem : kOrdinaryItem), fadd(fsub(142.0f, d), off), fadd(205.0f, d), a);
  }
}

// At (x, y) with the frame's size and alpha a; the quad keeps its depth.
void place_decor(BpQuad* q, const BpTexFrame* f, float x, float y, uint8_t a) {
  rect(q, x, y, width_of(f), height_of(f));
  white(q, 1, a);
}

void layout_decorations(BrPanelWork* w) {
  const int32_t n = w->counter;
  // Frame 6 slides along the diagonal into (21, -12).
  const BpTexFrame* f6 = base0(kF6);
  // The start depends on the frame's own height, and x + y stays 9 all the way, so the path is a
  // true diagonal. With a height of 112 it starts at (121, -112), stands at (101, -92) at counter
  // 1 and arrives at counter 5.
  const float h6 = height_of(f6);
  float x = 0.0f, y = 0.0f, b = 0.0f;
  if (w->state == kBrPanelEntrance) {
    if (n <= 4) {
      const float t = fdiv(fl(n), 5.0f);
      x = fadd(fadd(h6, 9.0f), fsub(12.0f, h6) * t);
      y = fadd(-h6, fsub(h6, 12.0f) * t);
    } else {
      x = 21.0f, y = -12.0f;
    }
    b = 1.0f;
  } else if (w->state == kBrPanelExit) {
    // The decorations leave in three frames, well before the ten of the other elements. At counter
    // 1 frame 6 has moved 33.3 pixels down and right and is two thirds visible.
    if (n <= 2) {
      const float t = fdiv(fl(n), 3.0f);
      x = fadd(21.0f, 100.0f * t), y = fadd(-12.0f, 100.0f * t), b = fsub(1.0f, t);
    } else {
      x = 121.0f, y = 88.0f;
    }
  }
  place_decor(&w->frame6Quad, f6, x, y, alpha_of(b));

  // The other four share one offset along the diagonal.
  const float E = fadd(260.0f, height_of(base0(kF7)));
  float dx = 0.0f, dy = 0.0f;
  b = 0.0f;
  if (w->state == kBrPanelEntrance) {
    // The four wait until counter 3, where k is still 1, then close in by thirds: with E = 360
    // they are 240 away at counter 4, 120 at counter 5 and in place at 6.
    if (n <= 2) dx = E, dy = -E;
    else if (n <= 5) {
      const float k = fsub(1.0f, fdiv(fl(n - 3), 3.0f));
      dx = E * k, dy = -(E * k);
    }
    b = 1.0f;
  } else if (w->state == kBrPanelExit) {
    if (n <= 2) {
      const float t = fdiv(fl(n), 3.0f);
      dx = dy = 100.0f * t, b = fsub(1.0f, t);
    } else {
      dx = dy = 100.0f;
    }
  }
  const uint8_t a = alpha_of(b);
  // The bonus flag picks frame 10 or frame 8 here, in the set-up and in the draw. All three must
  // agree, or the quad would get one frame's size with the other's texture.
  if (w->flags & kBrPanelExpBonus)
    place_decor(&w->frame8Quad, base0(kF10), fadd(141.0f, dx), fadd(1.0f, dy), a);
  else
    place_decor(&w->frame8Quad, base0(kF8), fadd(158.0f, dx), fadd(44.0f, dy), a);
  place_decor(&w->frame9QuadA, base0(kF9), fadd(132.0f, dx), fadd(136.0f, dy), a);
  place_decor(&w->frame7Quad, base0(kF7), fadd(34.0f, dx), fadd(180.0f, dy), a);
  place_decor(&w->frame9QuadB, base0(kF9), fadd(8.0f, dx), fadd(260.0f, dy), a);
}

void layout_bands(BrPanelWork* w, float root2) {
  const int32_t n = w->counter;
  // The back band sweeps in from the upper left and closes towards the lower right.
  {
    const float s = qzpc_ee_sqrt(2.0f);
    if (w->state == kBrPanelEntrance) {
      // The fixed edge runs from (320, -320) to (-224, 224) through the upper left corner. An
      // offset of 544 reaches the lower right corner of the 640 by 448 screen. The offset grows by
      // about 96 a frame, so the screen is covered from counter 6, at about 577, and growth ends
      // near 769 at counter 8.
      const float k = n <= 7 ? fdiv(fdiv(fl(n), 8.0f) * 1088.0f, s) : fdiv(1088.0f, s);
      band(&w->backBandQuad, 320.0f, -fdiv(fdiv(640.0f, root2), root2), -fdiv(fdiv(448.0f, root2), root2), 224.0f, k);
    } else if (w->state == kBrPanelExit && n <= 9) {
      // Now the lower right edge stays fixed and the upper left edge closes in on it. That moving
      // edge stays within the light band: at counter 5 it lies on x + y = 619, while the light
      // band spans about 597 to 841.
      const float m = fsub(1.0f, exit_t(n)) * fsub(544.0f, fdiv(fsub(350.0f, 172.5f * s), s));
      corners(&w->backBandQuad, fsub(320.0f, m), fsub(768.0f, m), fsub(864.0f, m), fsub(224.0f, m), 864.0f, 224.0f,
              320.0f, 768.0f);
    } else if (w->state == kBrPanelExit) {
      // At the end both edges coincide, so the quad has no area.
      corners(&w->backBandQuad, 320.0f, 768.0f, 864.0f, 224.0f, 864.0f, 224.0f, 320.0f, 768.0f);
    } else {
      corners(&w->backBandQuad, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    bpTexSetQuadDepth(&w->backBandQuad, func_0021ea00(kLayerBack));
    bpTexSetQuadColor(&w->backBandQuad, kBackColour);
  }
  // The dark band: grows 40 / s towards the upper left, then slides to the lower right fading.
  {
    const float s = qzpc_ee_sqrt(2.0f);
    float b = 0.0f;
    if (w->state == kBrPanelEntrance) {
      // Dividing by the root of two twice halves the number, so the offset is 141.5, less than the
      // 175 of the light band that shares the same upper left edge.
      band(&w->darkBandQuad, 320.0f, -320.0f, -224.0f, 224.0f, fdiv(fdiv(283.0f, s), s));
      b = 1.0f;
    } else if (w->state == kBrPanelExit && n <= 9) {
      const float t = exit_t(n);
      b = fsub(1.0f, t);
      const float u = fdiv(fsub(fdiv(350.0f, s), 172.5f), s);
      const float m = t * fsub(544.0f, u);
      // The upper left edge moves out by wd, about 28.3, and g is larger by the same amount, so
      // before m is added the lower right edge is still at 141.5.
      const float wd = fdiv(40.0f, s), g = fdiv(fadd(fdiv(283.0f, s), 40.0f), s);
      band(&w->darkBandQuad, fadd(fsub(320.0f, wd), m), fadd(fsub(-320.0f, wd), m), fadd(fsub(-224.0f, wd), m),
           fadd(fsub(224.0f, wd), m), g);
    } else {
      corners(&w->darkBandQuad, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    bpTexSetQuadDepth(&w->darkBandQuad, func_0021ea00(kLayerBands));
    const uint8_t colour[4] = {kDarkRgb[0], kDarkRgb[1], kDarkRgb[2], alpha_of(b)};
    bpTexSetQuadColor(&w->darkBandQuad, colour);
  }
  // The light band: 175 wide, it slides to the lower right corner and beyond.
  {
    const float s = qzpc_ee_sqrt(2.0f);
    const float q = fdiv(fdiv(350.0f, s), s);
    if (w->state == kBrPanelEntrance) {
      band(&w->lightBandQuad, 320.0f, -320.0f, -224.0f, 224.0f, q);
    } else if (w->state == kBrPanelExit) {
      const float t = exit_t(n);
      // In the exit the upper left edge is first drawn in by u, about 53, which leaves 122 on each
      // axis, or 172.5 measured across the band. At t = 1, u + m is 544, so that edge passes
      // through the lower right screen corner and the whole band is outside.
      const float u = fdiv(fsub(fdiv(350.0f, s), 172.5f), s);
      const float m = t * fsub(544.0f, u);
      corners(&w->lightBandQuad, fadd(fadd(320.0f, u), m), fadd(fadd(-320.0f, u), m), fadd(fadd(-224.0f, u), m),
              fadd(fadd(224.0f, u), m), fadd(fadd(-224.0f, q), m), fadd(fadd(224.0f, q), m), fadd(fadd(320.0f, q), m),
              fadd(fadd(-320.0f, q), m));
    } else {
      corners(&w->lightBandQuad, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    bpTexSetQuadDepth(&w->lightBandQuad, func_0021ea00(kLayerBands));
    bpTexSetQuadColor(&w->lightBandQuad, kLightColour);
  }
}

// ---- Drawing ----
const OpDrawCalls& d() { return opDrawCalls(); }
void raster(GuestAddress r) { d().render_state(kOpStateRaster, r); }
void frame_raster(const BpTexFrame* f) { raster(f ? addr(static_cast<const uint8_t*>(bpTexGetFrameRaster(f))) : 0); }
void console_states() {
  d().gs_state(kGsTest, kGsTestNormal);
  d().gs_state(kGsBlend, kGsBlendNormal);
}
void draw(BpQuad* q, int n = 1) {
  for (int i = 0; i < n; ++i) opDrawQuad(&q[i]);
}
void draw_text(GuestAddress list) {
  // The flag is held only around the draw, so that the list is drawn with the render states set up
  // by brPanelDraw, and is cleared again for other text.
  c().font_set_flags(kFontKeepStates);
  c().text_draw(list, 1);
  c().font_clear_flags(kFontKeepStates);
}

// A glyph list of a name with proportional widths.
GuestAddress name_list(const char* name, float z) {
  const GuestAddress list = c().text_create(addr(name), kNameSlot, kNameStyle, 0, 0);
  c().text_depth(list, z);
  return list;
}
float text_depth() { return fsub(kwln::near_screen_z(), func_0021ea00(kLayerText)); }

}  // namespace

const BrPanelCalls& br_panel_default_calls() { return kOwn; }
// The table is kept by pointer, not copied, so it has to outlive its use. Null brings back the
// built-in calls.
void brPanelUseCalls(const BrPanelCalls* calls) { sCalls = calls ? calls : &kOwn; }
BrPanelWork* brPanelGetWork() { return sWork ? qz_guest_ptr<BrPanelWork>(sWork) : nullptr; }

void brPanelInit(BrPanelWork* w) {
  w->flags = 0;
  // With no rows yet, a shutdown before the set-up releases the hero's name and nothing else.
  w->rowCount = 0;
  // The name list is created with proportional widths, then the flags go back to fixed widths. The
  // set-up does the same for the item names.
  c().font_set_flags(kFontProportional);
  c().font_clear_flags(kFontFixed);
  const char* name = c().given_name(kHeroId);
  w->heroNameList = c().text_create(addr(name), kNameSlot, kNameStyle, 0, 0);
  c().font_clear_flags(kFontProportional);
  c().font_set_flags(kFontFixed);
  c().text_color(w->heroNameList, kNameColour);
  c().text_depth(w->heroNameList, text_depth());
  // Mend: the untextured quads start from cleared vertices (the record is not cleared by its
  // owner, and nothing else writes their texture coordinates or reciprocal depth).
  for (BpQuad* q : {&w->backBandQuad, &w->darkBandQuad, &w->lightBandQuad, &w->screenQuad})
    std::memset(q, 0, sizeof *q);
  rect(&w->screenQuad, 0, 0, 640, 448);
  bpTexSetQuadDepth(&w->screenQuad, func_0021ea00(kLayerScreen));
  bpTexSetQuadColor(&w->screenQuad, kScreenColour);
  // The level is read once, at initialisation, and the digits are made and placed from this copy.
  // Only the low byte is kept.
  w->level = c().level(kHeroId) & 0xFF;
  sWork = qz_h2g(w);
}

// Releases the lists through the same rowCount that the set-up used to create them, so the count
// must not change in between. The record itself belongs to the caller and is only unbound.
void brPanelShutdown() {
  BrPanelWork* w = bound();
  if (!w) return;
  c().text_release(w->heroNameList);
  for (int32_t i = 0; i < w->rowCount; ++i) c().text_release(w->rows[i].nameList);
  sWork = 0;
}

void brPanel00234a00(const BrResultPanelData* data) {
  BrPanelWork* w = bound();
  if (!w) return;
  // The set-up is meant to run once for each brPanelInit: every run creates new row name lists and
  // stores them over the earlier handles.
  if (w->flags & kBrPanelSetUp) Q_Assert(kSource, kSetUpTwiceLine);
  w->flags &= ~(kBrPanelHasRows | kBrPanelExpBonus);
  if (data->flags & kBrResultExpBonus) w->flags |= kBrPanelExpBonus;
  w->expAmount = data->heroExp;
  // The layout at the end of the set-up runs in this state, where the counter has no influence, so
  // the counter need not be set before an entrance or exit starts.
  w->state = kBrPanelHidden;
  // Mend: at most three rows fit the record (a larger count would write past the rows).
  w->rowCount = data->rowCount < 0 ? 0 : data->rowCount > kBrPanelMaxRows ? kBrPanelMaxRows : data->rowCount;
  for (int32_t i = 0; i < w->rowCount; ++i) {
    w->rows[i].isKeyItem = data->rows[i].isKeyItem;
    w->rows[i].itemId = data->rows[i].itemId;
    w->rows[i].count = data->rows[i].count;
  }
  if (w->rowCount != 0) w->flags |= kBrPanelHasRows;

  bpTexSetQuadFrame(&w->frame0Quad, base0(kF0));
  bpTexSetQuadFrame(&w->frame5Quad, base0(kF5));
  bpTexSetQuadFrame(&w->frame3Quad, base0(kF3));
  bpIFontSetNumber(w->levelDigitQuads, 2, w->level, kBrPanelNumberFont);
  depth(w->levelDigitQuads, 2, kLayerText);
  // The digit frames are fixed here once; later layouts only move and resize these quads.
  brPanel00235f30(w->expDigitQuads, 7, w->expAmount, 0);
  depth(w->expDigitQuads, 7, kLayerText);
  bpTexSetQuadFrame(&w->expLabelQuad, base0(kExpLabel));
  func_0021e380(&w->expBarQuad, base0(kBar), 1);

  c().font_set_flags(kFontProportional);
  c().font_clear_flags(kFontFixed);
  const float list_depth = text_depth();
  for (int32_t i = 0; i < w->rowCount; ++i) {
    BrPanelRow& r = w->rows[i];
    r.nameList = name_list(c().item_name(r.itemId & 0xFFFF, 0), list_depth);
    func_0021e380(&r.barQuad, base0(kBar), 1);
    bpTexSetQuadFrame(&r.countMarkQuad, base0(kCountMark));
    brPanel00235f30(r.countDigitQuads, 2, r.count, 1);
    depth(r.countDigitQuads, 2, kLayerText);
    bpTexSetQuadFrame(&r.kindQuad, base1(r.isKeyItem ? kKeyItem : kOrdinaryItem));
  }
  c().font_clear_flags(kFontProportional);
  c().font_set_flags(kFontFixed);

  const struct {
    BpQuad* q;
    int32_t frame;
  } decor[] = {{&w->frame6Quad, kF6},
               {&w->frame8Quad, (w->flags & kBrPanelExpBonus) ? kF10 : kF8},
               {&w->frame9QuadA, kF9},
               {&w->frame7Quad, kF7},
               {&w->frame9QuadB, kF9}};
  // The layer is set here because place_decor never touches the depth.
  for (const auto& e : decor) {
    bpTexSetQuadFrame(e.q, base0(e.frame));
    bpTexSetQuadDepth(e.q, func_0021ea00(kLayerDecor));
  }
  brPanel00236390();
  w->flags |= kBrPanelSetUp;
}
QZ_NATIVE(0x234A00, brPanel00234a00, "vp");

// Only rewinds the counter. The next update raises it to 1 before laying out, so the first new
// layout shows counter 1, not 0.
void brPanel00236280() {
  BrPanelWork* w = bound();
  if (!w) return;
  w->counter = 0;
  w->state = kBrPanelEntrance;
  w->flags |= kBrPanelAnimating;
}
QZ_NATIVE(0x236280, brPanel00236280, "v");

void brPanel002362e0() {
  BrPanelWork* w = bound();
  if (!w) return;
  w->counter = 0;
  w->state = kBrPanelExit;
  w->flags |= kBrPanelAnimating;
}
QZ_NATIVE(0x2362E0, brPanel002362e0, "v");

// Gives the masked bit itself, so callers should test for non-zero, not for 1. Without a record it
// reads as finished.
uint32_t brPanel00236340() {
  const BrPanelWork* w = bound();
  return w ? w->flags & kBrPanelAnimating : 0;
}
QZ_NATIVE(0x236340, brPanel00236340, "i");

void brPanel00235010() {
  BrPanelWork* w = bound();
  if (!w || !(w->flags & kBrPanelSetUp)) return;
  if (w->state == kBrPanelEntrance || w->state == kBrPanelExit) {
    // Ten updates bring the counter to 10 and the eleventh clears the bit, so the final layout has
    // been made before the animation is reported as over. The state stays at entrance or exit,
    // which keeps the panel in its last position.
    if (w->counter > 9)
      w->flags &= ~kBrPanelAnimating;
    else
      ++w->counter;
  }
  brPanel00236390();
}
QZ_NATIVE(0x235010, brPanel00235010, "v");

// The set-up lays out once before it sets the set-up bit, so the layout itself does not test it.
void brPanel00236390() {
  BrPanelWork* w = bound();
  if (!w) return;
  const float root2 = func_0052c398(2.0f);
  layout_top(w);
  layout_rows(w);
  layout_decorations(w);
  layout_bands(w, root2);
}
QZ_NATIVE(0x236390, brPanel00236390, "v");

// The order of the draws is the stacking order: backdrop, experience, rows, hero details, bands
// and finally the decorations.
void brPanelDraw() {
  BrPanelWork* w = bound();
  if (!w || !(w->flags & kBrPanelSetUp)) return;
  const OpDrawCalls& dc = d();
  dc.render_state(kOpStateFilter, kOpFilterLinear);
  dc.render_state(kStateCull, kCullNone);
  dc.render_state(kOpStateDepthWrite, 1);
  dc.render_state(kOpStateDepthTest, 0);
  console_states();
  raster(0);
  // The colour has alpha 0, so under source-alpha blending this quad leaves the picture as it is.
  // It and the back band are the only quads drawn with depth writing on; what follows leaves the
  // stored depth alone.
  draw(&w->screenQuad);

  dc.render_state(kOpStateDepthWrite, 1);
  dc.render_state(kOpStateDepthTest, 0);
  console_states();
  raster(0);
  draw(&w->backBandQuad);

  dc.render_state(kOpStateDepthWrite, 0);
  dc.render_state(kOpStateDepthTest, 1);
  console_states();
  frame_raster(base0(kBar));
  draw(&w->expBarQuad);
  // One raster is bound for all seven quads, so the ten large digit frames must share it. The
  // count digits below rely on the same for frames 0 to 9.
  frame_raster(base1(kExpDigit0));
  console_states();
  // All seven slots are submitted whatever the length of the number; brPanel00235ff0 has given the
  // unused ones zero size.
  draw(w->expDigitQuads, 7);
  console_states();
  frame_raster(base0(kExpLabel));
  draw(&w->expLabelQuad);
  console_states();

  for (int32_t i = 0; i < w->rowCount; ++i) {
    BrPanelRow& r = w->rows[i];
    frame_raster(base0(kBar));
    draw(&r.barQuad);
    c().font_set_flags(kFontKeepStates);
    console_states();
    c().text_draw(r.nameList, 1);
    c().font_clear_flags(kFontKeepStates);
    // The states are set again after the text, before the quads that follow it.
    console_states();
    frame_raster(base0(kCountMark));
    draw(&r.countMarkQuad);
    frame_raster(base1(0));
    console_states();
    draw(r.countDigitQuads, 2);
    frame_raster(base1(r.isKeyItem ? kKeyItem : kOrdinaryItem));
    draw(&r.kindQuad);
  }

  dc.render_state(kOpStateDepthWrite, 0);
  dc.render_state(kOpStateDepthTest, 1);
  console_states();
  frame_raster(base0(kF0));
  draw(&w->frame0Quad);
  frame_raster(base0(kF5));
  draw(&w->frame5Quad);
  frame_raster(base0(kF3));
  draw(&w->frame3Quad);
  draw_text(w->heroNameList);
  raster(func_00239140(kBrPanelNumberFont));
  console_states();
  draw(w->levelDigitQuads, 2);

  dc.render_state(kOpStateDepthTest, 1);
  raster(0);
  // The bands come after the rows and hero details, so they sweep over them.
  draw(&w->lightBandQuad);
  if (w->state == kBrPanelExit) {
    // For the exit the depth test is turned off for the dark band and turned on again before the
    // decorations.
    dc.render_state(kOpStateDepthTest, 0);
    dc.render_state(kOpStateDepthWrite, 0);
  }
  // The entrance state lasts after its animation has ended, so the dark band is also drawn while
  // the panel rests; only the hidden state leaves it out.
  if (w->state == kBrPanelEntrance || w->state == kBrPanelExit) {
    raster(0);
    draw(&w->darkBandQuad);
  }

  dc.render_state(kOpStateDepthTest, 1);
  frame_raster(base0(kF6));
  draw(&w->frame6Quad);
  frame_raster(base0(kF9));
  draw(&w->frame9QuadA);
  frame_raster(base0((w->flags & kBrPanelExpBonus) ? kF10 : kF8));
  draw(&w->frame8Quad);
  // Frame 7 and the lower frame 9 belong to the item rows. They are laid out in any case but drawn
  // only when there are rows.
  if (w->flags & kBrPanelHasRows) {
    frame_raster(base0(kF7));
    draw(&w->frame7Quad);
    frame_raster(base0(kF9));
    draw(&w->frame9QuadB);
  }
}

// Chooses the texture frames only; brPanel00235ff0 must be called with the same value and style to
// give the quads their places.
void brPanel00235f30(BpQuad* quads, int32_t slots, int32_t value, int32_t style) {
  if (!bound()) return;
  char text[256];
  const int32_t len = print(value, text);
  if (len > slots) Q_Assert(kSource, kFramesLine);
  // Mend: digits beyond the slots are dropped; no quad past the caller's is written.
  for (int32_t i = 0; i < len && i < slots; ++i) bpTexSetQuadFrame(&quads[i], base1(digit_frame(text[i], style)));
}
QZ_NATIVE(0x235F30, brPanel00235f30, "vpiii");

void brPanel00235ff0(BpQuad* quads, int32_t slots, int32_t value, int32_t style, const BpPoint* pos) {
  if (!bound()) return;
  char text[256];
  const int32_t len = print(value, text);
  if (len > slots) Q_Assert(kSource, kPlaceLine);
  // With style 0 and x = 100, the value 42 puts its digits at 100 and 123.
  const int32_t step = style == 0 ? 23 : 16;
  // Mend: digits beyond the slots are dropped; no quad past the caller's is written.
  for (int32_t i = 0; i < len && i < slots; ++i) {
    const BpTexFrame* f = base1(digit_frame(text[i], style));
    rect(&quads[i], fadd(pos->x, fl(step * i)), pos->y, width_of(f), height_of(f));
  }
  // Slots past the last digit shrink to zero size, so callers can draw the whole array and a
  // shorter number leaves no old digits behind.
  for (int32_t i = len; i < slots; ++i) rect(&quads[i], pos->x, pos->y, 0.0f, 0.0f);
}
QZ_NATIVE(0x235FF0, brPanel00235ff0, "vpiiip");

// Takes the digit as a number, not a character, and picks the same frames as digit_frame: 7 gives
// frame 7 in style 1 and frame 20 otherwise.
void brPanel002361d0(BpQuad* quad, int32_t digit, int32_t style) {
  if (!bound()) return;
  bpTexSetQuadFrame(quad, base1(style == 1 ? digit : digit + kExpDigit0));
}
QZ_NATIVE(0x2361D0, brPanel002361d0, "vpii");
