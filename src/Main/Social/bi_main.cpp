// Unit info slots: sixteen pop-ups that follow their units' HUD anchors on screen for 50 updates,
// animate their result picture and numbers in, hold, fade out and free themselves.
#include "Main/Social/bi_main.h"

#include <cstdio>

#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "Main/OpEd/op_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Runs a fixed pool of slots in a work block whose address is kept in guest memory at kBiMainWork.
// A caller takes a slot, gives it a unit, a kind and up to two numbers, and resets its counter;
// from then on biMainUpdate ages it, projects the unit's anchor and lays out its quads from the
// counter. biMainDraw submits the stored quads, with the HP gauges between the markers and the
// digits. A slot is freed by clearing kBiActive, when its counter reaches kBiLifetime or its unit
// is no longer found.
constexpr const char* kSource = "bi_main";
void assert_hook(int line) { Q_Assert(kSource, line); }

// Console render states of the quads: normal (alpha test word, source over the frame by its
// alpha) and additive (source times alpha added to the frame).
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kGsTestAdditive = 0x71801, kGsBlendAdditive = 0x48;
constexpr uint32_t kStateCull = 20, kCullMode = 2;

// Marker frames by kind: quad 1, quad 2, quad 3 (-1 none).
constexpr int32_t kMarkerFrames[4][3] = {{11, 10, 10}, {19, 18, 18}, {30, 29, 28}, {34, -1, -1}};
// The slide-in line of kind 2's third quad: 20 degrees below the horizontal.
constexpr float kSlideAngle = 0.34906587f;
// Distance between the left edges of neighbouring digits. The width in func_00242950 and the
// positions in layout_number both use it, which keeps a number centred.
constexpr float kDigitPitch = 28.0f;

void draw_gauges() { btlEffectDrawAllUnitHpGauges(); }
const BiMainCalls kOwnCalls = {btlUnitFindFromId, btlUnitGetHudAnchor, btlTargetFindInRange, bpResGetTexture,
                               draw_gauges};
const BiMainCalls* sCalls = &kOwnCalls;
const BiMainCalls& c() { return *sCalls; }

// Reads the address afresh on each call, so binding and unbinding take effect at once. Null comes
// back after the assertion hook, and callers that use the block test for it.
BiMainWork* bound(int line) {
  const GuestAddress a = qz_guest_read32(kBiMainWork);
  if (!a) {
    assert_hook(line);
    return nullptr;
  }
  return qz_guest_ptr<BiMainWork>(a);
}

BiSlot* as_slot(void* p) { return static_cast<BiSlot*>(p); }

// Mend: a frame past the set's count (or no set) gives none; the console read past the frames.
const BpTexFrame* frame(int32_t n) {
  BpTexSet* set = c().texture(kBiTextureSet);
  if (!set || n < 0 || static_cast<uint32_t>(n) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, n);
}
// A missing frame measures 0, so its quad collapses to nothing.
int32_t frame_w(int32_t n) {
  const BpTexFrame* f = frame(n);
  return f ? f->width : 0;
}
int32_t frame_h(int32_t n) {
  const BpTexFrame* f = frame(n);
  return f ? f->height : 0;
}
void* raster(int32_t n) { return bpTexGetFrameRaster(frame(n)); }

float fl(int32_t v) { return static_cast<float>(v); }

void place_rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}

void set_colour(BpQuad* q, uint8_t r, uint8_t g, uint8_t b, float opacity) {
  int32_t a = qzpc_ee_ftoi(opacity * 255.0f);
  // Clamped before the narrowing to a byte: an opacity of 1.2 gives 306, which would otherwise
  // wrap to 50.
  a = a < 0 ? 0 : a > 255 ? 255 : a;
  const uint8_t rgba[4] = {r, g, b, static_cast<uint8_t>(a)};
  bpTexSetQuadColor(q, rgba);
}

int32_t digit_count(int32_t value) {
  char text[16];
  // A minus sign counts as a character, so -5 gives 2. Values stored by set_number are magnitudes
  // and have none.
  return std::snprintf(text, sizeof text, "%d", value);
}

// The standard fade of the pictures and numbers: (34 - v) / 4 for v from 30 to 33, then 0.
float standard_fade(int32_t v) { return v < 34 ? qzpc_ee_div(fl(34 - v), 4.0f) : 0.0f; }

// The main picture's opacity: in over three updates, held to 29, then the standard fade.
float main_opacity(int32_t v) {
  // The counter is stepped before the layout, so a freshly reset slot is first laid out with v = 1
  // and opacity 1/3.
  if (v < 3) return qzpc_ee_div(fl(v), 3.0f);
  if (v < 30) return 1.0f;
  // Reached only from v = 30, where the fade starts at 1; a smaller v would give more than 1.
  return standard_fade(v);
}

// A quad of frame size (w, h) scaled by s about (px, py) of its own corners and moved by (ox, oy).
void place_scaled(BpQuad* q, float w, float h, float px, float py, float s, float ox, float oy) {
  const float cx[4] = {0.0f, w, w, 0.0f}, cy[4] = {0.0f, 0.0f, h, h};
  BpPoint p[4];
  for (int i = 0; i < 4; ++i) {
    // Scale 1 gives the plain rectangle at (ox, oy), and scale 0 gathers all four corners at (px +
    // ox, py + oy).
    p[i].x = qzpc_ee_add(qzpc_ee_add(qzpc_ee_sub(cx[i], px) * s, px), ox);
    p[i].y = qzpc_ee_add(qzpc_ee_add(qzpc_ee_sub(cy[i], py) * s, py), oy);
  }
  bpTexSetQuadCorners(q, p);
}

void layout_kind01(BiSlot& s, int32_t v, float sx, float sy) {
  // The offsets add up to an origin of (sx - 101, sy - 81), which puts the main picture at (sx -
  // 48, sy - 30).
  const float X = qzpc_ee_add(qzpc_ee_sub(sx, 110.0f), 9.0f);
  const float Y = qzpc_ee_sub(qzpc_ee_sub(qzpc_ee_sub(sy, 60.0f), 7.0f), 14.0f);
  // Both kinds take the sizes of kind 0's frames.
  place_rect(&s.marker[0], qzpc_ee_add(X, 53.0f), qzpc_ee_add(Y, 51.0f), fl(frame_w(11)), fl(frame_h(11)));
  set_colour(&s.marker[0], 255, 255, 255, main_opacity(v));
  // Without the burst bit the other two quads are not laid out; draw_markers tests the same bit,
  // so they are not drawn either.
  if (!(s.flags & kBiBurst)) return;

  const float w = fl(frame_w(10)), h = fl(frame_h(10));
  const float ox = qzpc_ee_add(75.0f, X), oy = qzpc_ee_add(29.0f, Y);
  float s2 = 1.0f;
  if (v < 12) {
    const float t = qzpc_ee_div(fl(v), 12.0f);
    // Grows quickly at first and settles: at v = 6, t = 0.5 and the scale is already 0.75.
    s2 = qzpc_ee_sub(2.0f * t, t * t);
  }
  place_scaled(&s.marker[1], w, h, 75.0f, 34.0f, s2, ox, oy);
  set_colour(&s.marker[1], 255, 255, 255, v < 8 ? qzpc_ee_div(fl(v), 8.0f) : v < 30 ? 1.0f : standard_fade(v));

  // The glow stands at double size and full strength for the first updates, then shrinks to normal
  // size as it fades. At v = 21 the scale is 1.5 and the opacity 0.5; from v = 34 it is invisible.
  float s3 = 1.0f, o3 = 0.0f;
  if (v < 8) {
    s3 = 2.0f;
    o3 = 1.0f;
  } else if (v <= 33) {
    const float k = qzpc_ee_div(fl(v - 8), 26.0f);
    s3 = qzpc_ee_sub(2.0f, k);
    o3 = qzpc_ee_sub(1.0f, k);
  }
  place_scaled(&s.marker[2], w, h, 75.0f, 34.0f, s3, ox, oy);
  set_colour(&s.marker[2], 100, 100, 255, o3);
}

void layout_kind2(BiSlot& s, int32_t v, float sx, float sy) {
  const float X = qzpc_ee_sub(sx, 135.0f), Y = qzpc_ee_sub(sy, 87.0f);
  place_rect(&s.marker[0], qzpc_ee_add(X, 86.0f), qzpc_ee_add(Y, 78.0f), fl(frame_w(30)), fl(frame_h(30)));
  set_colour(&s.marker[0], 255, 255, 255, main_opacity(v));

  const int32_t w29 = frame_w(29), h29 = frame_h(29);
  // Grows evenly to full size at v = 8. It is opaque from the start, so growth alone brings it in.
  const float s2 = v < 8 ? qzpc_ee_div(fl(v), 8.0f) : 1.0f;
  place_scaled(&s.marker[1], fl(w29), fl(h29), fl(w29 / 2), fl(h29 / 2), s2, qzpc_ee_add(83.0f, X),
               qzpc_ee_add(63.0f, Y));
  set_colour(&s.marker[1], 255, 255, 255, v < 30 ? 1.0f : standard_fade(v));

  float r = 0.0f;
  // Distance still to go along the slanted line: 50 at v = 8, 25 at v = 11, and 0 from v = 14. The
  // picture comes from the lower left, since the offset is subtracted from x and added to y.
  if (v >= 8 && v <= 13) r = 50.0f * qzpc_ee_sub(1.0f, qzpc_ee_div(fl(v - 8), 6.0f));
  const float cs = func_0052e6d8(kSlideAngle), sn = func_0052e878(kSlideAngle);
  place_rect(&s.marker[2], qzpc_ee_sub(qzpc_ee_add(75.0f, X), r * cs), qzpc_ee_add(qzpc_ee_add(61.0f, Y), r * sn),
             fl(frame_w(28)), fl(frame_h(28)));
  float o3 = 0.0f;
  // This quad fades over twelve updates and stays visible up to v = 41, after the other two have
  // gone at 34.
  if (v >= 8 && v < 30) o3 = 1.0f;
  else if (v >= 30 && v <= 41) o3 = qzpc_ee_div(fl(42 - v), 12.0f);
  set_colour(&s.marker[2], 255, 255, 255, o3);
}

void layout_kind3(BiSlot& s, float sx, float sy) {
  // The picture keeps the frame's own colours: no fade.
  const int32_t w = frame_w(34), h = frame_h(34);
  // Centred on the anchor; the halves are whole pixels because the division is done on integers.
  place_rect(&s.marker[0], qzpc_ee_sub(sx, fl(w / 2)), qzpc_ee_sub(sy, fl(h / 2)), fl(w), fl(h));
}

// The first number's row: earlier hits of a multi-hit action climb one row, or two when at least
// two hits follow; a single hit's first number sits a row above a second number.
float first_row(const BiSlot& s, int32_t v) {
  if (!(s.flags & kBiHitSet)) return (s.flags & kBiSecondShown) ? -28.0f : 0.0f;
  // The index counts from 0, so the last hit has hitCount - 1 and keeps the base row.
  if (s.hitIndex >= s.hitCount - 1) return 0.0f;
  if (v < 7) return 0.0f;
  // The first climb covers 28 pixels over six updates: -14 at v = 10 and the full -28 at v = 13.
  if (v <= 12) return qzpc_ee_div(-28.0f * fl(v - 7), 6.0f);
  if (s.hitCount - s.hitIndex >= 3 && v >= 14) {
    // The second climb, for a hit with at least two more behind it: -42 at v = 17, and -56 from v
    // = 20.
    if (v <= 19) return qzpc_ee_sub(qzpc_ee_div(-28.0f * fl(v - 14), 6.0f), 28.0f);
    return -56.0f;
  }
  return -28.0f;
}

// Lays out one of a slot's two numbers. Digits start one update apart, rise into place while they
// fade in, hold, and fade out. The first number can also change rows and fade early.
void layout_number(BiSlot& s, bool first, int32_t v, float sx, float sy) {
  BpQuad* quads = first ? s.first : s.second;
  const int32_t value = first ? s.firstValue : s.secondValue;
  int32_t n = first ? s.firstDigits : s.secondDigits;
  // The stored count is held to the size of the quad array before it is used as a loop bound.
  n = n < 0 ? 0 : n > kBiMaxDigits ? kBiMaxDigits : n;
  const float W = func_00242950(value);
  const float x0 = qzpc_ee_sub(sx, qzpc_ee_div(W, 2.0f));
  const float y0 = qzpc_ee_sub(sy, fl(frame_h(kBiDigitFrame) / 2));
  const float w46 = fl(frame_w(kBiDigitFrame)), h46 = fl(frame_h(kBiDigitFrame));
  const float row = first ? first_row(s, v) : 0.0f;

  static constexpr uint8_t kColours[2][2][3] = {{{190, 255, 210}, {255, 255, 255}},   // first: gain, loss
                                                 {{190, 210, 255}, {240, 170, 255}}};  // second
  const bool negative = s.flags & (first ? kBiFirstNegative : kBiSecondNegative);
  const uint8_t* rgb = kColours[first ? 0 : 1][negative ? 1 : 0];
  // An earlier hit's first number fades early.
  const bool early = first && (s.flags & kBiHitSet) && s.hitIndex < s.hitCount - 1;
  // E is where the hold ends and F where everything is gone. An earlier hit clears out by 18,
  // other numbers by 34.
  const int32_t E = early ? 14 : 30, F = early ? 18 : 34;

  for (int32_t i = 0; i < n; ++i) {
    const int32_t ci = v - i;
    float opacity = 0.0f, drop = 0.0f;
    if (ci < 0) {
      // Digit i starts i updates after digit 0.
    } else if (ci <= 5) {
      // Six steps from nothing to full: at ci = 3 the digit is half opaque and 15 pixels below its
      // place.
      const float k = qzpc_ee_div(fl(ci), 6.0f);
      opacity = k;
      drop = 30.0f * qzpc_ee_sub(1.0f, k);
    } else if (first) {
      // Each digit begins to fade on its own clock, but all are cut together at F. With F = 34,
      // digit 2 has ci = 31 at v = 33 and an opacity of 0.75, then vanishes at the next update.
      if (v >= F) opacity = 0.0f;
      else if (ci < E) opacity = 1.0f;
      else opacity = qzpc_ee_sub(1.0f, qzpc_ee_div(fl(ci - E), 4.0f));
    } else {
      // The second number fades on the shared counter, so its digits go out together; after v = 33
      // the opacity stays at the 0 it was given above.
      if (v < 30) opacity = 1.0f;
      else if (v <= 33) opacity = qzpc_ee_sub(1.0f, qzpc_ee_div(fl(v - 30), 4.0f));
    }
    place_rect(&quads[i], qzpc_ee_add(x0, kDigitPitch * fl(i)), qzpc_ee_add(qzpc_ee_add(y0, drop), row), w46, h46);
    set_colour(&quads[i], rgb[0], rgb[1], rgb[2], opacity);
  }
  // biMainDraw submits all kBiMaxDigits quads whatever the length, so the unused ones are shrunk
  // to nothing here.
  for (int32_t i = n; i < kBiMaxDigits; ++i) place_rect(&quads[i], x0, y0, 0.0f, 0.0f);
}

void set_number(BiSlot* s, int32_t value, bool first) {
  // The magnitude in 64 bits: the most negative value has none in 32.
  int64_t m = value;
  if (m < 0) {
    // The sign is kept as a bit and shown by colour only: -37 is stored as 37. The bit goes away
    // when biMainAllocSlot rewrites the flags.
    s->flags |= first ? kBiFirstNegative : kBiSecondNegative;
    m = -m;
  }
  // Limited before the digits are counted, so the stored value, its length and its pictures agree.
  const int32_t shown = m > kBiMaxValue ? kBiMaxValue : static_cast<int32_t>(m);
  BpQuad* quads = first ? s->first : s->second;
  if (first) {
    s->firstValue = shown;
    s->firstDigits = digit_count(shown);
    s->flags |= kBiFirstShown;
  } else {
    s->secondValue = shown;
    s->secondDigits = digit_count(shown);
    s->flags |= kBiSecondShown;
  }
  // The digit pictures are chosen once, here; the layout in each update changes only position and
  // colour.
  func_00242840(quads, kBiMaxDigits, shown);
}

void draw_quad(BpQuad* q, void* r, bool additive) {
  const OpDrawCalls& d = opDrawCalls();
  // Test, blend and raster have to be set before the quad goes out. They are set for each quad
  // because normal and additive ones alternate.
  d.gs_state(kGsTest, additive ? kGsTestAdditive : kGsTestNormal);
  d.gs_state(kGsBlend, additive ? kGsBlendAdditive : kGsBlendNormal);
  d.render_state(kOpStateRaster, r ? qz_h2g(r) : 0);
  opDrawQuad(q);
}

void draw_markers(BiSlot& s) {
  // The kind indexes the table before the switch looks at it, so the caller has to pass only kinds
  // 0 to 3, as biMainDraw does.
  const int32_t* f = kMarkerFrames[s.kind];
  switch (s.kind) {
    case 0:
    case 1:
      if (s.flags & kBiBurst) {
        // Drawn from back to front: the burst, its additive glow, then the main picture over both.
        draw_quad(&s.marker[1], raster(f[1]), false);
        draw_quad(&s.marker[2], raster(f[2]), true);
      }
      draw_quad(&s.marker[0], raster(f[0]), false);
      break;
    case 2:
      draw_quad(&s.marker[1], raster(f[1]), false);
      draw_quad(&s.marker[2], raster(f[2]), false);
      draw_quad(&s.marker[0], raster(f[0]), false);
      break;
    case 3:
      draw_quad(&s.marker[0], raster(f[0]), false);
      break;
    default:
      break;
  }
}

}  // namespace

// Null puts the program's own table back, so c() has a table to return at all times.
void biMainUseCalls(const BiMainCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

// For callers that only want to know whether a block is bound; no assertion is raised when none
// is.
BiMainWork* biMainWork() {
  const GuestAddress a = qz_guest_read32(kBiMainWork);
  return a ? qz_guest_ptr<BiMainWork>(a) : nullptr;
}

void* biMainInit(void* work) {
  if (qz_guest_read32(kBiMainWork)) assert_hook(__LINE__);
  auto* w = static_cast<BiMainWork*>(work);
  // Marks all slots free. Other fields keep whatever the block held, and the setters fill them in.
  for (BiSlot& s : w->slots) s.flags = 0;
  qz_guest_write32(kBiMainWork, qz_h2g(w));
  return w;
}
QZ_HOSTFN(biMainInit, "pp");

void biMainShutdown() {
  // Called only for its assertion. The block belongs to the caller, and unbinding does not free
  // it.
  bound(__LINE__);
  qz_guest_write32(kBiMainWork, 0);
}
QZ_HOSTFN(biMainShutdown, "v");

// Mend (here and below): without a bound block an operation does nothing after the assertion
// hook, and a null slot is left alone; the console wrote through the null pointers.
void* biMainAllocSlot() {
  BiMainWork* w = bound(__LINE__);
  if (!w) return nullptr;
  for (BiSlot& s : w->slots) {
    if (s.flags & kBiActive) continue;
    // Plain assignment drops the kind, number, burst, hit and hidden bits of the previous use. The
    // counter is not touched, so func_00242540 has to reset it: a slot that ran its full time
    // would otherwise be freed again at the next update.
    s.flags = kBiActive;
    return &s;
  }
  return nullptr;
}
QZ_HOSTFN(biMainAllocSlot, "p");

// Tells whether biMainAllocSlot would find a free slot, without taking one.
int32_t func_00242a60() {
  const BiMainWork* w = bound(__LINE__);
  if (!w) return 0;
  for (const BiSlot& s : w->slots)
    if (!(s.flags & kBiActive)) return 1;
  return 0;
}
QZ_NATIVE(0x242A60, func_00242a60, "i");

void func_00242320(void* p, uint32_t kind) {
  BiSlot* s = as_slot(p);
  if (!bound(__LINE__) || !s) return;
  // The entries of -1 in kind 3's row leave those quads alone. A kind of 4 or more is stored but
  // gets no frames, and neither the layout nor the drawing acts on it.
  if (kind < 4) {
    for (int q = 0; q < 3; ++q)
      if (kMarkerFrames[kind][q] >= 0) bpTexSetQuadFrame(&s->marker[q], frame(kMarkerFrames[kind][q]));
  }
  s->kind = static_cast<int32_t>(kind);
  s->flags |= kBiKindSet;
}
QZ_NATIVE(0x242320, func_00242320, "vpi");

void biSlotSetUnit(void* p, int32_t unitId) {
  BiSlot* s = as_slot(p);
  if (!bound(__LINE__) || !s) return;
  s->unit = unitId;
}
QZ_HOSTFN(biSlotSetUnit, "vpi");

void func_00242600(void* p, int32_t value) {
  BiSlot* s = as_slot(p);
  if (!bound(__LINE__) || !s) return;
  set_number(s, value, true);
}
QZ_NATIVE(0x242600, func_00242600, "vpi");

void func_00242720(void* p, int32_t value) {
  BiSlot* s = as_slot(p);
  if (!bound(__LINE__) || !s) return;
  set_number(s, value, false);
}
QZ_NATIVE(0x242720, func_00242720, "vpi");

void func_00242840(BpQuad* quads, int32_t maxCount, int32_t value) {
  if (!quads) return;
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%d", value);
  // Most significant digit first: 42 puts 4 in the first quad and 2 in the second. Quads past the
  // text keep their frames, and digits past maxCount are left out.
  for (int i = 0; i < len && i < maxCount; ++i)
    // A sign has no digit picture: its quad keeps the frame it had.
    if (text[i] >= '0' && text[i] <= '9') func_002428f0(&quads[i], static_cast<uint32_t>(text[i] - '0'));
}
QZ_NATIVE(0x242840, func_00242840, "vpii");

void func_002428f0(BpQuad* quad, uint32_t digit) {
  if (!quad) return;
  // The ten digit pictures are consecutive frames, so digit 7 is kBiDigitFrame + 7.
  bpTexSetQuadFrame(quad, frame(kBiDigitFrame + static_cast<int32_t>(digit)));
}
QZ_NATIVE(0x2428F0, func_002428f0, "vpi");

float func_00242950(int32_t value) {
  // One frame width plus one pitch for each further digit, so three digits take the frame width +
  // 56.
  return qzpc_ee_add(fl(frame_w(kBiDigitFrame)), kDigitPitch * fl(digit_count(value) - 1));
}
QZ_NATIVE(0x242950, func_00242950, "xi");

void func_00242a30(void* p) {
  BiSlot* s = as_slot(p);
  if (!bound(__LINE__) || !s) return;
  // Enables the two extra quads of kinds 0 and 1; the other kinds do not look at this bit.
  s->flags |= kBiBurst;
}
QZ_NATIVE(0x242A30, func_00242a30, "vp");

void func_00242c20(void* p, int32_t hitIndex, int32_t hitCount) {
  BiSlot* s = as_slot(p);
  if (!bound(__LINE__) || !s) return;
  // Turns on the multi-hit rules of first_row and of the early fade. Until then the index and
  // count are not read.
  s->flags |= kBiHitSet;
  s->hitIndex = hitIndex;
  s->hitCount = hitCount;
}
QZ_NATIVE(0x242C20, func_00242c20, "vpii");

void func_00242540(void* p) {
  BiSlot* s = as_slot(p);
  if (!bound(__LINE__) || !s) return;
  // Starts the slot's animation and lifetime from the beginning.
  s->counter = 0;
}
QZ_NATIVE(0x242540, func_00242540, "vp");

int32_t func_00242ae0(int32_t unitId) {
  const BiMainWork* w = bound(__LINE__);
  if (!w) return 0;
  for (const BiSlot& s : w->slots)
    if ((s.flags & kBiActive) && s.unit == unitId) return 1;
  return 0;
}
QZ_NATIVE(0x242AE0, func_00242ae0, "ii");

int32_t func_00242b80(int32_t unitId, float* point) {
  if (!bound(__LINE__) || !point) return 0;
  const uint32_t unit = c().find_unit(static_cast<uint32_t>(unitId));
  if (!unit) return 0;
  float world[3] = {0, 0, 0}, screen[2] = {0, 0};
  c().hud_anchor(unit, world);
  // On any failure point is left unwritten, so the caller has to check the result before reading
  // it.
  if (!c().project(world, screen)) return 0;
  point[0] = screen[0];
  // This point lies 14 pixels below the anchor that biMainUpdate lays the slots out from.
  point[1] = qzpc_ee_add(screen[1], 14.0f);
  return 1;
}
QZ_NATIVE(0x242B80, func_00242b80, "iip");

void biMainUpdate() {
  BiMainWork* w = bound(__LINE__);
  if (!w) return;
  // Units looked up in the first pass, kept for the second so that each slot searches once per
  // update.
  uint32_t units[kBiSlots] = {};
  for (int32_t i = 0; i < kBiSlots; ++i) {
    BiSlot& s = w->slots[i];
    if (!(s.flags & kBiActive)) continue;
    units[i] = c().find_unit(static_cast<uint32_t>(s.unit));
    if (s.counter < kBiLifetime) ++s.counter;
    // Tested after the step, so the slot is freed in the same update that reaches kBiLifetime, and
    // the last picture laid out has a counter one below it.
    if (s.counter >= kBiLifetime || !units[i]) s.flags &= ~kBiActive;
  }
  for (int32_t i = 0; i < kBiSlots; ++i) {
    BiSlot& s = w->slots[i];
    if (!(s.flags & kBiActive)) continue;
    const BtlUnit* u = btl_unit_at(units[i]);
    float world[3] = {0, 0, 0};
    // Choice: an anchor out of range gives no screen point; the hidden slot is laid out at (0, 0).
    float screen[2] = {0, 0};
    c().hud_anchor(units[i], world);
    const bool inRange = c().project(world, screen) != 0;
    // Decided anew in each update, so a slot comes back as soon as its unit is in range and
    // visible again. Its counter runs on meanwhile, and the animation resumes further along.
    if (!inRange || u->fadeColor[3] == 0) s.flags |= kBiHidden;
    else s.flags &= ~kBiHidden;
    const int32_t v = s.counter;
    const float sx = screen[0], sy = screen[1];
    if (s.flags & kBiKindSet) {
      if (s.kind == 0 || s.kind == 1) layout_kind01(s, v, sx, sy);
      else if (s.kind == 2) layout_kind2(s, v, sx, sy);
      else if (s.kind == 3) layout_kind3(s, sx, sy);
    }
    if (s.flags & kBiFirstShown) layout_number(s, true, v, sx, sy);
    if (s.flags & kBiSecondShown) layout_number(s, false, v, sx, sy);
  }
}
QZ_HOSTFN(biMainUpdate, "v");

void biMainDraw() {
  BiMainWork* w = bound(__LINE__);
  if (!w) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateCull, kCullMode);
  // With depth writing and testing off, the order of the passes below decides what lies on top.
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);

  constexpr uint32_t kShown = kBiActive | kBiKindSet;
  for (BiSlot& s : w->slots)
    if ((s.flags & kShown) == kShown && !(s.flags & kBiHidden) && s.kind >= 0 && s.kind <= 3) draw_markers(s);

  // Placed between the passes so that the gauges cover the markers and the digits cover the
  // gauges.
  c().draw_gauges();

  for (BiSlot& s : w->slots) {
    if (!(s.flags & kBiActive) || (s.flags & kBiHidden)) continue;
    for (const bool first : {true, false}) {
      // The number quads are laid out only under the same bit, so a number that was never set is
      // skipped here too.
      if (!(s.flags & (first ? kBiFirstShown : kBiSecondShown))) continue;
      d.gs_state(kGsTest, kGsTestNormal);
      d.gs_state(kGsBlend, kGsBlendNormal);
      // All digits are drawn with the raster of the first digit frame, so the ten digit pictures
      // have to share one raster.
      void* r = raster(kBiDigitFrame);
      d.render_state(kOpStateRaster, r ? qz_h2g(r) : 0);
      BpQuad* quads = first ? s.first : s.second;
      for (int32_t q = 0; q < kBiMaxDigits; ++q) opDrawQuad(&quads[q]);
    }
  }
}
QZ_HOSTFN(biMainDraw, "v");
