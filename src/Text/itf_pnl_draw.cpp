// Panel drawing: the shape kinds as gouraud quads and feathered bands, the window kinds as
// compositions of the message-window sprites, the pop-up's corner triangles as strips.
#include <cstring>

#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Text/fm_gsl_cont.h"
#include "Text/itfPnl.h"
#include "Text/itf_mes_parts.h"
#include "Text/itf_mes_services.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

// Console data: the index sets of the quad kinds and the choice frame's eight positions.
constexpr GuestAddress kQuadEdgePoints = 0x7CD4C8, kQuadEdgeColours = 0x7CD4CC, kQuadPoints = 0x7CD4D0;
// Eight pairs of 16-bit x and y values, read by itfPnlDrawDialogChoice.
constexpr GuestAddress kChoiceFramePositions = 0x6A2080;

const ItfPnl* pnl(GuestAddress p) { return itfPnl(p); }
FmPoint* points(const ItfPnl* p) { return qz_guest_ptr<FmPoint>(p->block); }
FmColour* colours(const ItfPnl* p, uint32_t pointCount) {
  return qz_guest_ptr<FmColour>(p->block + pointCount * sizeof(FmPoint));
}
const uint8_t* bytes(GuestAddress a) { return qz_guest_ptr<uint8_t>(a); }

// Left cap, middle and right cap over four columns of two points each (top, bottom).
void three_quads(const FmPoint* v, const FmColour* c) {
  // Four point indices come first, then the colour index for each. The caps blend from colour 0 at
  // the outer edge to colour 1 inside, and the middle quad uses colour 1 throughout.
  fmGslContDrawGouraudQuad(v, c, 2, 0, 1, 3, 1, 0, 0, 1);
  fmGslContDrawGouraudQuad(v, c, 2, 4, 5, 3, 1, 1, 1, 1);
  fmGslContDrawGouraudQuad(v, c, 4, 6, 7, 5, 1, 0, 0, 1);
}

void band(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t grey, int32_t alpha, int32_t edge) {
  const int32_t rect[4] = {x0, y0, x1, y1}, colour[4] = {grey, grey, grey, alpha};
  FUN_003b4d10(rect, colour, 0, edge);
}

void hooks() {
  FUN_003b4e90();
  FUN_003b4ea0();
  FUN_003b4eb0();
  FUN_003b4ec0();
  FUN_003b4ed0();
}

// Conversions and divisions go through the console float helpers, so animation values are not left
// to the host's own rules.
int32_t f2i(float f) { return qzpc_ee_ftoi(f); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

// A backdrop or strip piece of the assist window (flag 1 or 0), and the assist figure of a slot.
void piece(int32_t x, int32_t y, int32_t alpha, int32_t flag, float sx, float sy) {
  itfMesServices().assistPiece(x, y, 0, alpha, 0, flag, sx, sy);
}
void figure(int32_t x, int32_t y, int32_t alpha, int32_t slot) {
  itfMesServices().assistPiece(x, y, 0, alpha, slot, 0, 1.328125f, 1.328125f);
}

}  // namespace

void itfPnlDrawTriangleStrip(int32_t dx, int32_t dy, int32_t dz, const FmPoint* pts, int32_t count, uint32_t colour,
                             int32_t mode) {
  if (!pts || count <= 0) {
    Q_Assert("itfPanel", __LINE__);
    return;
  }
  // Only mode 0 sets up the render states. With any other mode the strip is drawn under whatever
  // states are already active.
  if (mode == 0) {
    SgpGsRenderStateSet(2, 68);
    SgpGsRenderStateSet(3, 464891);
    kwln::set_render_states({{1, 0}, {7, 2}, {12, 1}, {10, 3}, {11, 6}});
  }
  auto* v = static_cast<SgIm2DVertex*>(kwln::sg_malloc(static_cast<uint32_t>(count) * sizeof(SgIm2DVertex), kFrAllocHint));
  // If the vertex buffer cannot be allocated, the strip is skipped for this frame.
  if (!v) return;
  for (int32_t i = 0; i < count; ++i) {
    v[i] = {};
    v[i].x = static_cast<float>(pts[i].x + dx);
    v[i].y = static_cast<float>(pts[i].y + dy);
    // A larger dz gives a smaller screen z, counted from the near plane value.
    v[i].z = qzpc_ee_sub(kwln::near_screen_z(), static_cast<float>(dz));
    // The colour is packed with red in the top byte and alpha in the lowest: 0x1B2D38FF becomes
    // 27, 45, 56 and 255.
    v[i].r = static_cast<float>(colour >> 24);
    v[i].g = static_cast<float>((colour >> 16) & 0xFF);
    v[i].b = static_cast<float>((colour >> 8) & 0xFF);
    v[i].a = static_cast<float>(colour & 0xFF);
  }
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, count);
  kwln::sg_free(v);
}

void itfPnlDrawStrips(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  FmColour* c = colours(p, 8);
  // Refreshing the alpha on each draw lets a fade work by changing the panel's alpha alone. Colour
  // 0 stays transparent.
  c[1].a = p->alpha;
  three_quads(points(p), c);
}
void itfPnlDrawGradient1(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  FmColour* c = colours(p, 40);
  c[1].a = p->alpha;
  // Entries 1 to 7 take the panel's alpha, while entry 0 keeps the one its colour setter wrote.
  for (int i = 0; i < 6; ++i) c[2 + i].a = p->alpha;
  hooks();
}
void itfPnlDrawGradient2(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  FmColour* c = colours(p, 32);
  c[1].a = p->alpha;
  for (int i = 0; i < 4; ++i) c[2 + i].a = p->alpha;
  hooks();
}
void itfPnlDrawQuadEdges(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  const uint8_t* i = bytes(kQuadEdgePoints);
  const uint8_t* k = bytes(kQuadEdgeColours);
  fmGslContDrawGouraudQuad(points(p), colours(p, 4), i[0], i[1], i[2], i[3], k[0], k[1], k[2], k[3]);
  hooks();
}
void itfPnlDrawQuad(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  FmColour* c = colours(p, 4);
  // All four corners use this one colour, so the quad is flat.
  c[0].a = p->alpha;
  const uint8_t* i = bytes(kQuadPoints);
  fmGslContDrawGouraudQuad(points(p), c, i[0], i[1], i[2], i[3], 0, 0, 0, 0);
}
void itfPnlDrawBand(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  colours(p, 6)[1].a = p->alpha;
  hooks();
}
void FUN_003aa370(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  // The panel's alpha is scaled in integers: 128 gives 57 for the grey band and 38 for the black
  // one.
  band(p->x0, p->y0, p->x1, p->y1, 30, p->alpha * 57 / 128, 1168);
  // The inner band is placed from the left edge only, so its width stays 4288 however wide the
  // panel is.
  band(p->x0 + 1824, p->y0, p->x0 + 6112, p->y1, 0, p->alpha * 38 / 128, 1664);
  hooks();
}
void FUN_003ac240(GuestAddress, int32_t) { hooks(); }
void FUN_003ac350(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  FmColour* c = colours(p, 8);
  // The body gets a quarter of the panel's alpha: 200 becomes 50.
  c[1].a = p->alpha * 32 / 128;
  three_quads(points(p), c);
  hooks();
}
void FUN_003ac500(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  band(p->x0, p->y0, p->x1, p->y1, 30, p->alpha * 103 / 128, 576);
}
void itfPnlDrawNone(GuestAddress, int32_t) {}

void itfPnlDrawDialog(GuestAddress panel, int32_t) {
  const ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t d = s->offset;
  static constexpr int32_t kPieces[8][2] = {{20, 320}, {20, 418}, {367, 320}, {367, 418},
                                            {20, 342}, {20, 380}, {610, 342}, {610, 380}};
  // The piece index is also the sprite number. All pieces share the step block's offset and alpha,
  // so the frame slides and fades as one.
  for (int k = 0; k < 8; ++k) itfMesDrawWindowSprite(kPieces[k][0], d + kPieces[k][1], 0, s->alpha, k);
}

void itfPnlDrawDialogChoice(GuestAddress panel, int32_t) {
  const ItfPnlSteps* s = itfPnlSteps(panel);
  const auto* uv = qz_guest_ptr<int16_t>(kChoiceFramePositions);
  // Sprites 20 to 27 go first, 5 units right and down, so that the frame pieces drawn next cover
  // all but their offset edges.
  for (int k = 0; k < 8; ++k) itfMesDrawWindowSprite(uv[2 * k] + 5, uv[2 * k + 1] + 5, 0, s->alpha, 20 + k);
  for (int k = 0; k < 8; ++k) itfMesDrawWindowSprite(uv[2 * k], uv[2 * k + 1], 0, s->alpha, 8 + k);
  // The last sprite slides into place as alpha rises: 32 units away at alpha 0, 22 at alpha 76 and
  // 0 at alpha 255.
  const int32_t slide = f2i(32.0f * qzpc_ee_sub(1.0f, div(static_cast<float>(s->alpha), 255.0f)));
  itfMesDrawWindowSprite(549 + slide, 379 + slide, 0, s->alpha, 17);
}

void itfPnlDrawAssist(GuestAddress panel, int32_t) {
  const ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t n = s->frames, a = s->alpha, slot = s->offset;
  const float fa = static_cast<float>(a), fn = static_cast<float>(n);
  switch (s->state) {
    case 2:
      // At rest the step alpha is 255, so the backdrop is drawn with 204 and the strip with 45.
      piece(-75, -57, f2i(fa * 0.8f), 1, 5.5f, 6.90625f);
      piece(-75, -57, f2i(fa * 0.8f), 0, 5.5f, 6.90625f);
      piece(-75, 35, f2i(fa * 0.18f), 0, 5.5f, 1.2f);
      figure(-31, -16, 255, slot);
      break;
    case 3: {
      const int32_t alpha = (5 - n) * 255 / 5;
      // n / 5 is an integer division, so the width factor stays 1 while n is below 5.
      piece(-75, -57, alpha, 0, 5.5f * static_cast<float>(1 + n / 5), 6.90625f);
      figure(-31, -16, alpha, slot);
      break;
    }
    case 1: {
      // The backdrop fades in late: only from frame 11, a fifth stronger with each frame on top of
      // the step's own alpha.
      if (n >= 11 && n <= 15) piece(-75, -57, f2i(div(static_cast<float>(n - 10) * fa * 0.8f, 5.0f)), 1, 5.5f, 6.90625f);
      // The strip grows for five frames to full width and alpha, then holds until frame 12. After
      // that n ^ 15 equals 15 - n in this range, so alpha falls to 170 at frame 13 and 85 at frame
      // 14.
      if (n < 6) piece(-75, 35, f2i(div(fn * 255.0f, 5.0f)), 0, div(fn * 5.5f, 5.0f), 1.2f);
      else if (n < 13) piece(-75, 35, 255, 0, 5.5f, 1.2f);
      else if (n < 16) piece(-75, 35, f2i(div(static_cast<float>(n ^ 15) * 255.0f, 3.0f)), 0, 5.5f, 1.2f);
      if (n >= 6 && n < 13) {
        // The panel unfolds upward from the strip: y is 24 at frame 6 and -57 at frame 12, where
        // the height scale reaches 6.90625.
        const int32_t y = f2i(qzpc_ee_sub(38.0f, div(static_cast<float>(95 * n - 475), 7.0f)));
        piece(-75, y, f2i(div(static_cast<float>(n - 5) * 255.0f, 7.0f)), 0, 5.5f,
              div(static_cast<float>(n - 5) * 6.90625f, 7.0f));
      } else if (n >= 13) {
        piece(-75, -57, 255, 0, 4.845f, 6.90625f);
      }
      if (n >= 11 && n <= 14) {
        // The angle shrinks to 0 at frame 14, and t scales the figure's distance from its resting
        // place at -31, -16. The vertical part applies only when the screen is not widescreen.
        const float t = func_0052e878(div(static_cast<float>(14 - n) * 1.5707964f, 4.0f));
        const float w = itfMesServices().widescreen() ? 0.0f : 64.0f;
        figure(f2i(qzpc_ee_sub(-31.0f, 64.0f * t)), f2i(qzpc_ee_sub(w * t, 16.0f)), 255, slot);
      } else if (n >= 15) {
        figure(-31, -16, 255, slot);
      }
      break;
    }
    default: break;
  }
}

void itfPnlDrawPopup(GuestAddress panel, int32_t) {
  const ItfPnl* p = pnl(panel);
  const ItfPnlSteps* s = itfPnlSteps(panel);
  // State 0 means closed, so a panel that has finished fading draws nothing.
  if (s->state < 1 || s->state > 3) return;
  const int32_t c = s->alpha;
  // Panel coordinates are finer than sprite ones, 16 units across and 8 down: 864 becomes 54 and
  // 2840 becomes 355.
  const int32_t x0 = p->x0 / 16, y0 = p->y0 / 8, x1 = p->x1 / 16, bottom = p->y1 / 8;
  itfMesDrawWindowSprite(0, bottom + 141, 0, c, 42);
  // The scaled alpha fills the empty low byte of the colour and peaks at 229. Step alphas stay
  // within 0 to 255, so it cannot spill into blue.
  itfMesServices().fillRect(x0, y0, x1, bottom + 10, 0xB8BFC900u | static_cast<uint32_t>(c * 229 / 255));
  itfMesDrawWindowSprite(0, 125, 0, c, 39);
  itfMesDrawWindowSprite(0, bottom + 139, 0, c, 40);
  // While opening, this sprite slides in from the left: x is 4 at alpha 127 and 74 at 255.
  itfMesDrawWindowSprite(s->state == 1 ? (140 * c - 35700) / 255 + 74 : 74, 129, 0, c, 38);
  int32_t sx = 0, sy = 0;
  // Opening moves the corner triangles sideways, from -321 at alpha 0 to 0 at 255. Closing moves
  // them vertically, up to -180. The right triangle takes the negated offsets, so the two travel
  // in opposite directions.
  if (s->state == 1) sx = (321 * c - 81855) / 255;
  if (s->state == 3) sy = (180 * c - 45900) / 255;
  const FmPoint left[3] = {{0, 0}, {0, 180}, {321, 0}}, right[3] = {{492, 447}, {640, 448}, {640, 364}};
  itfPnlDrawTriangleStrip(sx, sy, 0, left, 3, 0x1B2D38FFu, 0);
  itfPnlDrawTriangleStrip(-sx, -sy, 0, right, 3, 0x1B2D38FFu, 0);
}

// One entry per kind, 0 to 14, four bytes apart, so a draw function's place in this list decides
// which kind uses it.
QZ_PATCH(0x6A1C90, itfPnlDrawStrips, "vii");
QZ_PATCH(0x6A1C94, itfPnlDrawGradient1, "vii");
QZ_PATCH(0x6A1C98, itfPnlDrawGradient2, "vii");
QZ_PATCH(0x6A1C9C, itfPnlDrawQuadEdges, "vii");
QZ_PATCH(0x6A1CA0, itfPnlDrawQuad, "vii");
QZ_PATCH(0x6A1CA4, itfPnlDrawBand, "vii");
QZ_PATCH(0x6A1CA8, FUN_003aa370, "vii");
QZ_PATCH(0x6A1CAC, FUN_003ac240, "vii");
QZ_PATCH(0x6A1CB0, FUN_003ac350, "vii");
QZ_PATCH(0x6A1CB4, FUN_003ac500, "vii");
QZ_PATCH(0x6A1CB8, itfPnlDrawDialog, "vii");
QZ_PATCH(0x6A1CBC, itfPnlDrawDialogChoice, "vii");
QZ_PATCH(0x6A1CC0, itfPnlDrawAssist, "vii");
QZ_PATCH(0x6A1CC4, itfPnlDrawPopup, "vii");
QZ_PATCH(0x6A1CC8, itfPnlDrawNone, "vii");
