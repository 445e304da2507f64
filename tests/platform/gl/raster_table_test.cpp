// The raster table and the raster standard functions: create and its strides, blocks and
// palettes, the format and table-full refusals, lock and unlock, sub-raster windows, hostile
// raster fields, destroy, the tombstone rebuild and the render-state driver entries.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "raster_gl_fixture.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/gs_render_state.h"

namespace {

using Px = std::vector<uint8_t>;

class RasterTable : public RasterGl {};

TEST_F(RasterTable, CreateSetsFormatStrideBlockAndPalette) {
  SgRaster* plain = make(1, 1, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->format, 5);
  EXPECT_EQ(plain->stride, 4);
  EXPECT_EQ(plain->type, 0);
  EXPECT_EQ(qzgl_raster_find(plain)->block_bytes, 4u);
  EXPECT_EQ(qzonly_func_003f7a60(plain), 1);
  EXPECT_EQ(qzonly_func_003f7a60(nullptr), 0);

  struct Case {
    int32_t w, flags, stride;
    bool palette;
  };
  const Case cases[] = {{3, 0x4004, 2, true},  {3, 0x2004, 3, true}, {5, 0x0104, 10, false},
                        {5, 0x0204, 10, false}, {5, 0x0304, 10, false}, {5, 0x0404, 5, false},
                        {5, 0x0604, 15, false}, {7, 0x4000, 4, true}};
  for (const Case& c : cases) {
    SgRaster* r = make(c.w, 2, c.flags);
    ASSERT_NE(r, nullptr) << std::hex << c.flags;
    EXPECT_EQ(r->stride, c.stride) << std::hex << c.flags;
    EXPECT_EQ(r->palette != 0, c.palette) << std::hex << c.flags;
    EXPECT_EQ(qzgl_raster_find(r)->block_bytes, uint64_t(c.stride) * 2);
    EXPECT_EQ(r->type, c.flags & 7);
    EXPECT_EQ(r->format, uint8_t(c.flags >> 8));
  }
  // The palettes are zeroed: 16 entries for 4 bits (index 15 reads the last one), 256 for 8.
  SgRaster* p4 = make(2, 1, 0x4004);
  ASSERT_EQ(fill(p4, {0xF0}), 1);
  EXPECT_EQ(texel(read_texture(qzgl_raster_texture(p4), 2, 1), 2, 1, 0), (Px{0, 0, 0, 0}));
  palette(p4)[15 * 4] = 200;
  palette(p4)[15 * 4 + 3] = 128;
  ASSERT_EQ(func_004defd0(nullptr, p4, 0), 1);
  EXPECT_EQ(texel(read_texture(qzgl_raster_texture(p4), 2, 1), 2, 1, 0), (Px{200, 0, 0, 255}));
}

TEST_F(RasterTable, UnsupportedFormatsAndHugeSizesAreRefusedWithTheirLines) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(make(4, 4, 0x1000), nullptr);
  EXPECT_EQ(make(4, 4, 0x0704), nullptr);
  EXPECT_EQ(make(100000, 100000, 0), nullptr);
  EXPECT_EQ(make(0x40000000, 1, 0), nullptr);
  EXPECT_EQ(make(0, 4, 0), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: RASTERCREATE: unsupported format 0x1000\n"), std::string::npos) << err;
  EXPECT_NE(err.find("qzgl: RASTERCREATE: unsupported format 0x0700\n"), std::string::npos) << err;
  EXPECT_NE(err.find("qzgl: RASTERCREATE: 100000x100000 raster of format 0x0500 is too large\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("qzgl: RASTERCREATE: 1073741824x1 raster of format 0x0500 is too large\n"), std::string::npos)
      << err;
}

TEST_F(RasterTable, CameraAndDepthRastersHaveRecordsWithoutBlocks) {
  for (int32_t type : {1, 2}) {
    SgRaster* r = make(64, 32, type);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(qzgl_raster_find(r), nullptr);
    EXPECT_EQ(qzgl_raster_find(r)->pixels, nullptr);
    GuestAddress px = 0;
    EXPECT_EQ(func_004de0a0(&px, r, 0), 0);
    EXPECT_EQ(func_004dece0(nullptr, r, 0), 1);
    EXPECT_EQ(func_004defd0(nullptr, r, 0), 1);
  }
  SgRaster* kept = make(4, 4, 0x80);  // do-not-allocate
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(qzgl_raster_find(kept)->pixels, nullptr);
}

TEST_F(RasterTable, LockHandsOutTheBlockAndRefusesMipLevelsAndNulls) {
  SgRaster* r = make(4, 4, 0);
  GuestAddress px = 0;
  ASSERT_EQ(func_004de0a0(&px, r, 3), 1);
  EXPECT_EQ(px, qz_h2g(qzgl_raster_find(r)->pixels));
  EXPECT_EQ(r->pixels, px);
  EXPECT_EQ(func_004dece0(nullptr, r, 0), 1);
  EXPECT_EQ(r->pixels, 0u);
  EXPECT_EQ(func_004de0a0(&px, r, 0x100), 0);
  EXPECT_EQ(func_004de0a0(nullptr, r, 0), 0);
  EXPECT_EQ(func_004de0a0(&px, nullptr, 0), 0);
  SgRaster* none = fresh(4, 4, 0);  // never created: no record
  EXPECT_EQ(func_004de0a0(&px, none, 0), 0);
  EXPECT_EQ(func_004dece0(nullptr, none, 0), 1);
  GuestAddress pal = 0;
  EXPECT_EQ(func_004def10(&pal, r, 0), 0);  // no palette
  SgRaster* p = make(4, 4, 0x2004);
  ASSERT_EQ(func_004def10(&pal, p, 0), 1);
  EXPECT_EQ(pal, p->palette);
  int32_t levels = 0;
  EXPECT_EQ(func_004df0e0(&levels, nullptr, 0), 1);
  EXPECT_EQ(levels, 1);
  EXPECT_EQ(func_004df0e0(nullptr, nullptr, 0), 0);
}

TEST_F(RasterTable, AFullTablePrintsItsLineAndADestroyFreesASlot) {
  const uint32_t live = qzgl_raster_live_count();
  std::vector<SgRaster*> many;
  for (uint32_t i = live; i < kQzglRasterSlots; ++i) {
    SgRaster* r = make(8, 8, 2);  // camera rasters: no blocks
    ASSERT_NE(r, nullptr) << i;
    many.push_back(r);
  }
  EXPECT_EQ(qzgl_raster_live_count(), kQzglRasterSlots);
  testing::internal::CaptureStderr();
  SgRaster* extra = fresh(8, 8, 0);
  EXPECT_EQ(func_004db350(nullptr, extra, 0x2004), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: raster table full (4096 slots)\n"), std::string::npos) << err;
  EXPECT_EQ(extra->palette, 0u);  // the palette it had made was freed again
  EXPECT_EQ(qzgl_raster_find(extra), nullptr);
  ASSERT_EQ(func_004dd2e0(nullptr, many[100], 0), 1);
  forget(many[100]);
  ASSERT_EQ(func_004db350(nullptr, extra, 0), 1);
  made_.push_back(extra);
  EXPECT_NE(qzgl_raster_find(extra), nullptr);
  EXPECT_EQ(qzgl_raster_live_count(), kQzglRasterSlots);
  // Destroying them all leaves no more than a quarter of the table as tombstones, and every
  // remaining raster is still found.
  for (size_t i = 0; i < many.size(); i += 2)
    if (i != 100) {
      ASSERT_EQ(func_004dd2e0(nullptr, many[i], 0), 1);
      forget(many[i]);
    }
  EXPECT_LE(qzgl_raster_deleted_count(), kQzglRasterSlots / 4);
  for (size_t i = 1; i < many.size(); i += 2) ASSERT_NE(qzgl_raster_find(many[i]), nullptr) << i;
  EXPECT_NE(qzgl_raster_find(extra), nullptr);
}

TEST_F(RasterTable, CameraTextureWindowsSlideBackInsideTheirCamera) {
  SgRaster* camera = make(640, 448, 2);
  struct Case {
    int32_t w, h;
    int16_t x, y;
    bool ok;
    int16_t want_x, want_y;
  };
  const Case cases[] = {{100, 10, 580, 0, true, 540, 0}, {700, 10, 50, 0, false, 0, 0},
                        {10, 100, 0, 400, true, 0, 348}, {10, 10, -4, 0, false, 0, 0},
                        {100, 10, 560, 0, true, 540, 0}, {640, 448, 0, 0, true, 0, 0}};
  for (const Case& c : cases) {
    SgRaster* s = make(c.w, c.h, 0x85);  // camera texture, do-not-allocate
    ASSERT_NE(s, nullptr);
    s->offsetX = c.x;
    s->offsetY = c.y;
    EXPECT_EQ(func_004dcea0(s, camera, 0), c.ok ? 1 : 0) << c.x << "," << c.y;
    if (!c.ok) continue;
    EXPECT_EQ(s->offsetX, c.want_x);
    EXPECT_EQ(s->offsetY, c.want_y);
    EXPECT_EQ(s->parent, qz_h2g(camera));
    EXPECT_EQ(s->stride, camera->stride);
    // A camera has no block: the window gets a zeroed block of its own height.
    QzglRasterRecord* rec = qzgl_raster_find(s);
    EXPECT_EQ(rec->borrowed, 0);
    EXPECT_EQ(rec->block_bytes, uint64_t(camera->stride) * uint64_t(c.h));
    EXPECT_EQ(s->pixels, qz_h2g(rec->pixels));
    EXPECT_EQ(rec->content_origin, 4);
  }
  SgRaster* wrong = make(4, 4, 4);  // not a camera texture
  EXPECT_EQ(func_004dcea0(wrong, camera, 0), 0);
}

TEST_F(RasterTable, AWindowOfAParentWithABlockBorrowsItAndDestroyLeavesIt) {
  SgRaster* parent = make(64, 16, 0x0200);  // 565 with a block, then made a camera
  parent->type = 2;
  SgRaster* s = make(8, 4, 0x85);
  s->offsetX = 10;
  s->offsetY = 3;
  ASSERT_EQ(func_004dcea0(s, parent, 0), 1);
  QzglRasterRecord* prec = qzgl_raster_find(parent);
  QzglRasterRecord* srec = qzgl_raster_find(s);
  EXPECT_EQ(srec->borrowed, 1);
  EXPECT_EQ(srec->pixels, prec->pixels + 3 * 128 + 20);
  EXPECT_EQ(s->format, parent->format);
  uint8_t* parent_block = prec->pixels;
  parent_block[3 * 128 + 20] = 0x5A;
  ASSERT_EQ(func_004dd2e0(nullptr, s, 0), 1);
  forget(s);
  EXPECT_EQ(qzgl_raster_find(parent)->pixels, parent_block);
  EXPECT_EQ(parent_block[3 * 128 + 20], 0x5A);
}

// A parent destroyed before the window that borrows its block: the block stays (the window
// still reads, writes and uploads it) and is freed with the last window, in either order.
TEST_F(RasterTable, AParentsBlockLivesUntilItsLastBorrowingWindowIsDestroyed) {
  static std::vector<GuestAddress> freed;
  ASSERT_EQ(qzpc_heap_observer([](void* p, size_t) { freed.push_back(qz_h2g(p)); }), 0);
  for (bool parent_first : {true, false}) {
    SgRaster* parent = make(64, 16, 0x0200);
    parent->type = 2;
    SgRaster* a = make(8, 4, 0x85);
    SgRaster* b = make(8, 4, 0x85);
    b->offsetX = 16;
    ASSERT_EQ(func_004dcea0(a, parent, 0), 1);
    ASSERT_EQ(func_004dcea0(b, parent, 0), 1);
    const GuestAddress block = qz_h2g(qzgl_raster_find(parent)->pixels);
    freed.clear();
    SgRaster* order[3] = {parent, a, b};
    if (!parent_first) order[0] = a, order[1] = b, order[2] = parent;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(func_004dd2e0(nullptr, order[i], 0), 1);
      forget(order[i]);
      if (i < 2) {
        EXPECT_EQ(std::count(freed.begin(), freed.end(), block), 0) << "after " << i + 1 << " destroys";
        SgRaster* left = order[2];
        if (parent_first) {
          // The window left behind still works on the block.
          EXPECT_EQ(fill(left, Px(16 * 4, uint8_t(0x30 + i))), 1);
          EXPECT_EQ(static_cast<uint8_t*>(qz_g2h(block))[left == a ? 0 : 32], uint8_t(0x30 + i));
        }
      }
    }
    EXPECT_EQ(std::count(freed.begin(), freed.end(), block), 1) << (parent_first ? "parent first" : "windows first");
  }
  qzpc_heap_observer(nullptr);
}

TEST_F(RasterTable, HostileFieldsAreRefusedWithNoWriteOutsideTheBlock) {
  // A grown stride or height: the unlock refuses to walk past the block.
  SgRaster* r = make(4, 4, 0);
  testing::internal::CaptureStderr();
  r->stride = 1000;
  EXPECT_EQ(func_004dece0(nullptr, r, 0), 0);
  r->stride = 16;
  r->height = 5;
  EXPECT_EQ(func_004dece0(nullptr, r, 0), 0);
  r->height = 4;
  r->format = 0x20;  // now claims a palette it never had
  r->palette = 0x3FFFFFF0;
  r->width = 17;
  EXPECT_EQ(func_004dece0(nullptr, r, 0), 0);  // 17 bytes a row fit, but 3 * 16 + 17 do not
  r->width = 16;
  EXPECT_EQ(func_004dece0(nullptr, r, 0), 1);  // in range; the palette outside guest memory reads as zero
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: 4x4 raster (stride 1000, format 0x05) does not fit its 64-byte block; not uploaded\n"),
            std::string::npos)
      << err;
  r->format = 5;
  r->palette = 0;
  // A window of a parent whose stride was grown, or larger than the parent's block.
  SgRaster* parent = make(16, 8, 0x0200);
  parent->type = 2;
  SgRaster* s = make(8, 4, 0x85);
  parent->stride = 4096;
  s->offsetY = 2;
  EXPECT_EQ(func_004dcea0(s, parent, 0), 0);
  parent->stride = 32;
  parent->height = 64;  // the game says 64 rows; the block holds 8
  s->offsetY = 20;
  EXPECT_EQ(func_004dcea0(s, parent, 0), 0);
  s->offsetY = 4;
  EXPECT_EQ(func_004dcea0(s, parent, 0), 1);
  // A window that had a block of its own for another size gets one of its new size.
  SgRaster* camera = make(64, 64, 2);
  SgRaster* w = make(8, 4, 0x85);
  ASSERT_EQ(func_004dcea0(w, camera, 0), 1);
  EXPECT_EQ(qzgl_raster_find(w)->block_bytes, 256u * 4);
  w->height = 16;
  ASSERT_EQ(func_004dcea0(w, camera, 0), 1);
  EXPECT_EQ(qzgl_raster_find(w)->block_bytes, 256u * 16);
  Px full(256 * 16, 0x77);
  EXPECT_EQ(fill(w, full), 1);
}

TEST_F(RasterTable, DestroyFreesOnlyThePaletteItMadeAndClearsTheFields) {
  static std::vector<GuestAddress> freed;
  freed.clear();
  ASSERT_EQ(qzpc_heap_observer([](void* p, size_t) { freed.push_back(qz_h2g(p)); }), 0);
  SgRaster* r = make(4, 4, 0x2004);
  const GuestAddress own = r->palette;
  const GuestAddress own_block = qz_h2g(qzgl_raster_find(r)->pixels);
  // Game code points the palette at a block it owns elsewhere.
  void* foreign = qzpc_heap_calloc(1, 1024);
  r->palette = qz_h2g(foreign);
  freed.clear();
  ASSERT_EQ(func_004dd2e0(nullptr, r, 0), 1);
  forget(r);
  qzpc_heap_observer(nullptr);
  EXPECT_EQ(r->palette, 0u);
  EXPECT_EQ(r->pixels, 0u);
  const std::set<GuestAddress> got(freed.begin(), freed.end());
  EXPECT_TRUE(got.count(own));
  EXPECT_TRUE(got.count(own_block));
  EXPECT_FALSE(got.count(qz_h2g(foreign)));
  EXPECT_EQ(qzgl_raster_find(r), nullptr);
  qzpc_heap_free(foreign);
}

TEST_F(RasterTable, FrameRastersAreNotDestroyed) {
  void* frame = qzgl_frame_raster(2);
  ASSERT_NE(frame, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(func_004dd2e0(nullptr, frame, 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: raster destroy of frame raster 2 refused\n"), std::string::npos) << err;
  EXPECT_NE(qzgl_raster_find(frame), nullptr);
}

TEST(RasterRenderStates, IndicesOutsideTheTwentyNineSlotsAreRefused) {
  uint32_t out = 0;
  // State 3 (texture addressing) is put back afterwards: later tests in this binary draw with it.
  const uint32_t kept = qzgl_render_state(3);
  ASSERT_EQ(func_004d6b90(3, 0x1234), 1);
  ASSERT_EQ(func_004d78b0(3, &out), 1);
  EXPECT_EQ(out, 0x1234u);
  for (int32_t bad : {-1, -29, 29, 1000, int32_t(0x80000000)}) {
    EXPECT_EQ(func_004d6b90(bad, 7), 0) << bad;
    EXPECT_EQ(func_004d78b0(bad, &out), 0) << bad;
  }
  EXPECT_EQ(func_004d78b0(28, nullptr), 0);
  EXPECT_EQ(qzgl_render_state(3), 0x1234u);
  func_004d6b90(3, kept);
}

}  // namespace
