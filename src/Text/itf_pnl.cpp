// Panels: registration, placement, colour, the kind tables' geometry and colour setters, the
// window kinds' steps and the draw dispatch.
#include "Text/itfPnl.h"

#include <cstdio>
#include <cstring>

#include "Kernel/game_heap.h"
#include "Kernel/process.h"
#include "Text/fm_gsl_cont.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char* kSource = "itfPanel";
// Bytes per kind, points first and colours after. Kind 0 needs 8 points of 8 bytes and 2 colours
// of 16, so 96; kind 1 needs 40 points and 8 colours, so 448. The last five hold the step state. A
// setter that writes more points or colours needs a larger entry here.
constexpr uint32_t kBlockBytes[kPnlKindCount] = {96, 448, 352, 96, 48, 80, 4, 4, 100, 4, 16, 16, 16, 16, 16};

// Console data the colour setters scale.
constexpr GuestAddress kGradient1Factors = 0x6A1E00, kGradient2Factors = 0x6A1E60, kEdgeFactorA = 0x6A1EA0,
                       kEdgeFactorB = 0x6A1EB0, kGradient1Rows = 0x6A1DE8;

// Each table entry is a four-byte guest function address, and zero means the kind has no such
// function. The kind is not checked here, as itfPnlRegist2 refuses values outside the tables.
GuestAddress table_fn(GuestAddress table, int32_t kind) { return qz_guest_read32(table + 4 * static_cast<uint32_t>(kind)); }

int32_t run_step(GuestAddress panel, GuestAddress ItfPnl::*step) {
  const ItfPnl* p = itfPnl(panel);
  // A missing panel or step counts as finished, so callers waiting for 1 move on at once.
  if (!p || !(p->*step)) return 1;
  return qz_fn_call_target<int32_t(GuestAddress)>(p->*step, qz_fn_sig_parse("ii"))(panel);
}

FmPoint* points(GuestAddress block) { return qz_guest_ptr<FmPoint>(block); }
// pointCount must match the number of points the kind's geometry setter writes, or the colours
// land on top of the points.
FmColour* colours(GuestAddress block, uint32_t pointCount) {
  return qz_guest_ptr<FmColour>(block + pointCount * sizeof(FmPoint));
}
const FmColour* factors(GuestAddress table) { return qz_guest_ptr<FmColour>(table); }

// Outer 4 x 4 grid of the gradient kinds, then inner rows with the inner columns.
void gradient_grid(FmPoint* v, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const int32_t* innerRows, int n) {
  // The outer grid reaches 256 units beyond the rectangle at the sides and 128 above and below.
  // With x0 at 0 the first two columns are -256 and 512.
  const int32_t cols[4] = {x0 - 256, x0 + 512, x1 - 512, x1 + 256};
  const int32_t rows[4] = {y0 - 128, y0 + 128, y1 - 128, y1 + 128};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) v[4 * r + c] = {cols[c], rows[r]};
  // The inner rows follow the 16 outer points, which gives 16 + 4 * 6 = 40 points for the first
  // gradient and 16 + 4 * 4 = 32 for the second. The colour setters rely on these totals.
  const int32_t inner[4] = {x0 - 256, x0 + 1024, x1 - 1024, x1 + 256};
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < 4; ++c) v[16 + 4 * r + c] = {inner[c], innerRows[r]};
}

int32_t step_block_set(GuestAddress panel, int32_t state, int32_t offset, int32_t frames, int32_t alpha) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  s->state = state;
  s->offset = offset;
  s->frames = frames;
  s->alpha = alpha;
  // The constant 1 lets a step end with this call and report completion in the same statement.
  return 1;
}

// An open step that fades in over `frames` frames.
int32_t fade_in(GuestAddress panel, int32_t frames) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t n = ++s->frames;
  s->state = 1;
  // Integer arithmetic: over 15 frames alpha rises by 17 per step, and over 6 frames it runs 42,
  // 85, 127, 170, 212, 255.
  s->alpha = (255 * n) / frames;
  if (n < frames) return 0;
  // The offset is passed back unchanged because an assist panel keeps its slot there. The frame
  // count returns to 0 so that the close step starts counting afresh.
  return step_block_set(panel, 2, s->offset, 0, 255);
}

}  // namespace

// Allocates the panel and its block separately, both zeroed, and returns the panel's guest
// address, or 0 on failure. The caller owns the result and hands it back through itfPnlRelease.
GuestAddress itfPnlRegist2(int32_t kind, uint32_t owner) {
  qzpf_printf("itfPnlRegist2()\n", 0);
  // Mend: a kind outside 0..14 is refused (the console reported it and read past its tables).
  if (kind < 0 || kind >= kPnlKindCount) {
    Q_Assert(kSource, __LINE__);
    std::fprintf(stderr, "jqpc: panel kind %d refused\n", kind);
    return 0;
  }
  auto* p = static_cast<ItfPnl*>(H_Malloc(sizeof(ItfPnl)));
  if (!p) return 0;
  std::memset(p, 0, sizeof *p);
  void* block = H_Malloc(kBlockBytes[kind]);
  if (!block) {
    // The panel is freed when its block cannot be allocated, so a failed call leaves nothing
    // behind.
    H_Free(p);
    return 0;
  }
  std::memset(block, 0, kBlockBytes[kind]);
  p->self = qz_h2g(p);
  p->block = p->blockToFree = qz_h2g(block);
  p->kind = kind;
  // Steps are stored as guest-callable addresses with the signature run_step uses: an int result
  // and one int argument.
  auto fn = [](int32_t (*f)(GuestAddress)) { return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "ii"); };
  switch (kind) {
    case kPnlDialog:
      p->resetStep = fn(itfPnlDialogReset), p->openStep = fn(itfPnlDialogOpenStep), p->closeStep = fn(itfPnlDialogCloseStep);
      break;
    case kPnlDialogChoice:
      p->resetStep = fn(itfPnlDialogChoiceReset), p->openStep = fn(itfPnlDialogChoiceOpenStep),
      p->closeStep = fn(itfPnlDialogChoiceCloseStep);
      break;
    case kPnlAssist:
      p->openStep = fn(itfPnlAssistOpenStep), p->closeStep = fn(itfPnlAssistCloseStep);
      break;
    case kPnlPopup:
      p->resetStep = fn(itfPnlPopupReset), p->openStep = fn(itfPnlPopupOpenStep), p->closeStep = fn(itfPnlPopupCloseStep);
      break;
    // The other kinds keep zero step addresses from the memset, which run_step reports as already
    // finished.
    default:
      break;
  }
  // For kinds 6 to 9 a nonzero owner goes into the first word of the block.
  if (kind >= 6 && kind <= 9 && owner) qz_guest_write32(p->block, owner);
  return p->self;
}

void itfPnlRelease(GuestAddress panel) {
  qzpf_printf("itfPnlRelease()\n", 0);
  ItfPnl* p = itfPnl(panel);
  if (!p) return;
  // The block is freed first because its address is read from the panel. The caller's copy of the
  // handle is not cleared, so owners reset it themselves, as itfMesUpdateFrames does.
  if (p->blockToFree) H_Free(qz_g2h(p->blockToFree));
  H_Free(p);
}

void itfPnlSetPosition(GuestAddress panel, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth) {
  qzpf_printf("itfPnlSetPosition()\n", 0);
  ItfPnl* p = itfPnl(panel);
  if (!p) return;
  // The rectangle is kept in the panel for draw functions that read it directly, while the
  // geometry function turns it into points for kinds that draw from their block.
  p->x0 = x0, p->y0 = y0, p->x1 = x1, p->y1 = y1, p->depth = depth;
  if (const GuestAddress f = table_fn(kPnlGeometryTable, p->kind))
    qz_fn_call_target<void(GuestAddress, int32_t, int32_t, int32_t, int32_t, int32_t)>(f, qz_fn_sig_parse("viiiiii"))(
        p->block, x0, y0, x1, y1, depth);
}

void itfPnlSetPositionOffset(GuestAddress panel, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1, int32_t ddepth) {
  qzpf_printf("itfPnlSetPositionOffset()\n", 0);
  ItfPnl* p = itfPnl(panel);
  if (!p) return;
  // The deltas apply to each edge separately. Equal dy0 and dy1 move the panel, while different
  // values resize it. The points are then rebuilt from the new totals.
  p->x0 += dx0, p->y0 += dy0, p->x1 += dx1, p->y1 += dy1, p->depth += ddepth;
  if (const GuestAddress f = table_fn(kPnlGeometryTable, p->kind))
    qz_fn_call_target<void(GuestAddress, int32_t, int32_t, int32_t, int32_t, int32_t)>(f, qz_fn_sig_parse("viiiiii"))(
        p->block, p->x0, p->y0, p->x1, p->y1, p->depth);
}

void itfPnlSetColor(GuestAddress panel, int32_t r, int32_t g, int32_t b, int32_t a) {
  qzpf_printf("itfPnlSetColor()\n", 0);
  ItfPnl* p = itfPnl(panel);
  if (!p) return;
  // Alpha is also kept in the panel because several draw functions copy it into the block on each
  // draw. A fade can therefore change the panel's alpha without calling this again.
  p->red = r, p->green = g, p->blue = b, p->alpha = a;
  if (const GuestAddress f = table_fn(kPnlColourTable, p->kind))
    qz_fn_call_target<void(GuestAddress, int32_t, int32_t, int32_t, int32_t)>(f, qz_fn_sig_parse("viiiii"))(p->block, r, g,
                                                                                                          b, a);
}

void itfPnlSetAssistSlot(GuestAddress panel, int32_t slot) {
  ItfPnl* p = itfPnl(panel);
  if (!p || p->kind != kPnlAssist) {
    Q_Assert(kSource, __LINE__);
    return;  // mend: only an assist panel's step block has the slot
  }
  // The assist kind does not slide, so its offset field holds the figure's slot, which
  // itfPnlDrawAssist reads back.
  itfPnlSteps(panel)->offset = slot;
}

int32_t itfPnlRunResetStep(GuestAddress panel) { return run_step(panel, &ItfPnl::resetStep); }
int32_t itfPnlRunOpenStep(GuestAddress panel) { return run_step(panel, &ItfPnl::openStep); }
int32_t itfPnlRunCloseStep(GuestAddress panel) { return run_step(panel, &ItfPnl::closeStep); }
// itfPnlRegist2 assigns no idle step, so for a panel left as registered this simply returns 1.
int32_t itfPnlRunIdleStep(GuestAddress panel) { return run_step(panel, &ItfPnl::idleStep); }

void itfPnlDispatchDraw(GuestAddress panel, int32_t mode) {
  const ItfPnl* p = itfPnl(panel);
  if (!p) return;
  if (const GuestAddress f = table_fn(kPnlDrawTable, p->kind))
    qz_fn_call_target<void(GuestAddress, int32_t)>(f, qz_fn_sig_parse("vii"))(panel, mode);
}
void FUN_003a9080(GuestAddress panel) { itfPnlDispatchDraw(panel, 0); }
void itfPnlNoop003ac590() {}

// ---- Geometry setters ----

void itfPnlSetGeomStrips(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t) {
  int32_t c1 = x0 + 512, c2 = x1 - 512;
  // Below a width of 1024 the two 512-unit caps would cross, so both inner columns meet in the
  // middle. For x 0 to 800 they would be 512 and 288, and both become 400.
  if (c2 < c1) c1 = c2 = x0 + ((x1 - x0) >> 1);
  const int32_t cols[4] = {x0, c1, c2, x1};
  FmPoint* v = points(block);
  for (int c = 0; c < 4; ++c) {
    // Even indices are top points and odd ones bottom points, the layout three_quads expects.
    v[2 * c] = {cols[c], y0};
    v[2 * c + 1] = {cols[c], y1};
  }
}

void itfPnlSetGeomGradient1(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t) {
  const int32_t k0 = static_cast<int32_t>(qz_guest_read32(kGradient1Rows)),
                k1 = static_cast<int32_t>(qz_guest_read32(kGradient1Rows + 4)),
                k2 = static_cast<int32_t>(qz_guest_read32(kGradient1Rows + 8));
  // The three offsets are measured inward from the top edge and mirrored from the bottom edge.
  const int32_t rows[6] = {y0 + k0, y0 + k1, y0 + k2, y1 - k0, y1 - k1, y1 - k2};
  gradient_grid(points(block), x0, y0, x1, y1, rows, 6);
}

void itfPnlSetGeomGradient2(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t) {
  const int32_t rows[4] = {y0, y0 + 8, y1, y1 - 8};
  gradient_grid(points(block), x0, y0, x1, y1, rows, 4);
}

void itfPnlSetGeomQuad(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t) {
  FmPoint* v = points(block);
  // The corners run around the rectangle from the top left, not in strip order.
  v[0] = {x0, y0}, v[1] = {x1, y0}, v[2] = {x1, y1}, v[3] = {x0, y1};
}

void itfPnlSetGeomBand(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t) {
  const int32_t cols[3] = {x0, x1 - 1440, x1};
  FmPoint* v = points(block);
  for (int c = 0; c < 3; ++c) {
    v[2 * c] = {cols[c], y0};
    v[2 * c + 1] = {cols[c], y1};
  }
}

void itfPnlSetGeomTextured(GuestAddress block, int32_t, int32_t y0, int32_t, int32_t y1, int32_t) {
  // The columns are fixed, so the given x values have no effect. Only the rows follow the
  // rectangle, inset by 352 at the top and 320 at the bottom: y 0 to 1000 becomes 352 to 680.
  const int32_t cols[4] = {416, 1152, 7024, 7760};
  FmPoint* v = points(block);
  for (int c = 0; c < 4; ++c) {
    v[2 * c] = {cols[c], y0 + 352};
    v[2 * c + 1] = {cols[c], y1 - 320};
  }
}

// ---- Colour setters (the colours follow the kind's points in its block) ----

void itfPnlSetColorStrips(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a) {
  FmColour* c = colours(block, 8);
  // Colour 0 is the same tint with zero alpha for the outer edges, and colour 1 is the body.
  // Blending between them gives the soft ends.
  c[0] = {r, g, b, 0};
  c[1] = {r, g, b, a};
}
void itfPnlSetColorBand(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a) {
  FmColour* c = colours(block, 6);
  c[0] = {r, g, b, 0};
  c[1] = {r, g, b, a};
}
void itfPnlSetColorGradient1(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a) {
  FmColour* c = colours(block, 40);
  c[0] = {r, g, b, 1};
  c[1] = {r, g, b, a};
  // The six scaled colours fill entries 2 to 7, the same ones itfPnlDrawGradient1 refreshes with
  // the panel's alpha.
  fmGslContScaleColors(c + 2, r, g, b, a, factors(kGradient1Factors), 6);
}
void itfPnlSetColorGradient2(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a) {
  FmColour* c = colours(block, 32);
  c[0] = {r, g, b, 1};
  c[1] = {r, g, b, a};
  fmGslContScaleColors(c + 2, r, g, b, a, factors(kGradient2Factors), 4);
}
void itfPnlSetColorQuadEdges(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a) {
  FmColour* c = colours(block, 4);
  c[0] = {r, g, b, a};
  fmGslContScaleColors(c + 1, r, g, b, a, factors(kEdgeFactorA), 1);
  // The last two colours use a fixed alpha of 128, whatever alpha the caller passes.
  fmGslContScaleColors(c + 2, r, g, b, 128, factors(kEdgeFactorB), 2);
}
void itfPnlSetColorQuad(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a) {
  colours(block, 4)[0] = {r, g, b, a};
}
void itfPnlSetColorTextured(GuestAddress block, int32_t, int32_t, int32_t, int32_t) {
  FmColour* c = colours(block, 8);
  // The tint ignores the caller's colour. Both alphas start at 0, and FUN_003ac350 sets the second
  // from the panel when it draws.
  c[0] = {115, 135, 255, 0};
  c[1] = {115, 135, 255, 0};
}

// ---- Steps of the window kinds (n is the frame counter after its increment) ----

int32_t itfPnlDialogReset(GuestAddress panel) { return step_block_set(panel, 0, 0, 0, 0); }
int32_t itfPnlDialogChoiceReset(GuestAddress panel) { return step_block_set(panel, 0, 0, 0, 0); }
int32_t itfPnlPopupReset(GuestAddress panel) { return step_block_set(panel, 0, 0, 0, 0); }

int32_t itfPnlDialogOpenStep(GuestAddress panel) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t n = ++s->frames;
  s->state = 1;
  // The window slides in over six frames: the offset runs 84, 67, 50, 34, 17 and then 0. The draw
  // adds it to each sprite's y.
  s->offset = 100 - (100 * n) / 6;
  // The first frame stays invisible, and the second starts at alpha 85.
  s->alpha = n <= 1 ? 0 : (255 * n) / 6;
  if (n < 6) return 0;
  return step_block_set(panel, 2, 0, 0, 255);
}
int32_t itfPnlDialogCloseStep(GuestAddress panel) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t n = ++s->frames;
  s->state = 3;
  // Ten frames of fading: 230 after the first, 128 after the fifth, 0 after the tenth. The offset
  // is left alone, so the window fades in place.
  s->alpha = 255 - (255 * n) / 10;
  if (n < 10) return 0;
  s->state = 0, s->frames = 0, s->alpha = 0;
  return 1;
}

int32_t itfPnlDialogChoiceOpenStep(GuestAddress panel) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t n = ++s->frames;
  s->state = 1;
  if (n <= 3) {
    // The first three frames give offsets 75, 50, 25 and alphas 25, 51, 76. Alpha jumps to 255 on
    // the fourth, and the panel then holds until the tenth before reporting completion.
    s->offset = 100 - ((100 * n) >> 2);
    s->alpha = (255 * n) / 10;
  } else {
    s->offset = 0;
    s->alpha = 255;
  }
  if (n < 10) return 0;
  s->state = 2, s->frames = 0;
  return 1;
}
int32_t itfPnlDialogChoiceCloseStep(GuestAddress panel) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  // Closes in a single step, so itfMesUpdateFrames can release the choice frame on the same frame.
  s->state = 0;
  s->alpha = 0;
  return 1;
}

// On the fifteenth step fade_in has already switched to state 2, so the opening animation is drawn
// for counts 1 to 14 only.
int32_t itfPnlAssistOpenStep(GuestAddress panel) { return fade_in(panel, 15); }
int32_t itfPnlAssistCloseStep(GuestAddress panel) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t n = ++s->frames;
  s->state = 3;
  // Five frames of fading, 51 less alpha each time: 204, 153, 102, 51, 0.
  s->alpha = 255 - (255 * n) / 5;
  if (n < 5) return 0;
  s->state = 0, s->alpha = 0;
  return 1;
}

int32_t itfPnlPopupOpenStep(GuestAddress panel) { return fade_in(panel, 6); }
int32_t itfPnlPopupCloseStep(GuestAddress panel) {
  ItfPnlSteps* s = itfPnlSteps(panel);
  const int32_t n = ++s->frames;
  s->state = 3;
  s->alpha = 255 - (255 * n) / 10;
  if (n < 10) return 0;
  // State 0 makes itfPnlDrawPopup return early, so nothing of the pop-up is drawn after the last
  // step.
  s->state = 0;
  return 1;
}

// The steps stored by itfPnlRegist2 are listed here with the same signature. The two must agree,
// because run_step calls them through it.
QZ_HOSTFN(itfPnlDialogReset, "ii");
QZ_HOSTFN(itfPnlDialogOpenStep, "ii");
QZ_HOSTFN(itfPnlDialogCloseStep, "ii");
QZ_HOSTFN(itfPnlDialogChoiceReset, "ii");
QZ_HOSTFN(itfPnlDialogChoiceOpenStep, "ii");
QZ_HOSTFN(itfPnlDialogChoiceCloseStep, "ii");
QZ_HOSTFN(itfPnlAssistOpenStep, "ii");
QZ_HOSTFN(itfPnlAssistCloseStep, "ii");
QZ_HOSTFN(itfPnlPopupReset, "ii");
QZ_HOSTFN(itfPnlPopupOpenStep, "ii");
QZ_HOSTFN(itfPnlPopupCloseStep, "ii");

// Slots are four bytes apart in kind order, starting with kind 0. Kinds 3 and 4 share the quad
// setter, and kinds 6 and 7 get no geometry setter from this list.
QZ_PATCH(0x6A1C10, itfPnlSetGeomStrips, "viiiiii");
QZ_PATCH(0x6A1C14, itfPnlSetGeomGradient1, "viiiiii");
QZ_PATCH(0x6A1C18, itfPnlSetGeomGradient2, "viiiiii");
QZ_PATCH(0x6A1C1C, itfPnlSetGeomQuad, "viiiiii");
QZ_PATCH(0x6A1C20, itfPnlSetGeomQuad, "viiiiii");
QZ_PATCH(0x6A1C24, itfPnlSetGeomBand, "viiiiii");
QZ_PATCH(0x6A1C30, itfPnlSetGeomTextured, "viiiiii");
// Same slot order as the geometry list. Kinds 3 and 4 differ here because only the former has
// extra edge colours.
QZ_PATCH(0x6A1C50, itfPnlSetColorStrips, "viiiii");
QZ_PATCH(0x6A1C54, itfPnlSetColorGradient1, "viiiii");
QZ_PATCH(0x6A1C58, itfPnlSetColorGradient2, "viiiii");
QZ_PATCH(0x6A1C5C, itfPnlSetColorQuadEdges, "viiiii");
QZ_PATCH(0x6A1C60, itfPnlSetColorQuad, "viiiii");
QZ_PATCH(0x6A1C64, itfPnlSetColorBand, "viiiii");
QZ_PATCH(0x6A1C70, itfPnlSetColorTextured, "viiiii");
