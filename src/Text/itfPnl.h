// Panels: the backgrounds behind message windows, speaker labels and choice lists. A panel has a
// kind (0..14) that picks its geometry setter, colour setter and draw routine from the console's
// kind tables and, for the window kinds, the open, close and reset steps that animate it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct ItfPnl {
  GuestAddress self;
  GuestAddress blockToFree;
  GuestAddress block;
  int32_t depth;
  int32_t x0, y0, x1, y1;
  int32_t tabWidth;  // kind 6
  int32_t topCopy;   // kind 6
  int32_t height;    // kind 6
  int32_t red, green, blue, alpha;
  int32_t kind;
  GuestAddress resetStep, openStep, closeStep, idleStep;
};
static_assert(sizeof(ItfPnl) == 80 && offsetof(ItfPnl, tabWidth) == 32 && offsetof(ItfPnl, red) == 44 &&
              offsetof(ItfPnl, kind) == 60 && offsetof(ItfPnl, idleStep) == 76);

// The step block of kinds 10..13.
struct ItfPnlSteps {
  int32_t state;   // 0 closed, 1 opening, 2 open, 3 closing
  int32_t offset;  // slide offset; kind 12: the assist slot
  int32_t frames;
  int32_t alpha;   // 0..255
};
static_assert(sizeof(ItfPnlSteps) == 16);

// The kind tables of the console's data (a word per kind).
constexpr GuestAddress kPnlGeometryTable = 0x6A1C10, kPnlColourTable = 0x6A1C50, kPnlDrawTable = 0x6A1C90;
constexpr int32_t kPnlKindCount = 15;
constexpr int32_t kPnlDialog = 10, kPnlDialogChoice = 11, kPnlAssist = 12, kPnlPopup = 13, kPnlNone = 14;

inline ItfPnl* itfPnl(GuestAddress a) { return a ? qz_guest_ptr<ItfPnl>(a) : nullptr; }
inline ItfPnlSteps* itfPnlSteps(GuestAddress panel) { return qz_guest_ptr<ItfPnlSteps>(itfPnl(panel)->block); }

GuestAddress itfPnlRegist2(int32_t kind, uint32_t owner);
void itfPnlRelease(GuestAddress panel);
void itfPnlSetPosition(GuestAddress panel, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void itfPnlSetPositionOffset(GuestAddress panel, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1, int32_t ddepth);
void itfPnlSetColor(GuestAddress panel, int32_t r, int32_t g, int32_t b, int32_t a);
void itfPnlSetAssistSlot(GuestAddress panel, int32_t slot);
int32_t itfPnlRunResetStep(GuestAddress panel);
int32_t itfPnlRunOpenStep(GuestAddress panel);
int32_t itfPnlRunCloseStep(GuestAddress panel);
int32_t itfPnlRunIdleStep(GuestAddress panel);
void itfPnlDispatchDraw(GuestAddress panel, int32_t mode);
void FUN_003a9080(GuestAddress panel);
void itfPnlNoop003ac590();

// Geometry and colour setters of the shape kinds (block, corners, depth / colour).
void itfPnlSetGeomStrips(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void itfPnlSetGeomGradient1(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void itfPnlSetGeomGradient2(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void itfPnlSetGeomQuad(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void itfPnlSetGeomBand(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void itfPnlSetGeomTextured(GuestAddress block, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void itfPnlSetColorStrips(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a);
void itfPnlSetColorGradient1(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a);
void itfPnlSetColorGradient2(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a);
void itfPnlSetColorQuadEdges(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a);
void itfPnlSetColorQuad(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a);
void itfPnlSetColorBand(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a);
void itfPnlSetColorTextured(GuestAddress block, int32_t r, int32_t g, int32_t b, int32_t a);

// Steps of the window kinds (panel -> 1 when finished).
int32_t itfPnlDialogReset(GuestAddress panel);
int32_t itfPnlDialogOpenStep(GuestAddress panel);
int32_t itfPnlDialogCloseStep(GuestAddress panel);
int32_t itfPnlDialogChoiceReset(GuestAddress panel);
int32_t itfPnlDialogChoiceOpenStep(GuestAddress panel);
int32_t itfPnlDialogChoiceCloseStep(GuestAddress panel);
int32_t itfPnlAssistOpenStep(GuestAddress panel);
int32_t itfPnlAssistCloseStep(GuestAddress panel);
int32_t itfPnlPopupReset(GuestAddress panel);
int32_t itfPnlPopupOpenStep(GuestAddress panel);
int32_t itfPnlPopupCloseStep(GuestAddress panel);

// Draw routines of the kind table (panel, mode).
void itfPnlDrawStrips(GuestAddress panel, int32_t mode);
void itfPnlDrawGradient1(GuestAddress panel, int32_t mode);
void itfPnlDrawGradient2(GuestAddress panel, int32_t mode);
void itfPnlDrawQuadEdges(GuestAddress panel, int32_t mode);
void itfPnlDrawQuad(GuestAddress panel, int32_t mode);
void itfPnlDrawBand(GuestAddress panel, int32_t mode);
void FUN_003aa370(GuestAddress panel, int32_t mode);
void FUN_003ac240(GuestAddress panel, int32_t mode);
void FUN_003ac350(GuestAddress panel, int32_t mode);
void FUN_003ac500(GuestAddress panel, int32_t mode);
void itfPnlDrawDialog(GuestAddress panel, int32_t mode);
void itfPnlDrawDialogChoice(GuestAddress panel, int32_t mode);
void itfPnlDrawAssist(GuestAddress panel, int32_t mode);
void itfPnlDrawPopup(GuestAddress panel, int32_t mode);
void itfPnlDrawNone(GuestAddress panel, int32_t mode);
// A triangle strip of points in pixels moved by (dx, dy), at the near screen depth less dz.
struct FmPoint;
void itfPnlDrawTriangleStrip(int32_t dx, int32_t dy, int32_t dz, const FmPoint* points, int32_t count, uint32_t colour,
                             int32_t mode);
// A triangle strip of points in pixels moved by (dx, dy), at the near screen depth less dz.
struct FmPoint;
void itfPnlDrawTriangleStrip(int32_t dx, int32_t dy, int32_t dz, const FmPoint* points, int32_t count, uint32_t colour,
                             int32_t mode);
