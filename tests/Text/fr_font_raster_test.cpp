// The glyph cache: cells, node rings and index pools, raster entries with their expiry, glyph
// records, and one glyph drawn as a strip.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Kernel/accessors.h"
#include "platform/gl/gs_render_state.h"
#include "child.h"
#include "font_fixture.h"
#include "png_read.h"
#include "png_write.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "temp_dir.h"
#include "test_picture.h"

namespace {

using namespace fontbuild;
using fonttest::Drawn;
using fonttest::gDrawn;
using fonttest::gRasterState;
using fonttest::gStates;
using fonttest::install_drawing;

// The helpers turn guest addresses into host pointers, so the tests read and change the cache's
// own structures in place. Two kinds of object work together: a glyph record counts the nodes
// sharing a glyph, and a raster entry holds its decoded pixels and can outlive the record until
// sweeps evict it. `header()` reads the cache word again at each call, so it stays right after a
// test destroys and recreates the cache.
FrRasterEntry* entry(GuestAddress a) { return qz_guest_ptr<FrRasterEntry>(a); }
FrGlyphRecord* record(GuestAddress a) { return qz_guest_ptr<FrGlyphRecord>(a); }
FrRasterCacheHeader* header() { return qz_guest_ptr<FrRasterCacheHeader>(qz_guest_read32(kFrRasterCache)); }
uint32_t records() { return qz_guest_read32(kFrGlyphRecords); }
// Walks the used list through `next` until address 0. Entries whose record was released still
// count until a sweep evicts them.
int used_entries() {
  int n = 0;
  for (GuestAddress a = header()->usedHead; a; a = entry(a)->next) ++n;
  return n;
}

class Cache : public fonttest::Font {
 protected:
  // The base fixture must run first, because the font and both caches need its arena and texture
  // modules. The font has 300 glyphs, so a test can ask for more glyphs than the 256-cell grid can
  // hold.
  void SetUp() override {
    Font::SetUp();
    spec_ = pattern_spec(300, false);
    font_ = build(spec_);
    ASSERT_NE(bind(0, font_), 0u);
    ASSERT_EQ(fmGslContCacheInit(0, 16, 16, 32, 32, 16), 1);
    // One raster entry for each of the 256 cells. The first cell is the list head and is not
    // handed out, so with these sizes the cells run out before the entries.
    frFontRasterCreateCache(256);
    ASSERT_NE(qz_guest_read32(kFrRasterCache), 0u);
    // The recordings are globals shared by the tests in the process, so what an earlier test drew
    // must be dropped here.
    gDrawn.clear();
    gStates.clear();
    gRasterState = 0;
  }
  // Takes things down in reverse: the rasters go before the base fixture closes the texture
  // modules. A test may already have destroyed the cell cache itself; the second destroy then just
  // returns 0.
  void TearDown() override {
    frFontRasterDestroyCache();
    fmGslContCacheDestroy();
    fonttest::remove_drawing();
    Font::TearDown();
  }
  // A zeroed node, so its `record` is 0 until a test stores one there. Tests that draw must store
  // the result of `frFontGetGlyphRaster` themselves.
  static FrGlyphNode node(int32_t palette) {
    FrGlyphNode n{};
    n.palette = uint8_t(palette);
    return n;
  }
  // The 512 bytes of an entry's locked raster level 0.
  static std::vector<uint8_t> raster_pixels(GuestAddress e) {
    auto* r = qz_guest_ptr<SgRaster>(entry(e)->raster);
    auto* p = static_cast<uint8_t*>(qzsg_SgRasterLock(r, 0, 9));
    // The bytes are copied before the unlock, as the pointer belongs to the lock. 512 bytes are 32
    // x 32 texels at 4 bits each.
    std::vector<uint8_t> v(p, p + 512);
    qzsg_SgRasterUnlock(r);
    return v;
  }
  static std::vector<uint8_t> raster_palette(GuestAddress e) {
    auto* r = qz_guest_ptr<SgRaster>(entry(e)->raster);
    auto* p = static_cast<uint8_t*>(qzsg_SgRasterLockPalette(r, 1));
    // 16 colours of 4 bytes each.
    std::vector<uint8_t> v(p, p + 64);
    qzsg_SgRasterUnlockPalette(r);
    return v;
  }
  Spec spec_;
  fontbuild::Font font_;
};

TEST_F(Cache, AGlyphRecordHoldsADecodedRasterInTheNodesPalette) {
  FrGlyphNode n = node(2);
  const GuestAddress r = frFontGetGlyphRaster(&n, 42);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(record(r)->index, 42);
  EXPECT_EQ(record(r)->references, 1);
  const GuestAddress e = record(r)->entry;
  // Record and entry point at each other; a release clears the entry's side of the link.
  EXPECT_EQ(entry(e)->record, r);
  EXPECT_EQ(entry(e)->index, 42);
  EXPECT_EQ(entry(e)->palette, 2);
  EXPECT_EQ(entry(e)->keep, 1);
  EXPECT_EQ(entry(e)->flags & 1, 1);
  // The pixels lie inside the entry itself, 28 bytes from its start, so `pixels` is a guest
  // address and not an offset.
  EXPECT_EQ(entry(e)->pixels, e + 28);
  EXPECT_TRUE(std::equal(spec_.glyphs[42].begin(), spec_.glyphs[42].end(), entry(e)->bytes));
  EXPECT_EQ(raster_pixels(e), std::vector<uint8_t>(spec_.glyphs[42].begin(), spec_.glyphs[42].end()));
  // Palette 2 starts at 2 x 64 = 128 and ends before 192. The base fixture plants different bytes
  // in each palette, so a wrong palette would show.
  EXPECT_EQ(raster_palette(e), std::vector<uint8_t>(qz_guest_ptr<uint8_t>(kFrPalettes + 128),
                                                    qz_guest_ptr<uint8_t>(kFrPalettes + 192)));
  EXPECT_EQ(qz_guest_ptr<SgRaster>(entry(e)->raster)->depth, 4);
  EXPECT_EQ(records(), 1u);
  // The same glyph again shares the record.
  FrGlyphNode m = node(2);
  EXPECT_EQ(frFontGetGlyphRaster(&m, 42), r);
  EXPECT_EQ(record(r)->references, 2);
  EXPECT_EQ(records(), 1u);
  EXPECT_EQ(used_entries(), 1);
}

TEST_F(Cache, TwoHundredFiftyFiveRecordsLiveAtOnceAndTheNextFindsNoCell) {
  // The records are kept so that one chosen record can be released at the end.
  std::vector<GuestAddress> held;
  for (int32_t i = 0; i < 255; ++i) {
    FrGlyphNode n = node(0);
    held.push_back(frFontGetGlyphRaster(&n, i));
    ASSERT_NE(held.back(), 0u) << "glyph " << i;
  }
  EXPECT_EQ(records(), 255u);
  EXPECT_EQ(qz_guest_read32(kFmCellFree), 1u);  // the count starts at all 256 cells, the head among them
  FrGlyphNode n = node(0);
  testing::internal::CaptureStdout();
  // The 256th request. A raster entry is still free, so the refusal comes from the cells, and it
  // must leave the record count alone.
  EXPECT_EQ(frFontGetGlyphRaster(&n, 255), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FONT SYS : GS buffer over flow.\n");
  EXPECT_EQ(records(), 255u);
  // A node without a record is skipped by drawing and release.
  install_drawing();
  n.record = 0;
  EXPECT_EQ(frFontRasterDrawGlyph(0, 0, 1.0f, &n, 0, 32, 32, 0xFFFFFFFF), 0);
  EXPECT_TRUE(gDrawn.empty());
  frFontReleaseGlyphRecord(0);
  // Releasing one record frees a cell for the next.
  frFontReleaseGlyphRecord(held[10]);
  EXPECT_EQ(records(), 254u);
  EXPECT_NE(frFontGetGlyphRaster(&n, 255), 0u);
}

// With four entries and 255 usable cells, the entries are now what runs out.
TEST_F(Cache, WhenEntriesRunOutTheOldestUnreferencedIsTakenAndWithNoneThereIsNoRecord) {
  frFontRasterDestroyCache();
  frFontRasterCreateCache(4);
  std::vector<GuestAddress> held;
  for (int32_t i = 0; i < 4; ++i) {
    FrGlyphNode n = node(0);
    held.push_back(frFontGetGlyphRaster(&n, i));
  }
  // All four entries held: no entry, no record, nothing written.
  FrGlyphNode n = node(0);
  EXPECT_EQ(frFontGetGlyphRaster(&n, 9), 0u);
  EXPECT_EQ(records(), 4u);
  // Glyphs 1 and 2 released (their entries linger); glyph 9 takes glyph 1's entry, the older one.
  const GuestAddress e1 = record(held[1])->entry, e2 = record(held[2])->entry;
  frFontReleaseGlyphRecord(held[1]);
  frFontReleaseGlyphRecord(held[2]);
  const GuestAddress r = frFontGetGlyphRaster(&n, 9);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(record(r)->entry, e1);
  EXPECT_EQ(raster_pixels(e1), std::vector<uint8_t>(spec_.glyphs[9].begin(), spec_.glyphs[9].end()));
  // Glyph 1 can no longer be found because its entry now holds glyph 9, while glyph 2's entry was
  // left alone.
  EXPECT_EQ(frFontRasterFindEntry(1, 0), 0u);
  EXPECT_EQ(frFontRasterFindEntry(2, 0), e2);
}

// The palette is part of what identifies a raster: the same glyph index in palettes 0 and 1 must
// not share a record, or one text would change the colours of the other.
TEST_F(Cache, AGlyphInTwoPalettesUsesTwoEntries) {
  FrGlyphNode a = node(0), b = node(1);
  const GuestAddress ra = frFontGetGlyphRaster(&a, 7), rb = frFontGetGlyphRaster(&b, 7);
  ASSERT_NE(ra, 0u);
  ASSERT_NE(rb, 0u);
  EXPECT_NE(ra, rb);
  EXPECT_NE(record(ra)->entry, record(rb)->entry);
  EXPECT_EQ(entry(record(rb)->entry)->palette, 1);
  EXPECT_EQ(raster_palette(record(rb)->entry),
            std::vector<uint8_t>(qz_guest_ptr<uint8_t>(kFrPalettes + 64), qz_guest_ptr<uint8_t>(kFrPalettes + 128)));
  EXPECT_EQ(used_entries(), 2);
}

TEST_F(Cache, APaletteChangeSwitchesTheNodeAtTheNextDrawAndReleasesTheOldRecord) {
  install_drawing();
  FrGlyphNode n = node(0);
  n.record = frFontGetGlyphRaster(&n, 11);
  // Saved before the draw, which replaces `n.record`. The old cell later turns up first in the
  // free list. As cells are handed out last in, first out, that holds only if the new record took
  // its cell before the old one was released.
  const GuestAddress old = n.record, old_entry = record(old)->entry, old_cell = record(old)->cell;
  n.palette = 3;
  EXPECT_EQ(frFontRasterDrawGlyph(160, 80, 2.0f, &n, 3, 32, 32, 0x10203040), 0);
  ASSERT_NE(n.record, 0u);
  EXPECT_EQ(entry(record(n.record)->entry)->palette, 3);
  EXPECT_EQ(record(n.record)->index, 11);
  EXPECT_EQ(entry(old_entry)->record, 0u);
  EXPECT_EQ(entry(old_entry)->flags & 1, 0);
  EXPECT_EQ(records(), 1u);
  // The old cell is the first free one again.
  EXPECT_EQ(qz_guest_ptr<FmCell>(qz_guest_read32(kFmCellHead))->next, old_cell);
  ASSERT_EQ(gDrawn.size(), 1u);
  const Drawn& d = gDrawn[0];
  EXPECT_EQ(d.type, 4);
  EXPECT_EQ(d.count, 4);
  EXPECT_EQ(d.raster, entry(record(n.record)->entry)->raster);
  // The whole 32-texel cell at GL's texel centres: from (0 + 31/64) / 32 to (32 + 31/64) / 32.
  constexpr float kFirst = 31.0f / 2048, kLast = 1 + 31.0f / 2048;
  // Positions come in as 1/16 pixel across and 1/8 pixel down: 160 / 16 = 10 and 80 / 8 = 10. The
  // 32-pixel size gives the far edges at 42. The strip's vertices run top left, top right, bottom
  // left, bottom right.
  const float xs[4] = {10, 42, 10, 42}, ys[4] = {10, 10, 42, 42};
  const float us[4] = {kFirst, kLast, kFirst, kLast}, vs[4] = {kFirst, kFirst, kLast, kLast};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.v[i].x, xs[i]);
    EXPECT_EQ(d.v[i].y, ys[i]);
    EXPECT_EQ(d.v[i].u, us[i]);
    EXPECT_EQ(d.v[i].v, vs[i]);
    // The expected depth is the planted near z of 10 less the 2.0 passed to the draw; the
    // reciprocal is 1 / 0.5, from the planted near clip.
    EXPECT_EQ(d.v[i].z, 8.0f);
    EXPECT_EQ(d.v[i].recipZ, 2.0f);
    // The colour word holds red in its top byte and alpha in its lowest: 0x10203040 gives 16, 32,
    // 48 and 64.
    EXPECT_EQ(d.v[i].r, 16.0f);
    EXPECT_EQ(d.v[i].g, 32.0f);
    EXPECT_EQ(d.v[i].b, 48.0f);
    EXPECT_EQ(d.v[i].a, 64.0f);
  }
}

TEST_F(Cache, AZeroAlphaGlyphMarksItsEntryUsedAndDrawsNothing) {
  // The spies are needed here too: without them an empty `gDrawn` would not show that nothing was
  // drawn.
  install_drawing();
  FrGlyphNode n = node(0);
  n.record = frFontGetGlyphRaster(&n, 3);
  const GuestAddress e = record(n.record)->entry;
  // Cleared by hand so that the used bit seen below must come from the draw.
  entry(e)->flags = 0;
  EXPECT_EQ(frFontRasterDrawGlyph(0, 0, 0.0f, &n, 0, 32, 32, 0xFFFFFF00), 0);
  EXPECT_EQ(entry(e)->flags & 1, 1);
  EXPECT_TRUE(gDrawn.empty());
}

// `keep` is the entry's grace period. A sweep lowers it on a released entry, a find sets it back
// to 1, and a sweep that meets 0 evicts. `frFontRasterFindEntry` therefore changes state, even
// inside an expectation: adding or removing a find here shifts the sweep at which the entry goes.
TEST_F(Cache, AReleasedEntryIsRevivedBeforeItsSecondSweepAndEvictedAfterIt) {
  FrGlyphNode n = node(0);
  const GuestAddress r = frFontGetGlyphRaster(&n, 20);
  const GuestAddress e = record(r)->entry;
  // A held entry survives any number of sweeps.
  for (int i = 0; i < 5; ++i) frFontRasterEvictExpired();
  EXPECT_EQ(frFontRasterFindEntry(20, 0), e);
  frFontReleaseGlyphRecord(r);
  frFontRasterEvictExpired();  // keep 1 -> 0
  EXPECT_EQ(entry(e)->keep, 0);
  EXPECT_EQ(frFontRasterFindEntry(20, 0), e);  // revived
  EXPECT_EQ(entry(e)->keep, 1);
  frFontRasterEvictExpired();
  EXPECT_EQ(frFontRasterFindEntry(20, 0), e);
  frFontRasterEvictExpired();
  frFontRasterEvictExpired();  // second sweep after the last find
  EXPECT_EQ(frFontRasterFindEntry(20, 0), 0u);
  EXPECT_EQ(header()->freeTail, e);
  // Found again later, the glyph is decoded afresh into another entry with a new record.
  const GuestAddress again = frFontGetGlyphRaster(&n, 20);
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(std::equal(spec_.glyphs[20].begin(), spec_.glyphs[20].end(), entry(record(again)->entry)->bytes));
}

TEST_F(Cache, SweepsEvictFromTheHeadMiddleAndTailOfTheUsedList) {
  std::vector<GuestAddress> rs;
  for (int32_t i = 0; i < 5; ++i) {
    FrGlyphNode n = node(0);
    rs.push_back(frFontGetGlyphRaster(&n, i));
  }
  // Entries 0, 2 and 4 are the head, a middle link and the tail, so each unlinking case is met.
  // Two sweeps are needed because `keep` starts at 1, leaving entries 1 and 3.
  for (int i : {0, 2, 4}) frFontReleaseGlyphRecord(rs[size_t(i)]);
  frFontRasterEvictExpired();
  frFontRasterEvictExpired();
  EXPECT_EQ(used_entries(), 2);
  EXPECT_EQ(header()->usedHead, record(rs[1])->entry);
  EXPECT_EQ(header()->usedTail, record(rs[3])->entry);
  EXPECT_EQ(entry(header()->usedTail)->next, 0u);
}

TEST_F(Cache, UploadingNoPixelsLeavesTheRasterAsItWas) {
  FrGlyphNode n = node(0);
  const GuestAddress e = record(frFontGetGlyphRaster(&n, 5))->entry;
  testing::internal::CaptureStdout();
  // The call asks for palette 1 with no pixels. It must stop before touching the entry, so the
  // palette stays 0 as well as the pixels.
  frFontRasterUploadGlyph(e, nullptr, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "font data none!!!!!!!!!!!!!!!!!!!!!!\n");
  EXPECT_EQ(entry(e)->palette, 0);
  EXPECT_EQ(raster_pixels(e), std::vector<uint8_t>(spec_.glyphs[5].begin(), spec_.glyphs[5].end()));
}

TEST_F(Cache, CellsAreTakenLastInFirstOutAndTheCacheIsBuiltOnce) {
  EXPECT_EQ(fmGslContCacheInit(0, 16, 16, 32, 32, 16), 0);
  EXPECT_EQ(qz_guest_read32(kFmCellTotal), 256u);
  EXPECT_EQ(qz_guest_read32(kFmCellBytes), 512u);
  const GuestAddress a = fmGslContCacheAllocCell(), b = fmGslContCacheAllocCell();
  const FmCell* cb = qz_guest_ptr<FmCell>(b);
  // Numbers start at 1 because cell 0 is the list head.
  EXPECT_EQ(qz_guest_ptr<FmCell>(a)->number, 1);
  EXPECT_EQ(cb->number, 2);
  // Cell edges are in 1/16 texel: cell 2 spans 64 to 96 texels, or 1024 to 1536. Cell 17 below
  // wraps to column 1 of row 1 in the 16-wide grid.
  EXPECT_EQ(cb->x0, 2 * 32 * 16);
  EXPECT_EQ(cb->x1, 3 * 32 * 16);
  EXPECT_EQ(cb->y0, 0);
  const FmCell* c17 = qz_guest_ptr<FmCell>(qz_guest_read32(kFmCellArray) + 17 * 32);
  EXPECT_EQ(c17->x0, 32 * 16);
  EXPECT_EQ(c17->y0, 32 * 16);
  EXPECT_EQ(c17->side, qz_guest_read32(kFmSideBlock) + 17 * 16);
  EXPECT_EQ(qz_guest_read32(kFmCellFree), 254u);
  // Freeing returns the new number of free cells, 254 + 1.
  EXPECT_EQ(fmGslContCacheFreeCell(a), 255);
  EXPECT_EQ(fmGslContCacheAllocCell(), a);
  EXPECT_EQ(fmGslContCacheDestroy(), 1);
  EXPECT_EQ(fmGslContCacheDestroy(), 0);
  EXPECT_EQ(fmGslContCacheAllocCell(), 0u);
}

TEST_F(Cache, NodeRingsHandOutSlotsLastInFirstOutAndRefuseUntakenSlots) {
  const GuestAddress ring = fmGslContAllocNodes(44, 3);
  ASSERT_NE(ring, 0u);
  const GuestAddress a = fmGslContPopNode(ring), b = fmGslContPopNode(ring), c = fmGslContPopNode(ring);
  // Slots lie 52 bytes apart: the 44 asked for and 8 of the ring's own.
  EXPECT_EQ(b, a + 52);
  EXPECT_EQ(c, b + 52);
  EXPECT_EQ(fmGslContPopNode(ring), 0u);
  EXPECT_EQ(fmGslContPushNode(b, ring), 1);
  // Refusing a second push matters: a slot listed twice would be handed out to two owners.
  EXPECT_EQ(fmGslContPushNode(b, ring), 0);  // not taken any more
  EXPECT_EQ(fmGslContPushNode(a, ring), 1);
  EXPECT_EQ(fmGslContPopNode(ring), a);
  EXPECT_EQ(fmGslContPopNode(ring), b);
  EXPECT_EQ(fmGslContFreeNode(ring), 1);
}

TEST_F(Cache, IndexPoolItemsComeBackInTheOrderTheyWereFreed) {
  // 130 items go past 127, so the signed 8-bit index wraps: item 128 reads -128.
  constexpr int kItems = 130, kStride = 20;
  const GuestAddress pool = qz_h2g(sgtest::arena_alloc(16, 0));
  const GuestAddress items = qz_h2g(sgtest::arena_alloc(kItems * kStride, 0));
  fmGslContPoolInit(pool, items, kItems, kStride);
  std::vector<GuestAddress> got;
  for (int i = 0; i < kItems; ++i) got.push_back(fmGslContPoolAlloc(pool));
  EXPECT_EQ(fmGslContPoolAlloc(pool), 0u);
  EXPECT_EQ(qz_guest_ptr<FmPoolItem>(got[5])->index, 5);
  EXPECT_EQ(qz_guest_ptr<FmPoolItem>(got[128])->index, -128);  // a signed 8-bit counter
  const GuestAddress a = got[40], b = got[7];
  // Unlinked in the order 40, 7 and handed out again in that order, unlike cells and ring nodes,
  // which come back last in, first out. Both lie inside the used list, so its ends stay put; a
  // reused item joins at the tail.
  fmGslContPoolUnlink(a, pool);
  fmGslContPoolUnlink(b, pool);
  const auto* p = qz_guest_ptr<FmPool>(pool);
  EXPECT_EQ(p->usedHead, got[0]);
  EXPECT_EQ(p->usedTail, got[kItems - 1]);
  EXPECT_EQ(fmGslContPoolAlloc(pool), a);
  EXPECT_EQ(fmGslContPoolAlloc(pool), b);
  EXPECT_EQ(p->usedTail, b);
  fmGslContPoolUnlink(got[0], pool);
  EXPECT_EQ(p->usedHead, got[1]);
}

TEST_F(Cache, ColourScalingClampsEachChannelAndSetsTheAlpha) {
  const FmColour in[2] = {{255, 128, 10, 7}, {0, 300, 255, 9}};
  FmColour out[2];
  // The factors are 16.16 fixed point: 1.0, 0.5 and 3.0. So 128 x 0.5 = 64 and 10 x 3 = 30, while
  // 255 x 3 = 765 is clamped to 255. The alpha is replaced by 99, not scaled.
  fmGslContScaleColors(out, 0x10000, 0x8000, 0x30000, 99, in, 2);
  EXPECT_EQ(out[0].r, 255);
  EXPECT_EQ(out[0].g, 64);
  EXPECT_EQ(out[0].b, 30);
  EXPECT_EQ(out[0].a, 99);
  EXPECT_EQ(out[1].g, 150);
  EXPECT_EQ(out[1].b, 255);  // clamped at 0xFF0000 >> 16
}

// The bar's tables are console data: the test plants its own (points in the order 0, 1, 2, 3; the
// left band fades in from x0, the right band out towards x1).
TEST_F(Cache, TheThreeBandBarDrawsThreeGouraudFansOverItsBands) {
  install_drawing();
  // In the three band tables 0 picks alpha 0 and 1 picks the colour's own alpha, 200 here.
  const uint8_t order[4] = {0, 1, 2, 3}, left[4] = {0, 1, 1, 0}, mid[4] = {1, 1, 1, 1}, right[4] = {1, 0, 0, 1};
  std::memcpy(qz_g2h(kFmBarPointOrder), order, 4);
  std::memcpy(qz_g2h(kFmBarChoice[0]), left, 4);
  std::memcpy(qz_g2h(kFmBarChoice[1]), mid, 4);
  std::memcpy(qz_g2h(kFmBarChoice[2]), right, 4);
  const int32_t rect[4] = {160, 80, 1600, 240}, colour[4] = {10, 20, 30, 200};
  // Both states are cleared first, so the values read back later must come from the bar.
  SgpGsRenderStateSet(2, 0);
  SgpGsRenderStateSet(3, 0);
  FUN_003b4d10(rect, colour, 0, 320);
  ASSERT_EQ(gDrawn.size(), 3u);
  // The rectangle runs from 160 / 16 = 10 to 1600 / 16 = 100, and the band width of 320 is 20
  // pixels. The side bands are thus 10 to 30 and 80 to 100, with the middle one filling the gap.
  const float xs[3][2] = {{10, 30}, {30, 80}, {80, 100}};
  const float alphas[3][4] = {{0, 200, 200, 0}, {200, 200, 200, 200}, {200, 0, 0, 200}};
  for (int b = 0; b < 3; ++b) {
    const Drawn& d = gDrawn[size_t(b)];
    EXPECT_EQ(d.type, 5);
    EXPECT_EQ(d.count, 4);
    // A fan goes round the rectangle, top left, top right, bottom right, bottom left, unlike the
    // zigzag of the glyph strip.
    const float vx[4] = {xs[b][0], xs[b][1], xs[b][1], xs[b][0]}, vy[4] = {10, 10, 30, 30};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d.v[i].x, vx[i]) << "band " << b;
      EXPECT_EQ(d.v[i].y, vy[i]) << "band " << b;
      EXPECT_EQ(d.v[i].z, 10.0f);
      EXPECT_EQ(d.v[i].recipZ, 2.0f);
      EXPECT_EQ(d.v[i].r, 10.0f);
      EXPECT_EQ(d.v[i].a, alphas[b][i]) << "band " << b << " vertex " << i;
    }
  }
  // Untextured, gouraud, vertex alpha and the blend, then the console's two raw states.
  using States = std::vector<std::pair<uint32_t, uint32_t>>;
  const States quad = {{1, 0}, {7, 2}, {12, 1}, {10, 3}, {11, 6}};
  ASSERT_GE(gStates.size(), 5u);
  EXPECT_EQ(States(gStates.begin(), gStates.begin() + 5), quad);
  // (The getter gives the fields the renderer keeps, so the words are compared as it reads them.)
  uint32_t gs2 = 0, gs3 = 0, want2 = 0, want3 = 0;
  SgpGsRenderStateGet(2, &gs2);
  SgpGsRenderStateGet(3, &gs3);
  // These calls overwrite what the bar left, so they must follow the two reads above.
  SgpGsRenderStateSet(2, 0x44);
  SgpGsRenderStateSet(3, 0x717FB);
  SgpGsRenderStateGet(2, &want2);
  SgpGsRenderStateGet(3, &want3);
  // If the expected word read back as 0, it would equal the cleared state and the comparison would
  // prove nothing.
  EXPECT_NE(want3, 0u);
  EXPECT_EQ(gs2, want2);
  EXPECT_EQ(gs3, want3);
  // The vertices are the block at its guest address.
  EXPECT_EQ(qz_guest_ptr<SgIm2DVertex>(kFmQuadVertices)[1].x, 100.0f);
}

// Takes the place of the engine's raster creation; 0 reports failure.
int32_t failing_create(void*, void*, int32_t) { return 0; }

TEST_F(Cache, ARasterThatCannotBeCreatedEndsTheRunAfterThreeRetries) {
  frFontRasterDestroyCache();
  TempDir dir;
  const std::string path = dir / "stdout.txt";
  // The failure ends the process, so it runs in a child whose exit code and output are checked
  // here.
  const int status = run_in_child([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child's standard output goes to a file, which the parent can still read after the child
    // has ended.
    dup2(fd, 1);
    // Entry 4 of a table of 4-byte guest function words. It must be replaced before the cache is
    // created, as creation makes the rasters.
    qz_guest_write32(kSgStandardFunctions + 4 * 4, sgtest::fn(&failing_create, "ippi"));
    frFontRasterCreateCache(2);
  });
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(status, kFrFatalExitCode);
  // The line appears once, not once per attempt.
  EXPECT_EQ(ss.str(), "raster create false\n");
}

// The decoded glyphs of a builder font with the palette applied, as one sheet for a person to
// look at (font-glyph-sheet.png in the test's folder).
TEST_F(Cache, TheDecodedGlyphsMakeASheet) {
  constexpr int kCols = 8, kRows = 4, W = 32 * kCols, H = 32 * kRows;
  std::vector<uint8_t> sheet(size_t(W) * H * 4);
  for (int g = 0; g < kCols * kRows; ++g) {
    FrGlyphNode n = node(1);
    const GuestAddress r = frFontGetGlyphRaster(&n, g);
    ASSERT_NE(r, 0u);
    const std::vector<uint8_t> px = raster_pixels(record(r)->entry), pal = raster_palette(record(r)->entry);
    ASSERT_EQ(px, std::vector<uint8_t>(spec_.glyphs[size_t(g)].begin(), spec_.glyphs[size_t(g)].end()));
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Two texels share a byte, the left one in the low half, with 16 bytes to a row. For x =
        // 5, y = 2 that is the high half of byte 34.
        const int i = (px[size_t(y * 16 + x / 2)] >> ((x & 1) * 4)) & 15;
        // Glyph 10 falls in column 2 of row 1, so its top left pixel is at (64, 32) on the sheet.
        uint8_t* o = &sheet[(size_t((g / kCols) * 32 + y) * W + size_t((g % kCols) * 32 + x)) * 4];
        std::memcpy(o, &pal[size_t(i) * 4], 4);
        // Opaque whatever alpha the palette holds, so that each texel can be seen.
        o[3] = 255;
      }
  }
  EXPECT_TRUE(put_test_png("font-glyph-sheet.png", sheet.data(), W, H));
}

}  // namespace
