// Authored rasters: the power-of-two block and texture, the refusals, the shadow, and failures
// injected at the block and at the upload leaving no block behind that the raster still names.
#include "platform/gl/authored_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gl_spy.h"
#include "platform/qzcontent_source.h"
#include "gl_raster_engine.h"
#include "raster_gl_fixture.h"
#include "sg/sg.h"
#include "sg_object_modules.h"

namespace {

QzContentSource override_source() {
  QzContentSource s{};
  s.origin = 3;
  s.layer = 1;
  snprintf(s.name, sizeof s.name, "mods");
  snprintf(s.path, sizeof s.path, "tex/panel.png");
  return s;
}

std::vector<uint8_t> picture(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(1 + i * 3 % 251);
  return px;
}

// Blocks the guest heap reports freed or moved.
std::vector<void*>& released() {
  static std::vector<void*> v;
  return v;
}
void note_release(void* payload, size_t) { released().push_back(payload); }

class AuthoredRaster : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_raster_engine());
    live_ = qzgl_raster_live_count();
    released().clear();
    ASSERT_EQ(qzpc_heap_observer(note_release), 0);
  }
  void TearDown() override {
    qzpc_heap_observer(nullptr);
    for (void* r : authored_) qzsg_SgRasterDestroy(r);
    for (SgRaster* r : made_) func_004dd2e0(nullptr, r, 0);
    made_.clear();
    EXPECT_EQ(qzgl_raster_live_count(), live_);
    sgtest::close_object_modules(true, false);
    kept_.reset();
    RasterGl::TearDown();
  }
  void* create(const std::vector<uint8_t>& px, int w, int h, const QzContentSource& s) {
    void* r = qzgl_raster_create_authored(px.data(), w, h, &s);
    if (r) authored_.push_back(r);
    return r;
  }
  // Takes every block the port heap still has (largest first), to be given back by release.
  void exhaust_heap() {
    for (size_t size = 1 << 22; size >= 16; size /= 2)
      while (void* p = qzpc_heap_malloc(size)) hogs_.push_back(p);
  }
  void release_heap() {
    for (void* p : hogs_) qzpc_heap_free(p);
    hogs_.clear();
  }
  static bool twice(const std::vector<void*>& v) {
    std::vector<void*> s = v;
    std::sort(s.begin(), s.end());
    return std::adjacent_find(s.begin(), s.end()) != s.end();
  }

  uint32_t live_ = 0;
  std::unique_ptr<KeptEngineWords> kept_;
  std::vector<void*> authored_, hogs_;
};

TEST_F(AuthoredRaster, A100By50PictureGivesA128By64TextureWithItsPictureInTheCorner) {
  const auto px = picture(100, 50);
  auto* r = static_cast<SgRaster*>(create(px, 100, 50, override_source()));
  ASSERT_NE(r, nullptr);
  int32_t pitch = -1, rows = -1;
  auto* block = static_cast<uint8_t*>(qzgl_raster_authored_shadow(r, &pitch, &rows));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(pitch, 512);
  EXPECT_EQ(rows, 64);
  EXPECT_EQ(r->width, 100);
  EXPECT_EQ(r->height, 50);
  EXPECT_EQ(r->stride, 512);
  EXPECT_EQ(r->savedStride, 512);
  EXPECT_EQ(r->savedWidth, 100);
  EXPECT_EQ(r->savedHeight, 50);
  EXPECT_EQ(r->flags & kSgRasterNoStorage, 0);
  const QzglRasterRecord* rec = qzgl_raster_find(r);
  EXPECT_EQ(rec->content_origin, 3);
  EXPECT_EQ(static_cast<const QzContentRecord*>(rec->content)->source.format, 5u);
  const auto shown = read_texture(rec->texture, 128, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool inside = x < 100 && y < 50;
      const uint8_t* want = inside ? &px[(size_t(y) * 100 + x) * 4] : nullptr;
      const uint8_t zero[4] = {0, 0, 0, 0};
      ASSERT_EQ(texel(shown, 128, x, y), std::vector<uint8_t>(want ? want : zero, (want ? want : zero) + 4))
          << x << "," << y;
      ASSERT_EQ(0, memcmp(block + size_t(y) * 512 + x * 4, want ? want : zero, 4)) << "block " << x << "," << y;
    }
}

TEST_F(AuthoredRaster, RefusedRastersAndSources) {
  const auto px = picture(8, 8);
  QzContentSource disc = override_source();
  disc.origin = 1;
  EXPECT_EQ(create(px, 8, 8, disc), nullptr) << "a source of origin 1";
  EXPECT_EQ(qzgl_raster_live_count(), live_) << "the created raster went again";
  void* r = create(px, 8, 8, override_source());
  ASSERT_NE(r, nullptr);
  const QzContentSource s = override_source();
  EXPECT_EQ(qzgl_raster_set_authored_rgba(r, px.data(), 8, 8, &s), -1) << "a second authoring";
  // Update mode: a raster without storage of its own takes a new block.
  SgRaster* bare = make(8, 4, 0x584);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(qzgl_raster_set_authored_rgba(bare, px.data(), 8, 5, &s), -1) << "another height";
  EXPECT_EQ(qzgl_raster_set_authored_rgba(bare, nullptr, 8, 4, &s), -1);
  EXPECT_EQ(qzgl_raster_set_authored_rgba(bare, px.data(), 8, 4, &s), 0);
  int32_t pitch = 0, rows = 0;
  EXPECT_NE(qzgl_raster_authored_shadow(bare, &pitch, &rows), nullptr);
  EXPECT_EQ(pitch, 32);
  EXPECT_EQ(rows, 4);
  // A raster that already has a texture.
  SgRaster* textured = make(8, 4, 0x584);
  ASSERT_NE(qzgl_raster_image_texture(textured), 0u);
  qzgl_raster_find(textured)->content_origin = 0;
  EXPECT_EQ(qzgl_raster_set_authored_rgba(textured, px.data(), 8, 4, &s), -1);
  // A raster with storage of its own is not for update mode; a palettised one for neither.
  SgRaster* stored = make(8, 4, 0x504);
  EXPECT_EQ(qzgl_raster_set_authored_rgba(stored, px.data(), 8, 4, &s), -1);
  SgRaster* palettised = make(8, 4, 0x2584, 8);
  EXPECT_EQ(qzgl_raster_set_authored_rgba(palettised, px.data(), 8, 4, &s), -1);
}

TEST_F(AuthoredRaster, TheShadowOfANeverAuthoredRasterIsNull) {
  SgRaster* r = make(8, 8, 0x504);
  int32_t pitch = 7, rows = 7;
  EXPECT_EQ(qzgl_raster_authored_shadow(r, &pitch, &rows), nullptr);
  EXPECT_EQ(pitch, 0);
  EXPECT_EQ(rows, 0);
  pitch = rows = 7;
  EXPECT_EQ(qzgl_raster_authored_shadow(nullptr, &pitch, &rows), nullptr);
  EXPECT_EQ(pitch, 0);
  EXPECT_EQ(rows, 0);
}

TEST_F(AuthoredRaster, TheCreatedRastersResizedBlockIsTheOneItKeeps) {
  const auto px = picture(100, 50);
  // The raster's block will sit where `hole` was, with `wall` right behind it, so that the resize
  // to 512 x 64 bytes must move it.
  void* hole = qzpc_heap_malloc(100 * 50 * 4);
  void* wall = qzpc_heap_malloc(64);
  qzpc_heap_free(hole);
  released().clear();
  auto* r = static_cast<SgRaster*>(create(px, 100, 50, override_source()));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(released(), std::vector<void*>{hole}) << "the resize starts from the block made at create";
  ASSERT_NE(qzgl_raster_authored_shadow(r, nullptr, nullptr), hole) << "the block moved";
  EXPECT_EQ(qzgl_raster_find(r)->pixels, qzgl_raster_authored_shadow(r, nullptr, nullptr));
  qzpc_heap_free(wall);
}

TEST_F(AuthoredRaster, AFailedUploadLeavesNoTextureNoSourceAndNoBlockFreedTwice) {
  const auto px = picture(100, 50);
  void* hole = qzpc_heap_malloc(100 * 50 * 4);
  void* wall = qzpc_heap_malloc(64);
  qzpc_heap_free(hole);
  released().clear();
  gl_spy::install();
  gl_spy::integers[GL_MAX_TEXTURE_SIZE] = 4096;
  gl_spy::error = GL_OUT_OF_MEMORY;
  testing::internal::CaptureStderr();
  void* r = create(px, 100, 50, override_source());
  const std::string printed = testing::internal::GetCapturedStderr();
  const auto names = gl_spy::names(gl_spy::take());
  restore_gl();
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(printed, "qzgl: authored raster mods/tex/panel.png upload failed (GL 0x505)\n");
  EXPECT_NE(std::find(names.begin(), names.end(), "DeleteTextures"), names.end());
  EXPECT_EQ(qzgl_raster_live_count(), live_);
  // The heap reports the block the resize starts from and then the one the raster's destroy
  // frees: the resized block, not the first one a second time.
  ASSERT_EQ(released().size(), 2u);
  EXPECT_EQ(released()[0], hole);
  EXPECT_FALSE(twice(released()));
  qzpc_heap_free(wall);

  // Update mode: the new block goes again and the raster is as it was.
  SgRaster* bare = make(8, 4, 0x584);
  const QzContentSource s = override_source();
  gl_spy::install();
  gl_spy::integers[GL_MAX_TEXTURE_SIZE] = 4096;
  gl_spy::error = GL_OUT_OF_MEMORY;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_raster_set_authored_rgba(bare, px.data(), 8, 4, &s), -1);
  testing::internal::GetCapturedStderr();
  restore_gl();
  const QzglRasterRecord* rec = qzgl_raster_find(bare);
  EXPECT_EQ(rec->texture, 0u);
  EXPECT_EQ(rec->content, nullptr);
  EXPECT_EQ(rec->content_origin, 0);
  EXPECT_EQ(rec->pixels, nullptr);
  EXPECT_NE(bare->flags & kSgRasterNoStorage, 0);
  EXPECT_EQ(qzgl_raster_set_authored_rgba(bare, px.data(), 8, 4, &s), 0) << "and can be authored after";
}

TEST_F(AuthoredRaster, AnExhaustedHeapFailsBothModesCleanly) {
  const auto px = picture(100, 50);
  const QzContentSource s = override_source();
  SgRaster* bare = make(100, 50, 0x584);
  exhaust_heap();
  EXPECT_EQ(qzgl_raster_set_authored_rgba(bare, px.data(), 100, 50, &s), -1);
  const QzglRasterRecord* rec = qzgl_raster_find(bare);
  EXPECT_EQ(rec->pixels, nullptr);
  EXPECT_EQ(rec->content, nullptr);
  EXPECT_EQ(rec->texture, 0u);
  release_heap();
  // Create mode: the raster's own block is made while a little room is left, the resize fails.
  void* spare = qzpc_heap_malloc(100 * 50 * 4 + 64);
  exhaust_heap();
  qzpc_heap_free(spare);
  released().clear();
  EXPECT_EQ(create(px, 100, 50, s), nullptr);
  release_heap();
  EXPECT_EQ(qzgl_raster_live_count(), live_ + 1) << "only the bare raster";
  EXPECT_EQ(qzgl_raster_set_authored_rgba(bare, px.data(), 100, 50, &s), 0) << "with room again";
}

}  // namespace
