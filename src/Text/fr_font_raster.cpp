// The glyph raster cache: decoded glyphs in 32 x 32 4-bit engine rasters, one per (glyph,
// palette), kept two sweeps after their last use; glyph records in cell side areas; one glyph
// drawn as a textured strip.
#include "Text/fr_font_raster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

FrRasterCacheHeader* cache() {
  const GuestAddress a = qz_guest_read32(kFrRasterCache);
  return a ? qz_guest_ptr<FrRasterCacheHeader>(a) : nullptr;
}
FrRasterEntry* entry_at(GuestAddress a) { return qz_guest_ptr<FrRasterEntry>(a); }
FrGlyphRecord* record_at(GuestAddress a) { return qz_guest_ptr<FrGlyphRecord>(a); }

void append_free(FrRasterCacheHeader* c, GuestAddress a) {
  entry_at(a)->next = 0;
  if (c->freeTail) entry_at(c->freeTail)->next = a;
  else c->freeHead = a;
  c->freeTail = a;
}
void append_used(FrRasterCacheHeader* c, GuestAddress a) {
  entry_at(a)->next = 0;
  if (c->usedTail) entry_at(c->usedTail)->next = a;
  else c->usedHead = a;
  c->usedTail = a;
}
// Unlinks a used entry after `prev` (0: the head) and gives it to the free list.
void evict(FrRasterCacheHeader* c, GuestAddress prev, GuestAddress a) {
  const GuestAddress next = entry_at(a)->next;
  if (prev) entry_at(prev)->next = next;
  else c->usedHead = next;
  if (c->usedTail == a) c->usedTail = prev;
  append_free(c, a);
}

// Linux adaptation: a run without a drawing device (a headless run) never opens the engine's
// raster module; the cache then holds entries without rasters, whose glyphs are not drawn.
bool rasters_available() { return sg_raster_globals()->freeList != 0; }

GuestAddress create_raster() {
  // Mend: the console retried a failing creation for ever; a few retries, then the run ends.
  for (int attempt = 0; attempt <= kFrRasterCreateRetries; ++attempt) {
    if (void* r = qzsg_SgRasterCreate(32, 32, 4, kFrRasterFlags)) return qz_h2g(r);
  }
  FUN_0035ac50("raster create false");
}

}  // namespace

void frFontRasterCreateCache(int32_t n) {
  if (n <= 0) return;
  const uint32_t bytes = uint32_t(n) * sizeof(FrRasterEntry) + sizeof(FrRasterCacheHeader);
  void* block = kwln::sg_malloc(bytes, kFrAllocHint);
  if (!block) {
    fprintf(stderr, "jqpc: font: no memory for the glyph raster cache\n");
    return;
  }
  std::memset(block, 0, bytes);
  const GuestAddress b = qz_h2g(block);
  qz_guest_write32(kFrRasterCache, b);
  FrRasterCacheHeader* c = cache();
  c->count = n;
  c->first = b + sizeof(FrRasterCacheHeader);
  for (int32_t k = 0; k < n; ++k) {
    const GuestAddress a = c->first + uint32_t(k) * sizeof(FrRasterEntry);
    entry_at(a)->pixels = a + offsetof(FrRasterEntry, bytes);
    append_free(c, a);
  }
  if (!rasters_available()) return;
  for (int32_t k = 0; k < n; ++k) entry_at(c->first + uint32_t(k) * sizeof(FrRasterEntry))->raster = create_raster();
}

void frFontRasterDestroyCache() {
  FrRasterCacheHeader* c = cache();
  if (!c) return;
  // The rasters go with the block: nothing else holds them.
  for (int32_t k = 0; k < c->count; ++k) {
    FrRasterEntry* e = entry_at(c->first + uint32_t(k) * sizeof(FrRasterEntry));
    if (e->raster) qzsg_SgRasterDestroy(qz_g2h(e->raster));
  }
  kwln::sg_free(c);
  qz_guest_write32(kFrRasterCache, 0);
}

GuestAddress frFontRasterFindEntry(int32_t index, int32_t palette) {
  FrRasterCacheHeader* c = cache();
  if (!c) return 0;
  for (GuestAddress a = c->usedHead; a; a = entry_at(a)->next) {
    FrRasterEntry* e = entry_at(a);
    if (e->index == index && e->palette == palette) {
      e->keep = 1;
      e->flags |= 1;
      return a;
    }
  }
  return 0;
}
GuestAddress frFontRasterLookup(int32_t index, int32_t palette) { return frFontRasterFindEntry(index, palette); }

void frFontRasterUploadGlyph(GuestAddress entry, const uint8_t* pixels, int32_t palette) {
  if (!pixels) {
    qzpf_printf("font data none!!!!!!!!!!!!!!!!!!!!!!\n", 0);
    return;
  }
  FrRasterEntry* e = entry_at(entry);
  e->palette = int16_t(palette);
  if (!e->raster) return;  // no drawing device: nothing to upload to
  auto* raster = qz_guest_ptr<SgRaster>(e->raster);
  if (void* px = qzsg_SgRasterLock(raster, 0, 9)) {
    std::memcpy(px, pixels, kFntGlyphBytes);
    qzsg_SgRasterUnlock(raster);
  }
  if (void* pal = qzsg_SgRasterLockPalette(raster, 1)) {
    std::memcpy(pal, qz_g2h(kFrPalettes + uint32_t(palette) * kFntPaletteBytes), kFntPaletteBytes);
    qzsg_SgRasterUnlockPalette(raster);
  }
}

GuestAddress frFontRasterAllocEntry(int32_t index, const uint8_t* pixels, int32_t palette) {
  FrRasterCacheHeader* c = cache();
  if (!c || !pixels) return 0;
  if (!c->freeHead) {
    // Mend: with no free entry the console gave up; the oldest entry no record holds is evicted
    // at once, and with none there is no entry.
    GuestAddress prev = 0, a = c->usedHead;
    while (a && entry_at(a)->record) prev = a, a = entry_at(a)->next;
    if (!a) return 0;
    evict(c, prev, a);
  }
  const GuestAddress a = c->freeHead;
  c->freeHead = entry_at(a)->next;
  if (!c->freeHead) c->freeTail = 0;
  append_used(c, a);
  FrRasterEntry* e = entry_at(a);
  e->record = 0;
  frFontRasterUploadGlyph(a, pixels, palette);
  e->index = index;
  e->keep = 1;
  e->flags |= 1;
  std::memcpy(e->bytes, pixels, kFntGlyphBytes);
  return a;
}

GuestAddress frFontFindOrLoadEntry(int32_t index, const uint8_t* pixels, int32_t palette) {
  if (const GuestAddress a = frFontRasterFindEntry(index, palette)) return a;
  return frFontRasterAllocEntry(index, pixels, palette);
}

void frFontRasterEvictExpired() {
  FrRasterCacheHeader* c = cache();
  if (!c) return;
  GuestAddress prev = 0, a = c->usedHead;
  while (a) {
    FrRasterEntry* e = entry_at(a);
    const GuestAddress next = e->next;
    bool out;
    if (!(e->flags & 1) || e->record == 0) out = --e->keep < 0;
    else out = e->keep < 0;
    if (!out) {
      prev = a, a = next;
      continue;
    }
    const bool was_tail = c->usedTail == a;
    evict(c, prev, a);
    if (was_tail) break;
    a = prev ? next : c->usedHead;
  }
}

GuestAddress FUN_003b03a0() {
  const GuestAddress cell = fmGslContCacheAllocCell();
  if (!cell) {
    // Mend: the console sent this to an empty abort hook and wrote through a null cell next.
    qzpf_printf("FONT SYS : GS buffer over flow.\n", 0);
    return 0;
  }
  const GuestAddress side = qz_guest_ptr<FmCell>(cell)->side;
  FrGlyphRecord* r = record_at(side);
  *r = FrGlyphRecord{};
  r->references = 1;
  r->cell = cell;
  return side;
}

GuestAddress frFontGetGlyphRaster(FrGlyphNode* node, int32_t index) {
  const int32_t palette = node->palette;
  GuestAddress a = frFontRasterLookup(index, palette);
  if (a && entry_at(a)->record) {
    record_at(entry_at(a)->record)->references++;
    return entry_at(a)->record;
  }
  if (!a) {
    auto* pixels = static_cast<uint8_t*>(kwln::sg_malloc(kFntGlyphBytes, kFrAllocHint));
    if (!pixels) return 0;
    // A glyph that does not decode (or decodes short) shows as blank pixels, not stale bytes.
    std::memset(pixels, 0, kFntGlyphBytes);
    FmGslSubBlocks blocks;
    if (frFontSlotSubBlocks(node->slot, &blocks)) fmGslContDecodeRun(pixels, index, 0, &blocks);
    a = frFontFindOrLoadEntry(index, pixels, palette);
    kwln::sg_free(pixels);
    if (!a) return 0;  // mend: no entry to be had; the node gets no record
  }
  const GuestAddress r = FUN_003b03a0();
  if (!r) return 0;
  FrGlyphRecord* rec = record_at(r);
  rec->index = index;
  rec->entry = a;
  entry_at(a)->record = r;
  qz_guest_write32(kFrGlyphRecords, qz_guest_read32(kFrGlyphRecords) + 1);
  return r;
}

void frFontReleaseGlyphRecord(GuestAddress r) {
  if (!r) return;
  FrGlyphRecord* rec = record_at(r);
  if (--rec->references > 0) return;
  if (rec->entry) {
    FrRasterEntry* e = entry_at(rec->entry);
    e->flags &= uint8_t(~1u);
    e->record = 0;
  }
  fmGslContCacheFreeCell(rec->cell);
  qz_guest_write32(kFrGlyphRecords, qz_guest_read32(kFrGlyphRecords) - 1);
}

int32_t frFontRasterDrawGlyph(int32_t x, int32_t y, float depth, FrGlyphNode* node, int32_t palette, int32_t w,
                              int32_t h, uint32_t colour) {
  // Mend: a node without a record (none could be made) is skipped; the console asserted.
  if (!node->record) return 0;
  const float fx = qzpc_ee_div(float(x), 16.0f), fy = qzpc_ee_div(float(y), 8.0f);
  const float fx1 = qzpc_ee_add(fx, float(w)), fy1 = qzpc_ee_add(fy, float(h));
  FrGlyphRecord* rec = record_at(node->record);
  if (palette != entry_at(rec->entry)->palette) {
    const GuestAddress old = node->record;
    const GuestAddress fresh = frFontGetGlyphRaster(node, rec->index);
    frFontReleaseGlyphRecord(old);
    node->record = fresh;
    if (!fresh) return 0;
    rec = record_at(fresh);
  }
  FrRasterEntry* e = entry_at(rec->entry);
  e->flags |= 1;
  if (!e->raster) return 0;  // no drawing device
  const float alpha = float(colour & 0xFF);
  if ((colour & 0xFF) == 0) return 0;
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return 0;  // no camera, no depth to draw at
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  const float recip = qzpc_ee_div(1.0f, near_clip);
  const float z = qzpc_ee_sub(kwln::near_screen_z(), depth);
  // Mend: the strip is built in the font code's guest vertex area; the renderer takes vertices
  // only from guest memory and refused the host array the glyphs were built in.
  auto* v = qz_guest_ptr<SgIm2DVertex>(kFmQuadVertices);
  const float xs[4] = {fx, fx1, fx, fx1}, ys[4] = {fy, fy, fy1, fy1};
  // Departure: the cell's coordinates move to GL's texel centres (kwln::im2d_texel_coord) and the
  // whole cell clamps at its edges (kwln::Im2dClampedEdges, below) over the text list's border
  // addressing, so a glyph's first and last texel rows and columns show whole: nothing beneath
  // shows through its top and left edges, nor through its far edges when it is enlarged.
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1, W, H;
  if (kwln::im2d_raster_size(e->raster, &W, &H)) {
    u0 = kwln::im2d_texel_coord(0.0f, W), u1 = kwln::im2d_texel_coord(W, W);
    v0 = kwln::im2d_texel_coord(0.0f, H), v1 = kwln::im2d_texel_coord(H, H);
  }
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    v[i] = {};
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = z;
    v[i].u = us[i];
    v[i].v = vs[i];
    v[i].recipZ = recip;
    v[i].r = float(colour >> 24);
    v[i].g = float((colour >> 16) & 0xFF);
    v[i].b = float((colour >> 8) & 0xFF);
    v[i].a = alpha;
  }
  kwln::set_render_state(1, e->raster);
  const kwln::Im2dClampedEdges clamped(true, true);
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
  return 0;
}

QZ_NATIVE(0x3B03A0, FUN_003b03a0, "i");
