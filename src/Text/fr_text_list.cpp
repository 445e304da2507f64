// Text lists and the text builder.
#include "Text/fr_text_list.h"

#include <cstdio>
#include <cstring>

#include "Kernel/process.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_raster.h"

namespace {

// Descender drop (1/8 pixel) of glyph indices 49..89: Q, g, j, p, q, y.
uint8_t descender(int32_t index) {
  switch (index) {
    case 49: case 71: case 74: case 80: case 81: case 89: return 16;
    default: return 0;
  }
}

uint16_t font_flags() { return *qz_guest_ptr<uint16_t>(kFrFontFlags); }

void bump(GuestAddress counter) { qz_guest_write32(counter, qz_guest_read32(counter) + 1); }

GuestAddress new_list() {
  const GuestAddress ring = qz_guest_read32(kFrListRing);
  const GuestAddress l = ring ? fmGslContPopNode(ring) : 0;
  if (!l) return 0;  // the ring is exhausted: no list (every caller accepts 0)
  bump(kFrListsInUse);
  // Wipes whatever the popped entry held and makes it a chain of one, so the caller can link it
  // straight away.
  frFontInitLine(l);
  return l;
}

// Appends one code to the list (node, link, advance, count, kerning).
void append_code(FrTextList* l, uint16_t code, uint8_t slot, uint8_t palette, uint8_t effect) {
  const GuestAddress n = frFontCreateGlyphNode(code, slot, palette, effect);
  if (!n) return;  // out of nodes: the glyph is left out
  FrGlyphNode* node = frNode(n);
  node->prev = l->last;
  if (l->last) frNode(l->last)->next = n; else l->first = n;
  l->last = n;
  l->width += node->advance;
  ++l->count;
  // Must run after the node is linked, because the offset depends on the node before it. A
  // positive result therefore implies a previous node, and the pull is taken from that node's
  // advance so the new glyph moves left.
  const int32_t k = frFontKerningOffset(n);
  if (k > 0) {
    frNode(node->prev)->advance -= k;
    l->width -= k;
  }
  l->lastWidth = node->drawWidth;
  l->lastHeight = node->drawHeight;
}

void recompute_width(FrTextList* l) {
  int32_t w = 0;
  // Spacing is added after every node, the last one included: advances 10 and 12 with spacing -2
  // give 18. The sum is redone from scratch because a changed spacing also applies to nodes
  // already in the list.
  for (GuestAddress n = l->first; n; n = frNode(n)->next) w += frNode(n)->advance + l->spacing;
  l->width = w;
}

template <class Fn>
void for_codes(GuestAddress text, Fn&& fn) {
  // Tags and line feeds get no special treatment here: 0x0A reaches fn as an ordinary code. Bytes
  // 0x80 and 0xC1 arrive as the single code 0x80C1.
  const auto* t = static_cast<const uint8_t*>(qz_g2h(text));
  for (uint32_t i = 0; t[i];) {
    if (t[i] >= 0x80) {
      if (!t[i + 1]) return;  // a lead byte before the terminator: the text ends
      fn(uint16_t((t[i] << 8) | t[i + 1]));
      i += 2;
    } else {
      fn(t[i++]);
    }
  }
}

}  // namespace

// Returns an unlinked node, or 0 when none can be popped. The caller has to set prev and next.
GuestAddress frFontCreateGlyphNode(uint16_t code, uint8_t slot, uint8_t palette, uint8_t effect) {
  const GuestAddress ring = qz_guest_read32(kFrNodeRing);
  const GuestAddress n = ring ? fmGslContPopNode(ring) : 0;
  if (!n) {
    std::fputs("FONT SYS : Text buffer overflow error.\n", stdout);
    return 0;
  }
  bump(kFrNodesInUse);
  FrGlyphNode* node = frNode(n);
  std::memset(node, 0, sizeof *node);
  node->code = code;
  node->slot = slot;
  node->palette = palette;
  node->effect = effect;
  node->colour = 0xFFFFFF00u;
  // Only the low byte of the font flags is kept, and the descender test below reads this copy, so
  // later flag changes don't affect the node.
  node->fontFlags = static_cast<uint8_t>(font_flags());
  const int32_t index = frFontGlyphIndex(code, slot);
  node->record = frFontGetGlyphRaster(node, index);
  frFontComputeGlyphMetrics(node, index);
  // Comes after the metrics step so that this value stands. Within 49..89 it writes 0 for glyphs
  // without a descender: index 71 gets 16 (2 pixels), index 72 gets 0.
  if ((node->fontFlags & kFrFlagDescender) && index >= 49 && index <= 89) node->yOffset = descender(index);
  return n;
}

// Pixels to pull a glyph towards the one before it, for style slots 0 and 1 only. It covers a, e,
// o, u after T or Y; each two-byte code tested is the ASCII code plus 0x8060.
int32_t frFontKerningOffset(GuestAddress n) {
  const FrGlyphNode* node = frNode(n);
  if (node->slot > 1 || !node->prev) return 0;
  switch (node->code) {
    case 0x61: case 0x65: case 0x6F: case 0x75: case 0x80C1: case 0x80C5: case 0x80CF: case 0x80D5: break;
    default: return 0;
  }
  const int32_t w = static_cast<int32_t>(qz_guest_read32(kFrWidthScale));
  const uint16_t prev = frNode(node->prev)->code;
  // After T, a width scale of 128 gives 3 and 256 gives 6; a scale of zero or less falls back to
  // the unscaled 3. Integer division can bring a small scale down to 0, which means no kerning.
  if (prev == 0x54 || prev == 0x80B4) return w > 0 ? (3 * w) / 128 : 3;
  if (prev == 0x59 || prev == 0x80B9) return w > 0 ? (2 * w) / 128 : 2;
  return 0;
}

void frFontInitLine(GuestAddress list) {
  FrTextList* l = frList(list);
  std::memset(l, 0, sizeof *l);
  l->threshold = 32;
  l->speed = 255;
  l->head = list;
}

GuestAddress frFontCreateTextList(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list) {
  // A slot with its top bit set means "use the current slot"; any other value becomes the current
  // slot, even if the font check below then fails.
  if (slot & 0x80) slot = *qz_guest_ptr<uint8_t>(kFrCurrentSlot);
  else *qz_guest_ptr<uint8_t>(kFrCurrentSlot) = slot;
  const FrStyleSlot* s = frFontSlot(slot);
  if (!s || !s->compressed) return 0;
  if (!list) list = new_list();
  if (!list) return 0;
  FrTextList* l = frList(list);
  for_codes(text, [&](uint16_t c) { append_code(l, c, slot, palette, effect); });
  return list;
}

// Joins two chains and returns the new last list. Both arguments should be the last lists of their
// chains, since the link goes from tail to the first list of the other chain.
GuestAddress frFontAppendList(GuestAddress tail, GuestAddress list, int32_t mode) {
  if (!tail) return list;
  if (!list) return tail;
  FrTextList* t = frList(tail);
  FrTextList* l = frList(list);
  t->next = l->head;
  frList(l->head)->prev = tail;
  // Only the last list learns the new head. Joining C-D after A-B sets D's head to A but leaves
  // C's head at C, so head is dependable from the returned list.
  l->head = t->head;
  if (mode == 1) {
    // Width is in pixels and x in 1/16 pixel: x 160 with width 40 puts the next list at 800.
    l->x = t->x + 16 * t->width;
    l->y = t->y;
  }
  return list;
}

void frFontSetListMode(GuestAddress list, uint8_t speed) {
  if (!list) Q_Assert("frFont", 2072);
  // Follows prev only, so lists after the given one keep their speed.
  for (GuestAddress a = list; a; a = frList(a)->prev) frList(a)->speed = speed;
}

int32_t frFontNodeWidth(GuestAddress list) {
  const FrTextList* l = frList(list);
  int32_t w = 0;
  for (GuestAddress n = l->first; n; n = frNode(n)->next) w += frNode(n)->advance + l->spacing;
  return w;
}

int32_t frFontCountRuns(GuestAddress list) {
  if (!list) return 0;
  int32_t count = 0;
  for (GuestAddress a = frList(list)->head; a; a = frList(a)->next) ++count;
  return count;
}

void frFontFlushPendingLayout(FrTextBuilder* b) {
  // Reusing an empty list keeps a run of tags with no glyphs between them from taking several
  // lists from the ring.
  if (b->list && frList(b->list)->count == 0) b->newListPending = 0;  // the empty list is used
  if (b->newListPending) {
    // The empty list of slot 0 (as a list made from an empty text: nothing without that font).
    *qz_guest_ptr<uint8_t>(kFrCurrentSlot) = 0;
    const FrStyleSlot* s0 = frFontSlot(0);
    const GuestAddress l = s0 && s0->compressed ? new_list() : 0;
    if (l) {
      // Mode 1 places the list right after the previous one; a pending position below overrides
      // that. The speed then goes to all earlier lists too, while the threshold is set on the new
      // list alone.
      b->list = frFontAppendList(b->list, l, 1);
      frFontSetListMode(b->list, b->speed);
      frList(b->list)->threshold = b->threshold;
    }
    b->newListPending = 0;
  }
  // Without a list the position stays pending until one exists.
  if (b->positionPending && b->list) {
    frList(b->list)->x = b->x;
    frList(b->list)->y = b->y;
    b->positionPending = 0;
  }
}

int32_t frFontContextNewLine(FrTextBuilder* b) {
  // Line spacing is in pixels and y in 1/8 pixel, so a spacing of 20 moves y by 160. The builder's
  // x is left alone, so the next line starts at the same x.
  const int32_t amount = static_cast<int32_t>(qz_guest_read32(kFrLineSpacing)) * 8;
  b->y += amount;
  b->newListPending = 1;
  b->positionPending = 1;
  return amount;
}

namespace {
int32_t build_tag(void*, int32_t head, FrTextBuilder* b) {
  const int32_t r = frTagCall(head & 0xFF, head, b);
  // A tag may have changed the style or position, so the next glyph starts a new list. The list
  // itself is made only when that glyph arrives.
  if (!r) b->newListPending = 1;
  return r;
}
void build_code(void*, uint16_t code, FrTextBuilder* b) {
  if (code == 0x0A) {
    if (font_flags() & kFrFlagLineBreaks) {
      b->y += 8 * static_cast<int32_t>(qz_guest_read32(kFrLineSpacing));
      b->newListPending = 1;
      b->positionPending = 1;
    }
    return;
  }
  // Done here, not at the tag or line feed, so trailing ones leave no empty list behind.
  frFontFlushPendingLayout(b);
  if (!b->list) return;  // no list could be made: the glyph is left out
  uint8_t slot = b->slot;
  // Codes above 0xC07F select the system slot for this glyph only: 0xC0C1 becomes 0x80C1 there,
  // and the builder's own slot is unchanged.
  if (code > 0xC07F) {
    slot = kFrSystemSlot;
    code = static_cast<uint16_t>(code - 0x4000);
  } else if (code == 0x20) {
    code = 0x83F7;
  }
  const FrStyleSlot* s = frFontSlot(slot);
  *qz_guest_ptr<uint8_t>(kFrCurrentSlot) = slot;
  FrTextList* l = frList(b->list);
  if (s && s->compressed) append_code(l, code, slot, b->palette, b->effect);
  // Taken from the builder's slot even for a system slot glyph. Size 32 gives -2 and sizes below
  // 16 give 0; a byte can't go past -15, which fits the field.
  l->spacing = static_cast<int8_t>(-(*qz_guest_ptr<uint8_t>(kFrSlotSize + b->slot) / 16));
  recompute_width(l);
  l->depth = b->depth16 >> 4;
}
}  // namespace

GuestAddress frFontBuildText(FrTextBuilder* b) {
  qz_guest_write32(kFrTextFlags, qz_guest_read32(kFrTextFlags) & ~0xFFu);
  // The build state bits read 1 while the walk runs and 2 afterwards; the other flags are
  // preserved.
  auto* flags = qz_guest_ptr<uint16_t>(kFrFontFlags);
  *flags = static_cast<uint16_t>((*flags & ~kFrFlagBuildState) | 1);
  // The result is ignored: when a tag stops the walk, the lists built so far are still returned.
  frTextWalkRun(b, FrTextWalk{build_tag, build_code, nullptr, UINT32_MAX});
  *flags = static_cast<uint16_t>((*flags & ~kFrFlagBuildState) | 2);
  return b->list;
}

GuestAddress frFontBuildTextSimple(int32_t x, int32_t y, uint8_t slot, uint8_t palette, uint8_t effect, uint8_t speed,
                                   GuestAddress text, GuestAddress list) {
  return frFontBuildTextEx(x, y, 0, slot, palette, effect, speed, text, list);
}

void frFontLayoutText(GuestAddress text, FrTextBuilder* b) {
  if (!b->list || !text) return;
  FrTextList* l = frList(b->list);
  for_codes(text, [&](uint16_t c) { append_code(l, c, b->slot, b->palette, b->effect); });
  // Replaces the spacing for the whole list, including glyphs that were there before the inserted
  // text.
  l->spacing = *qz_guest_ptr<int8_t>(kFrInsertSpacing);
  recompute_width(l);
}

void frFontLayoutSlotText(int32_t slot, FrTextBuilder* b) {
  if (slot < 0 || slot >= kFrTextSlotCount) return;  // no such slot: ignored (the table has 32)
  const GuestAddress t = qz_guest_read32(kFrTextSlots + 4 * static_cast<uint32_t>(slot));
  if (t) frFontLayoutText(t, b);
}

void frFontSetTextSlot(int32_t slot, GuestAddress text) {
  if (slot < 0 || slot >= kFrTextSlotCount) return;  // outside 0..31 would write past the table: ignored
  // Stores the address, not the characters, so the text must stay in place until it is laid out.
  // Address 0 empties the slot.
  qz_guest_write32(kFrTextSlots + 4 * static_cast<uint32_t>(slot), text);
}

void FUN_003b0c20(GuestAddress list, int16_t threshold) {
  if (!list) { Q_Assert("frFont", 2092); return; }
  frList(list)->threshold = threshold;
}

void frFontEnableList(GuestAddress list) {
  if (!list) return;
  // Set on this list alone, whereas the speed below also reaches the lists before it.
  frList(list)->skipWaits = 1;
  frFontSetListMode(list, 255);
}

namespace {
// Every node of the list and the lists before it.
template <class Fn>
void each_node_back(GuestAddress list, Fn&& fn) {
  for (GuestAddress a = list; a; a = frList(a)->prev)
    for (GuestAddress n = frList(a)->first; n; n = frNode(n)->next) fn(frNode(n));
}
// The chain's runs from the head; run n (the last when n is past the end).
GuestAddress run_at(GuestAddress list, int32_t n) {
  GuestAddress a = frList(list)->head;
  // A negative n gives the head. With three runs, n = 5 gives the third.
  for (int32_t i = 0; i < n && frList(a)->next; ++i) a = frList(a)->next;
  return a;
}
// Pixels of one run's nodes with its letter spacing.
int32_t run_pixels(GuestAddress a) { return frFontNodeWidth(a); }
// The runs of the row that starts at `a`: those whose y is below a's y + 100.
template <class Fn>
GuestAddress each_in_row(GuestAddress a, Fn&& fn) {
  const int32_t y0 = frList(a)->y;
  GuestAddress r = a;
  // y is in 1/8 pixel, so the limit is 12.5 pixels: from y 800, a run at 899 shares the row and
  // one at 900 starts the next. The first run always qualifies, so callers looping over rows
  // always advance.
  for (; r && frList(r)->y < y0 + 100; r = frList(r)->next) fn(r);
  return r;  // the first run of the next row
}
}  // namespace

void frFontSetListSlot(GuestAddress list, uint8_t slot) {
  if (!list) { Q_Assert("frFont", 2167); return; }
  // Changes the slot number only; raster record and metrics stay as made for the old slot.
  each_node_back(list, [&](FrGlyphNode* n) { n->slot = slot; });
}
void frFontSetListPalette(GuestAddress list, uint8_t palette) {
  each_node_back(list, [&](FrGlyphNode* n) { n->palette = palette; });
}
void frFontSetListColor(GuestAddress list, uint32_t colour) {
  each_node_back(list, [&](FrGlyphNode* n) { n->colour = colour; });
}
void frFontSetLinePosition(GuestAddress list, int32_t x, int32_t y) {
  if (!list) { Q_Assert("frFont", 2188); return; }
  frList(list)->x = x;
  frList(list)->y = y;
}
void frFontSetListDepth(GuestAddress list, float depth) {
  if (!list) { Q_Assert("frFontEx", 19); return; }
  // Copies the float's bits without conversion: 1.0f is stored as 0x3F800000.
  std::memcpy(&frList(list)->depth, &depth, 4);
}

int32_t frFontListRowWidth(int32_t n, GuestAddress list) {
  if (!list) return 0;
  int32_t w = 0;
  // n counts runs, not rows. Starting in the middle of a row leaves out the runs before it.
  each_in_row(run_at(list, n), [&](GuestAddress r) { w += run_pixels(r); });
  return 16 * w;
}

void frFontListRowPosition(int32_t* out, int32_t n, GuestAddress list) {
  if (!list) return;
  const GuestAddress a = run_at(list, n);
  out[0] = frList(a)->x;
  out[1] = frList(a)->y;
}

void FUN_003b1c40(int32_t x, int32_t y, GuestAddress list) {
  if (!list) return;
  const GuestAddress head = frList(list)->head;
  // Both offsets are taken before the loop because the head is moved too. Every run shifts
  // equally, so the layout keeps its shape.
  const int32_t dx = x - frList(head)->x, dy = y - frList(head)->y;
  for (GuestAddress a = head; a; a = frList(a)->next) {
    frList(a)->x += dx;
    frList(a)->y += dy;
  }
}

void frFontListCenterRows(int32_t x, int32_t y, GuestAddress list) {
  if (!list) return;
  GuestAddress row = frList(list)->head;
  const int32_t y0 = frList(row)->y;
  while (row) {
    int32_t w = 0;
    each_in_row(row, [&](GuestAddress r) { w += run_pixels(r); });
    // With x 2560, a 65-pixel row and a first run at 100, the shift is 2560 - 512 - 100 = 1948, so
    // the row starts at 2048.
    const int32_t shift = x - 16 * (w / 2) - frList(row)->x;
    // Moving y inside the walk is sound: the row limit was read before the first move, and each
    // run is tested before its own y changes.
    row = each_in_row(row, [&](GuestAddress r) {
      frList(r)->x += shift;
      frList(r)->y = y + (frList(r)->y - y0);
    });
  }
}

GuestAddress frFontBuildTextEx(int32_t x, int32_t y, int32_t depth, uint8_t slot, uint8_t palette, uint8_t effect,
                               uint8_t speed, GuestAddress text, GuestAddress list) {
  FrTextBuilder b{};
  b.x = x;
  b.y = y;
  b.depth16 = static_cast<uint32_t>(depth) * 16;
  b.slot = slot;
  b.palette = palette;
  b.effect = effect;
  b.speed = speed;
  b.text = text;
  b.list = list;
  // With both flags set, the first glyph opens a list at (x, y). A passed list that already has
  // glyphs is extended by a new list; an empty one is filled itself.
  b.newListPending = 1;
  b.positionPending = 1;
  b.threshold = 32;
  return frFontBuildText(&b);
}

GuestAddress FUN_003b2900(int32_t x, int32_t y, GuestAddress text, GuestAddress list) {
  return frFontBuildTextEx(x, y, 0, 0, 0, 0, 255, text, list);
}
