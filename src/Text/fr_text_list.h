// Text lists: runs of glyph nodes with a position, letter spacing, depth and reveal settings,
// chained into texts, and the text builder that lays out message text into them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Text/fr_font.h"
#include "Text/fr_tag_table.h"

// Text is held as a chain of lists, each a run of glyph nodes, all in guest memory and linked by
// guest addresses. A build call fills a builder context, walks the text and returns the last list,
// whose head leads back to the start. Speed, slot, palette and colour setters walk backwards from
// the list they are given, while the row functions start from its head, so passing the last list
// reaches the whole text. Nodes and lists come from two fixed rings; when one runs out, glyphs are
// left out and building goes on.
constexpr GuestAddress kFrTextSlots = 0x95AC70;    // u32 x 32 texts (frFontSetTextSlot)
constexpr GuestAddress kFrNodesInUse = 0x95AE14;   // u32
constexpr GuestAddress kFrListsInUse = 0x95AE18;   // u32
constexpr GuestAddress kFrNodeRing = 0x95AE1C;     // u32 ring of 1,024 FrGlyphNode
constexpr GuestAddress kFrListRing = 0x95AE20;     // u32 ring of 256 FrTextList
constexpr int32_t kFrNodeRingSize = 1024, kFrListRingSize = 256, kFrTextSlotCount = 32;

struct FrTextList {
  int16_t threshold;
  uint8_t speed;
  // Pixels added to each node's advance when the width is summed; the builder sets it to zero or
  // less to tighten the text.
  int8_t spacing;
  int32_t x;  // 1/16 pixel
  int32_t y;  // 1/8 pixel
  // In pixels, unlike x and y.
  int32_t width;
  // Draw size of the node appended last, not of the whole list.
  uint16_t lastWidth;
  uint16_t lastHeight;
  uint32_t depth;
  int32_t count;
  GuestAddress first;
  GuestAddress last;
  GuestAddress prev;
  GuestAddress next;
  // First list of the chain; a list on its own points to itself.
  GuestAddress head;
  uint32_t waitCode;
  uint32_t mark;
  int32_t held;
  int32_t waitCount;
  int32_t skipWaits;
};
// The struct is laid directly over guest memory, so its size and field offsets must not change.
static_assert(sizeof(FrTextList) == 68 && offsetof(FrTextList, count) == 24 && offsetof(FrTextList, head) == 44);

inline FrTextList* frList(GuestAddress a) { return qz_guest_ptr<FrTextList>(a); }
inline FrGlyphNode* frNode(GuestAddress a) { return qz_guest_ptr<FrGlyphNode>(a); }

GuestAddress frFontCreateGlyphNode(uint16_t code, uint8_t slot, uint8_t palette, uint8_t effect);
int32_t frFontKerningOffset(GuestAddress node);
void frFontInitLine(GuestAddress list);
GuestAddress frFontCreateTextList(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list);
GuestAddress frFontAppendList(GuestAddress tail, GuestAddress list, int32_t mode);
void frFontSetListMode(GuestAddress list, uint8_t speed);
int32_t frFontNodeWidth(GuestAddress list);
int32_t frFontCountRuns(GuestAddress list);
GuestAddress frFontBuildText(FrTextBuilder* builder);
GuestAddress frFontBuildTextSimple(int32_t x, int32_t y, uint8_t slot, uint8_t palette, uint8_t effect, uint8_t speed,
                                   GuestAddress text, GuestAddress list);
void frFontLayoutText(GuestAddress text, FrTextBuilder* builder);
void frFontLayoutSlotText(int32_t slot, FrTextBuilder* builder);
void frFontFlushPendingLayout(FrTextBuilder* builder);
int32_t frFontContextNewLine(FrTextBuilder* builder);
void frFontSetTextSlot(int32_t slot, GuestAddress text);
void FUN_003b0c20(GuestAddress list, int16_t threshold);
void frFontEnableList(GuestAddress list);
void frFontSetListSlot(GuestAddress list, uint8_t slot);
void frFontSetListPalette(GuestAddress list, uint8_t palette);
void frFontSetListColor(GuestAddress list, uint32_t colour);
void frFontSetLinePosition(GuestAddress list, int32_t x, int32_t y);
void frFontSetListDepth(GuestAddress list, float depth);
int32_t frFontListRowWidth(int32_t n, GuestAddress list);
void frFontListRowPosition(int32_t* out, int32_t n, GuestAddress list);
void FUN_003b1c40(int32_t x, int32_t y, GuestAddress list);
void frFontListCenterRows(int32_t x, int32_t y, GuestAddress list);
GuestAddress FUN_003b2900(int32_t x, int32_t y, GuestAddress text, GuestAddress list);
GuestAddress frFontBuildTextEx(int32_t x, int32_t y, int32_t depth, uint8_t slot, uint8_t palette, uint8_t effect,
                               uint8_t speed, GuestAddress text, GuestAddress list);
