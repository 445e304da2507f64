// Card model set-up: turns a card model record into a Semblan, suit or blank card (positions,
// colours and texture coordinates of every quad), and the per-frame face animation that every
// owner of a card runs before drawing it.
#include <bit>

#include "Main/Social/gc_model.h"
#include "Main/Social/sfl_data.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// The float just below 3.15 (3.1499998569488525).
constexpr float kInnerTop = std::bit_cast<float>(0x40499999u);
// Half extents around the card's centre: the whole card is 6 by 7.68 units, and the inner window
// is 4.640625 wide and about 6.3 high.
constexpr float kCardX = 3.0f, kCardY = 3.84f, kInnerX = 2.3203125f;
// One thirtieth of a second, the face animation's step.
constexpr float kClockStep = 1.0f / 30.0f;
// Compared with a 16.16 counter in func_0020ac90, so it is multiplied by 0x10000 there.
constexpr int32_t kHighlightFrames = 30;

struct Uv {
  float u, v;
};
// All the Uv arrays follow the corner order of face_quad: u is larger at +x, and v grows downwards
// from the top edge.
constexpr Uv kUnitUv[4] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
// The part of a full-card texture that the inner window covers: 2.3203125 / 6 = 0.38671875 on each
// side of 0.5 gives 0.11328125 to 0.88671875. Changing kInnerX or kInnerTop means changing these
// too.
constexpr Uv kInnerUv[4] = {{0.88671875f, 0.08984375f},
                            {0.11328125f, 0.08984375f},
                            {0.11328125f, 0.91015625f},
                            {0.88671875f, 0.91015625f}};
constexpr Uv kSuitFaceUv[4] = {{1, 0}, {0, 0}, {0, 0.63671875f}, {1, 0.63671875f}};
constexpr Uv kBlankFaceUv[4] = {{0.9921875f, 0.0078125f}, {0, 0.0078125f}, {0, 0.63671875f}, {0.9921875f, 0.63671875f}};

// Null selects sflDataCardLowerEdge.
float (*sLowerEdge)() = nullptr;
float lower_edge() { return (sLowerEdge ? sLowerEdge : sflDataCardLowerEdge)(); }

// Sums and differences of the animation, and its quotients, go through the runtime's float
// routines; products use the host operator.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

// A face quad: (x, top), (-x, top), (-x, bottom), (x, bottom) at z 0.
void face_quad(PscQuad& q, float x, float top, float bottom, const uint8_t (&rgba)[4], const Uv (&uv)[4]) {
  const float xs[4] = {x, -x, -x, x};
  const float ys[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    PscVertex& v = q.v[i];
    v.x = xs[i];
    v.y = ys[i];
    v.z = 0.0f;
    v.r = rgba[0];
    v.g = rgba[1];
    v.b = rgba[2];
    v.a = rgba[3];
    v.u = uv[i].u;
    v.v = uv[i].v;
  }
}

constexpr uint8_t kWhite[4] = {255, 255, 255, 255};

// Resets the fields that the card kinds share, with an identity quaternion as rotation. The quads
// are left to the callers, which write them afterwards.
void common(PscModel* card, int32_t kind) {
  card->flags = 0;
  card->kind = kind;
  card->rotation[0] = card->rotation[1] = card->rotation[2] = 0.0f;
  card->rotation[3] = 1.0f;
  for (float& p : card->position) p = 0.0f;
  for (float& s : card->scale) s = 1.0f;
  card->parentFrame = 0;
  card->animClock = 0.0f;
  for (uint8_t& c : card->color) c = 255;
  card->glossMesh = 0;
}

float frac(float x) { return sub(x, static_cast<float>(qzpc_ee_ftoi(x))); }
// A 0 -> 1 -> 0 wave over m in [0, 1).
float tri(float m) { return m < 0.5f ? div(m, 0.5f) : sub(1.0f, div(sub(m, 0.5f), 0.5f)); }

// The pulsing window (0.5 +- hu, 0.5 +- hv) with the half sizes divided by s.
void pulse_window(PscQuad& q, float s) {
  // A larger s narrows the window and so enlarges the picture. With s = 1 the result equals
  // kInnerUv.
  const float hu = div(0.38671875f, s), hv = div(0.41015625f, s);
  const float us[4] = {add(0.5f, hu), sub(0.5f, hu), sub(0.5f, hu), add(0.5f, hu)};
  const float vs[4] = {sub(0.5f, hv), sub(0.5f, hv), add(0.5f, hv), add(0.5f, hv)};
  for (int i = 0; i < 4; ++i) {
    q.v[i].u = us[i];
    q.v[i].v = vs[i];
  }
}

void scroll(PscQuad& q, float m) {
  // The window stays one whole texture high, so on a repeating texture the jump of m from 1 back
  // to 0 is not visible.
  q.v[0].v = q.v[1].v = m;
  q.v[2].v = q.v[3].v = add(m, 1.0f);
}

}  // namespace

// The edge is read during set-up, so cards already built keep their old one. Passing null restores
// the default.
void sflDataUseCardLowerEdge(float (*edge)()) { sLowerEdge = edge; }

void func_0020c7b0(PscQuad* quad) {
  // The corners run down the +x side first, the opposite winding to face_quad, so that the back
  // faces the other way.
  const float xs[4] = {kCardX, kCardX, -kCardX, -kCardX};
  const float ys[4] = {kCardY, -kCardY, -kCardY, kCardY};
  const Uv uv[4] = {{0.9921875f, 0.0078125f}, {0.9921875f, 0.63671875f}, {0.0f, 0.63671875f}, {0.0f, 0.0078125f}};
  for (int i = 0; i < 4; ++i) {
    PscVertex& v = quad->v[i];
    v.x = xs[i];
    v.y = ys[i];
    v.z = 0.0f;
    v.r = v.g = v.b = v.a = 255;
    v.u = uv[i].u;
    v.v = uv[i].v;
  }
}
QZ_NATIVE(0x20C7B0, func_0020c7b0, "vp");

// Choice: the common part alone leaves the kind of a Semblan card, whose highlight quad it writes.
void sflDataInitPanel(PscModel* card) {
  common(card, kPscKindSemblan);
  constexpr uint8_t kHighlight[4] = {255, 255, 255, 64};
  face_quad(card->highlight, kCardX, kCardY, -kCardY, kHighlight, kUnitUv);
  func_0020c7b0(&card->back);
}

void sflDataSetupLayoutPanel(PscModel* card) {
  sflDataInitPanel(card);
  PscSemblanFace& f = card->semblan;
  f.semblanFlags = 0;
  f.semblanId = 0;
  constexpr uint8_t kHalf[4] = {255, 255, 255, 127}, kOverlay3[4] = {255, 255, 255, 153};
  face_quad(f.innerFrame, kInnerX, kInnerTop, -kInnerTop, kWhite, kInnerUv);
  face_quad(f.outerFrame, kCardX, kCardY, -kCardY, kWhite, kUnitUv);
  face_quad(f.overlay1, kInnerX, kInnerTop, -kInnerTop, kHalf, kUnitUv);
  face_quad(f.overlay2, kInnerX, kInnerTop, -kInnerTop, kHalf, kUnitUv);
  face_quad(f.overlay3, kCardX, kCardY, -kCardY, kOverlay3, kUnitUv);
  face_quad(f.picture, kInnerX, kInnerTop, -kInnerTop, kWhite, kInnerUv);
  face_quad(f.pictureGlow, kInnerX, kInnerTop, -kInnerTop, kWhite, kInnerUv);
}

void sflDataSetupFramePanel(PscModel* card) {
  common(card, kPscKindSuit);
  func_0020c7b0(&card->back);
  // Read once so that face and frame share the same bottom edge.
  const float bottom = lower_edge();
  PscSuitFace& f = card->suit;
  constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
  face_quad(f.face, kCardX, kCardY, bottom, kWhite, kSuitFaceUv);
  face_quad(f.frame, kCardX, kCardY, bottom, kWhite, kSuitFaceUv);
  // A square, 3 units each way, unlike the other quads. Its texture coordinates last only until
  // the first animation step.
  face_quad(f.shade, kCardX, kCardX, -kCardX, kBlack, kUnitUv);
  f.shadeStrength = 0.0f;
  f.shadeFade = 0.0f;
}

void sflDataSetupQuadPanel(PscModel* card) {
  common(card, kPscKindBlank);
  func_0020c7b0(&card->back);
  face_quad(card->blank.face, kCardX, kCardY, lower_edge(), kWhite, kBlankFaceUv);
}

void func_0020ac90(PscModel* card) {
  // The step is fixed, so the speed depends on one call per frame; a second owner animating the
  // same card would double it.
  card->animClock = add(card->animClock, kClockStep);
  const float clock = card->animClock;
  if (card->kind == kPscKindSuit) {
    PscSuitFace& f = card->suit;
    const float m = frac(div(clock, 2.0f));
    f.shadeFade = tri(m) * 0.8f;
    // The divisor climbs from 0.7 to 0.9 and then snaps back, at the moment shadeFade is 0. At
    // clock 0.5, m is 0.25, shadeFade 0.4 and the divisor 0.75.
    pulse_window(f.shade, div(add(m * 20.0f, 70.0f), 100.0f));
  } else if (card->kind == kPscKindSemblan) {
    PscSemblanFace& f = card->semblan;
    // The overlays scroll in 8 and 6 seconds, so their joint pattern repeats only after 24.
    scroll(f.overlay1, frac(div(clock, 8.0f)));
    scroll(f.overlay2, frac(div(clock, 6.0f)));
    // Swings between 0.3 and 0.6 over four seconds.
    f.overlay3Strength = add(0.3f, 0.3f * tri(frac(div(clock, 4.0f))));
    const float m = frac(div(clock, 2.0f));
    f.glowStrength = tri(m) * 0.8f;
    pulse_window(f.pictureGlow, div(add(m * 20.0f, 100.0f), 100.0f));
  }
  if (card->flags & kPscModelHighlight) {
    card->highlightTimer += 0x10000;  // one frame, 16.16
    // While highlightSuppress is set the timer runs on, so the flag drops on the first update
    // after suppression ends if 30 frames have passed.
    if (card->highlightTimer >= kHighlightFrames * 0x10000 && card->highlightSuppress == 0)
      card->flags &= ~kPscModelHighlight;
  }
  // Mend: a gloss flag without a mesh address relights nothing.
  if ((card->flags & kPscModelGloss) && card->glossMesh)
    pscModelBuildTileVertices(qz_guest_ptr<PscTileMesh>(card->glossMesh), card);
}
QZ_NATIVE(0x20AC90, func_0020ac90, "vp");

void func_0020ac80(PscModel*) {}
QZ_NATIVE(0x20AC80, func_0020ac80, "vp");
