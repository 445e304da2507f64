// The font file: style slots bound to font images, code to glyph mapping, metrics, and the
// Huffman decoder of the 32 x 32 4-bit glyphs.
#include "Text/fr_font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "platform/guestlib/printf.h"
#include "platform/os/crash.h"
#include "platform/runtime/bindings.h"

namespace {

template <class T>
T rd(GuestAddress a) {
  T v;
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}

// The checked bounds of each slot's image (host side; the slot record has no room for them).
FmGslSubBlocks sBounds[kFrSlotCount];

void refuse(uint8_t slot, const char* why) {
  qzpf_printf("font data none!!!!!!!!!!!!!!!!!!!!!!\n", 0);
  fprintf(stderr, "jqpc: font: the image for style slot %d is refused: %s\n", slot, why);
}

// Whether [offset, offset + n) lies inside an image of `size` bytes.
bool inside(uint64_t offset, uint64_t n, uint32_t size) { return offset <= size && n <= size - offset; }

}  // namespace

FrStyleSlot* frFontSlot(int32_t slot) {
  return qz_guest_ptr<FrStyleSlot>(kFrStyleSlots + static_cast<GuestAddress>(slot) * sizeof(FrStyleSlot));
}

void FUN_0035ac50(const char* message) {
  qzpf_printf("%s\n", 0, message);
  fflush(stdout);
  // Mend: the console repeats the line for ever; the run ends here, as an error inside the game.
  qz_os_abort();
}

GuestAddress frFontSlotLoad(uint8_t slot, GuestAddress image, GuestAddress buffer, uint32_t size) {
  if (!image) image = buffer;
  // The line keeps its "%x" unformatted.
  if (slot > 8) FUN_0035ac50("FONT SYS : Illegal style no error.(%x)");
  FrStyleSlot* s = frFontSlot(slot);
  *s = FrStyleSlot{};
  s->buffer = buffer;
  sBounds[slot] = FmGslSubBlocks{};
  // Mend: the console bound any bytes as a font; every size and offset is checked against the
  // image here, and a refused image leaves the slot empty (only its buffer to free kept).
  if (!image || size < kFntHeaderBytes) return refuse(slot, "shorter than its header"), 0;
  const uint32_t h = rd<uint32_t>(image + kFntHeaderSize);
  const uint32_t p = rd<uint8_t>(image + kFntPaletteCount);
  const uint32_t n = rd<uint16_t>(image + kFntGlyphCount);
  uint64_t f = uint64_t(h) + uint64_t(kFntPaletteBytes) * p;
  if (!inside(0, f, size)) return refuse(slot, "palettes past the end"), 0;
  int32_t a = 0, b = 0;
  GuestAddress metrics = 0, second = 0;
  if (rd<uint8_t>(image + kFntMetricsFlag)) {
    if (!inside(f, 4, size)) return refuse(slot, "metrics size past the end"), 0;
    const uint32_t ua = rd<uint32_t>(image + GuestAddress(f));
    if (ua > 0x7FFFFFFF || !inside(f + 4, ua, size)) return refuse(slot, "metrics table past the end"), 0;
    metrics = image + GuestAddress(f) + 4;
    f += 4 + uint64_t(ua);
    if (!inside(f, 4, size)) return refuse(slot, "second table size past the end"), 0;
    const uint32_t ub = rd<uint32_t>(image + GuestAddress(f));
    if (ub > 0x7FFFFFFF || !inside(f + 4, ub, size)) return refuse(slot, "second table past the end"), 0;
    second = image + GuestAddress(f) + 4;
    f += 4 + uint64_t(ub);
    a = int32_t(ua), b = int32_t(ub);
  }
  const uint64_t z = f + 4ull * n;
  if (!inside(f, 4ull * n, size)) return refuse(slot, "glyph table past the end"), 0;
  if (!inside(z, kFntBlockHeaderBytes, size)) return refuse(slot, "compressed block header past the end"), 0;
  const GuestAddress zg = image + GuestAddress(z);
  const int32_t t = rd<int32_t>(zg + 0), tree_size = rd<int32_t>(zg + 4), table_size = rd<int32_t>(zg + 24);
  if (t < 0 || tree_size < int32_t(2 + kFntNodeBytes) || table_size < 0)
    return refuse(slot, "negative or empty block sizes"), 0;
  const uint64_t tree = z + uint64_t(t), offsets = tree + uint64_t(tree_size), stream = offsets + uint64_t(table_size);
  if (!inside(tree, uint64_t(tree_size), size) || !inside(offsets, uint64_t(table_size), size))
    return refuse(slot, "tree or bit-offset table past the end"), 0;
  FmGslSubBlocks bounds{};
  bounds.tree = image + GuestAddress(tree);
  bounds.offsets = image + GuestAddress(offsets);
  bounds.stream = image + GuestAddress(stream);
  bounds.nodes = uint32_t(tree_size - 2) / kFntNodeBytes;
  bounds.offsetCount = uint32_t(table_size) / 4;
  bounds.streamBits = uint32_t((size - stream) / 2 * 16);
  bounds.glyphCount = n;

  s->image = image;
  s->metricsSize = a;
  s->secondSize = b;
  s->metrics = metrics;
  s->second = second;
  s->glyphTable = image + GuestAddress(f);
  qzpf_printf("font trans ADDR=0x%x tbloffset=0x%x fontNum=%d\n", 0, s->glyphTable, uint32_t(f), n);
  s->compressed = zg;
  sBounds[slot] = bounds;
  return zg;
}

GuestAddress frFontLoadSystemSlot(GuestAddress image, uint32_t size) {
  return frFontSlotLoad(kFrSystemSlot, image, 0, size);
}

void frFontLoadDefaultFont() {
  if (frFontSlot(0)->compressed) qzpf_printf("abort2!! FONT SYS : Style %x have been allocated.\n", 0, 0);
  if (qz_guest_read32(kFrSlotRequests) == 0) {
    HCdvdRequest* r = H_Cdvd_Request(kFrDefaultFontPath, 0);
    qz_guest_write32(kFrSlotRequests, r ? qz_h2g(r) : 0);
    if (r) {
      H_Cdvd_ReadSync(r);
      uint32_t size = 0;
      void* bytes = H_Cdvd_CacheFindFile(kFrDefaultFontPath, &size);
      frFontSlotLoad(0, 0, bytes ? qz_h2g(bytes) : 0, bytes ? size : 0);
    } else {
      frFontSlotLoad(0, 0, 0, 0);
    }
  }
  for (int s = 1; s <= 5; ++s) {
    *frFontSlot(s) = *frFontSlot(0);
    sBounds[s] = sBounds[0];
  }
  qz_guest_write32(kFrWidthScale, 0);
  qz_guest_write32(kFrHeightScale, 0);
}

void frFontReleaseSlots() {
  for (int s = 0; s < kFrSlotCount; ++s) {
    FrStyleSlot* slot = frFontSlot(s);
    if (!slot->compressed) continue;
    const GuestAddress req = kFrSlotRequests + 4u * uint32_t(s);
    if (const GuestAddress r = qz_guest_read32(req)) {
      H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(r));
      qz_guest_write32(req, 0);
      qzpf_printf("font cdvd free StyleNo=%d\n", 0, s);
      // Mend: the slots on the released image keep their block words (as the console leaves
      // them) but lose their checked bounds, so that nothing decodes from the freed bytes.
      for (FmGslSubBlocks& b : sBounds)
        if (frFontSlot(int32_t(&b - sBounds))->image == slot->image) b = FmGslSubBlocks{};
      slot->buffer = 0;
      slot->image = 0;
    }
    slot->glyphTable = 0;
  }
}

int32_t frFontSlotFree(int32_t slot) {
  const GuestAddress b = frFontSlot(slot)->buffer;
  if (b) kwln::sg_free(qz_g2h(b));
  return 1;
}

uint16_t FUN_003b1a10(int32_t slot) { return rd<uint16_t>(frFontSlot(slot)->image + kFntValue1); }
uint16_t FUN_003b1a40(int32_t slot) { return rd<uint16_t>(frFontSlot(slot)->image + kFntValue2); }

int32_t frFontGetHeight(int32_t slot) {
  return rd<uint8_t>(kFrSlotSize + GuestAddress(int32_t(int8_t(slot))));
}

uint16_t frFontSetFlagBits(uint16_t bits) {
  const uint16_t old = rd<uint16_t>(kFrFontFlags);
  const uint16_t v = old | bits;
  std::memcpy(qz_g2h(kFrFontFlags), &v, 2);
  return old;
}
uint16_t frFontClearFlagBits(uint16_t bits) {
  const uint16_t old = rd<uint16_t>(kFrFontFlags);
  const uint16_t v = old & uint16_t(~bits);
  std::memcpy(qz_g2h(kFrFontFlags), &v, 2);
  return old;
}
void frFontResetLineSpacing() { qz_guest_write32(kFrLineSpacing, 25); }
void frFontSetLineSpacing(int32_t n) { qz_guest_write32(kFrLineSpacing, uint32_t(n)); }
uint32_t frFontMaskFlags(uint32_t mask) { return qz_guest_read32(kFrTextFlags) & mask; }

int32_t frFontGlyphIndex(uint16_t code, int32_t slot) {
  int32_t index;
  if (code > 0x7F) index = int32_t((((uint32_t(code) >> 1) + 0x3FC0) & 0x7F80) | (code & 0x7F));
  else if (code == 0x20) index = kFrGlyphSpace;
  else index = int32_t(code) - 32;
  const FrStyleSlot* s = frFontSlot(slot);
  const int32_t n = s->image ? rd<uint16_t>(s->image + kFntGlyphCount) : 0;
  return index >= n ? kFrGlyphMissing : index;
}

void frFontComputeGlyphMetrics(FrGlyphNode* node, int32_t index) {
  const int32_t s = rd<uint8_t>(kFrSlotSize + node->slot);
  node->drawWidth = uint8_t(s);
  node->drawHeight = uint8_t(s);
  node->advance = int8_t(s);
  node->xOffset = 0;
  const FrStyleSlot* slot = frFontSlot(node->slot);
  if (!(node->fontFlags & kFrNodeProportional) || !slot->image || !rd<uint8_t>(slot->image + kFntMetricsFlag) ||
      index < 0)
    return;
  // Mend: the width byte at 2i + 1 must lie inside the table (the console tested only 2i).
  if (2 * int64_t(index) + 1 >= slot->metricsSize) return;
  const int32_t w = rd<int8_t>(slot->metrics + GuestAddress(2 * index + 1));
  if (w == 0) return;
  const int32_t l = rd<int8_t>(slot->metrics + GuestAddress(2 * index));
  int32_t a = 16 * l, u = w - l;
  if (index == 1 || index == 17) a -= 32, u += 4;
  if (index >= 454) u += 1;
  u += 2;
  node->xOffset = -((s * a) / 32);
  node->advance = (s * u) / 32;
  const int32_t ws = int32_t(qz_guest_read32(kFrWidthScale)), hs = int32_t(qz_guest_read32(kFrHeightScale));
  if (ws > 0) {
    node->drawWidth = uint8_t((ws * node->drawWidth) / 128);
    node->advance = (node->advance * ws) / 128;
  }
  if (hs > 0) node->drawHeight = uint8_t((hs * node->drawHeight) / 128);
}

bool frFontSlotSubBlocks(int32_t slot, FmGslSubBlocks* out) {
  if (slot < 0 || slot >= kFrSlotCount || !frFontSlot(slot)->compressed) return false;
  fmGslContSetupSubBlocks(frFontSlot(slot)->compressed, out);
  return out->nodes != 0;
}

void fmGslContSetupSubBlocks(GuestAddress block, FmGslSubBlocks* out) {
  *out = FmGslSubBlocks{};
  // The bounds come from the checked image bound to a slot; a block of no slot has none and its
  // glyphs do not decode.
  for (const FmGslSubBlocks& b : sBounds) {
    if (b.nodes && frFontSlot(int32_t(&b - sBounds))->compressed == block) {
      *out = b;
      return;
    }
  }
  out->tree = block + rd<uint32_t>(block);
  out->offsets = out->tree + rd<uint32_t>(block + 4);
  out->stream = out->offsets + rd<uint32_t>(block + 24);
}

int32_t fmGslContDecodeRun(uint8_t* destination, int32_t index, int32_t, const FmGslSubBlocks* blocks,
                           uint32_t capacity) {
  qz_guest_write32(kFrDecodeCount, 0);
  // Mend: glyph, offsets, nodes and the output size are checked; the console trusted them all.
  if (index < 0 || uint32_t(index) >= blocks->glyphCount || uint32_t(index) + 1 >= blocks->offsetCount) return 0;
  const uint32_t start = rd<uint32_t>(blocks->offsets + 4u * uint32_t(index));
  const uint32_t end = rd<uint32_t>(blocks->offsets + 4u * uint32_t(index) + 4);
  if (start > end || end > blocks->streamBits) {
    fprintf(stderr, "jqpc: font: glyph %d has a bad bit range (%u to %u of %u); not decoded\n", index, start, end,
            blocks->streamBits);
    return 0;
  }
  const GuestAddress root = blocks->tree + 2;
  auto node_word = [&](uint32_t node, uint32_t k) { return rd<uint16_t>(root + node * kFntNodeBytes + 2 * k); };
  if (start == end) return 0;  // an empty range decodes to nothing (and reads no stream word)
  uint32_t word_index = start >> 4;
  uint32_t w = (uint32_t(rd<uint16_t>(blocks->stream + 2 * word_index)) | 0x10000u) >> (start & 15);
  uint32_t node = 0, count = 0;
  for (uint32_t b = start; b < end; ++b) {
    const uint32_t child = node_word(node, w & 1);
    if (child >= blocks->nodes) {
      fprintf(stderr, "jqpc: font: glyph %d names node %u of a tree of %u; not decoded\n", index, child, blocks->nodes);
      qz_guest_write32(kFrDecodeCount, 0);
      return 0;
    }
    if (node_word(child, 0) == 0) {
      if (count < capacity) destination[count] = rd<uint8_t>(root + child * kFntNodeBytes + 2);
      ++count;
      node = 0;
    } else {
      node = child;
    }
    w >>= 1;
    // The next word only while bits of the range remain (the stream may end with this word).
    if (w == 1 && b + 1 < end) w = uint32_t(rd<uint16_t>(blocks->stream + 2 * ++word_index)) | 0x10000u;
  }
  if (count > capacity) {
    fprintf(stderr, "jqpc: font: glyph %d decodes to %u bytes; cut to %u\n", index, count, capacity);
    count = capacity;
  }
  qz_guest_write32(kFrDecodeCount, count);
  return int32_t(count);
}

QZ_NATIVE(0x35AC50, FUN_0035ac50, "vp");
QZ_NATIVE(0x3B1A10, FUN_003b1a10, "ii");
QZ_NATIVE(0x3B1A40, FUN_003b1a40, "ii");
