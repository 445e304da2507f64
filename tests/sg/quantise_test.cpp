// The palette quantiser: palettes of worked images (one entry per cell in tree order, box cuts
// with their tie rules, weights), the indices written back (packed and unpacked) and the nodes
// freed again.
#include <array>
#include <vector>

#include "platform/runtime/ee_float.h"
#include "sg/sg_quantise.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;
using Rgba = std::array<uint8_t, 4>;

class Quantiser : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    record_ = static_cast<SgQuantiser*>(qz_g2h(block(sizeof(SgQuantiser))));
    std::memset(record_, 0, sizeof *record_);
  }
  void start(uint32_t depth) {
    qz_guest_write32(kSgQuantDepthWord, depth);
    ASSERT_EQ(qzsg_func_003f24a0(record_), 1);
  }
  void finish() {
    EXPECT_EQ(qzsg_func_003f26c0(record_), 1);
    EXPECT_EQ(record_->root, 0u);
    EXPECT_EQ(arena_live_with_hint(kSgQuantHint), 0);  // every node block and the free list are gone
  }
  // A 32-bit image of one row holding the colours.
  static SgImage* row_image(const std::vector<Rgba>& colours) {
    auto* im = static_cast<SgImage*>(qz_g2h(block(sizeof(SgImage))));
    const int32_t w = static_cast<int32_t>(colours.size());
    *im = SgImage{0, w, 1, 32, 4 * w, block(4 * w), 0};
    std::memcpy(qz_g2h(im->pixels), colours.data(), 4 * colours.size());
    return im;
  }
  std::vector<Rgba> build(int32_t n, int32_t* count) {
    std::vector<Rgba> pal(n);
    const GuestAddress buf = block(4 * n);
    *count = qzsg_func_003f17e0(static_cast<uint8_t*>(qz_g2h(buf)), n, record_);
    std::memcpy(pal.data(), qz_g2h(buf), 4 * n);
    return pal;
  }
  std::vector<uint8_t> indices(const SgImage* im) {
    std::vector<uint8_t> out(im->width, 0xEE);
    qzsg_func_003f1ce0(out.data(), im->width, 8, 0, record_, im);
    return out;
  }
  QzpcEeFloatModeScope mode_;
  SgQuantiser* record_ = nullptr;
};

TEST_F(Quantiser, FewCellsGetOneEntryEachInTreeOrder) {
  start(2);
  // Tree order is by the top bits R, G, B, A: (0,0,0,255) < (0,200,0,255) < (200,0,0,255).
  SgImage* im = row_image({{200, 0, 0, 255}, {0, 0, 0, 255}, {0, 200, 0, 255}, {200, 0, 0, 255}});
  qzsg_func_003f07d0(record_, im, 1.0f);
  int32_t count = 0;
  const auto pal = build(16, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pal[0], (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pal[1], (Rgba{0, 200, 0, 255}));
  EXPECT_EQ(pal[2], (Rgba{200, 0, 0, 255}));
  for (int i = 3; i < 16; ++i) EXPECT_EQ(pal[i], (Rgba{0, 0, 0, 0})) << i;
  EXPECT_EQ(indices(im), (std::vector<uint8_t>{2, 0, 1, 2}));
  finish();
}

TEST_F(Quantiser, OnePixelImage) {
  start(8);
  SgImage* im = row_image({{17, 99, 201, 128}});
  qzsg_func_003f07d0(record_, im, 1.0f);
  int32_t count = 0;
  const auto pal = build(256, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(pal[0], (Rgba{17, 99, 201, 128}));
  EXPECT_EQ(indices(im), (std::vector<uint8_t>{0}));
  finish();
}

TEST_F(Quantiser, FirstSplitCutsRedAt128) {
  start(8);
  SgImage* im = row_image({{10, 50, 60, 255}, {12, 50, 60, 255}, {200, 50, 60, 255}});
  qzsg_func_003f07d0(record_, im, 1.0f);
  int32_t count = 0;
  const auto pal = build(2, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(record_->boxes[0].high[0], 128);
  EXPECT_EQ(record_->boxes[1].low[0], 128);
  EXPECT_EQ(record_->boxes[1].high[0], 256);
  EXPECT_EQ(pal[0], (Rgba{11, 50, 60, 255}));
  EXPECT_EQ(pal[1], (Rgba{200, 50, 60, 255}));
  EXPECT_EQ(indices(im), (std::vector<uint8_t>{0, 0, 1}));
  finish();
}

TEST_F(Quantiser, TiesGoToTheEarlierAxisAndTheLowerBox) {
  start(8);
  // Green and alpha are scaled alike: the two pairs mirror each other, so the first cut has equal
  // errors on G and A (G is cut) and leaves two boxes of equal error (box 0 is split next).
  SgImage* im = row_image({{0, 100, 0, 0}, {0, 104, 0, 0}, {0, 0, 0, 100}, {0, 0, 0, 104}});
  qzsg_func_003f07d0(record_, im, 1.0f);
  int32_t count = 0;
  const auto pal = build(3, &count);
  EXPECT_EQ(count, 3);
  EXPECT_GT(record_->boxes[1].low[1], 0);  // the green cut
  EXPECT_LE(record_->boxes[1].low[1], 100);
  EXPECT_EQ(record_->boxes[1].low[3], 0);
  EXPECT_EQ(record_->boxes[0].high[3], 104);  // box 0 split on alpha into boxes 0 and 2
  EXPECT_EQ(record_->boxes[2].low[3], 104);
  EXPECT_EQ(pal[0], (Rgba{0, 0, 0, 100}));
  EXPECT_EQ(pal[1], (Rgba{0, 102, 0, 0}));
  EXPECT_EQ(pal[2], (Rgba{0, 0, 0, 104}));
  EXPECT_EQ(indices(im), (std::vector<uint8_t>{1, 1, 0, 2}));
  finish();
}

TEST_F(Quantiser, WeightsAndASinglePaletteEntry) {
  start(8);
  // Weight 2.0 counts twice: with one entry the mean red is (2 x 0 + 90) / 3.
  palquant_add(record_, Rgba{0, 30, 0, 255}.data(), 8, 2.0f);
  palquant_add(record_, Rgba{90, 30, 0, 255}.data(), 8, 1.0f);
  int32_t count = 0;
  const auto pal = build(1, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(pal[0], (Rgba{30, 30, 0, 255}));
  EXPECT_FLOAT_EQ(record_->boxStat[0].weight, 3.0f);
  finish();
}

TEST_F(Quantiser, ACellWithSeveralColoursTakesTheirMean) {
  start(1);
  // Depth 1: three cells, one of them holding two colours; asking for 256 entries gives three.
  SgImage* im = row_image({{0, 0, 0, 0}, {100, 0, 0, 0}, {200, 0, 0, 0}, {0, 200, 0, 0}});
  qzsg_func_003f07d0(record_, im, 1.0f);
  int32_t count = 0;
  const auto pal = build(256, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pal[0], (Rgba{50, 0, 0, 0}));  // the mean of the shared cell
  EXPECT_EQ(indices(im), (std::vector<uint8_t>{0, 0, 2, 1}));
  finish();
}

TEST_F(Quantiser, PalettisedSourcesAddTheirPaletteColours) {
  start(8);
  auto* im = static_cast<SgImage*>(qz_g2h(block(sizeof(SgImage))));
  *im = SgImage{0, 3, 1, 8, 4, block(4), block(1024)};
  const uint8_t px[3] = {5, 1, 5};
  std::memcpy(qz_g2h(im->pixels), px, 3);
  auto* palette = static_cast<Rgba*>(qz_g2h(im->palette));
  palette[1] = {255, 0, 0, 255};
  palette[5] = {0, 0, 255, 255};
  qzsg_func_003f07d0(record_, im, 1.0f);
  int32_t count = 0;
  const auto pal = build(16, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(pal[0], (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pal[1], (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(indices(im), (std::vector<uint8_t>{0, 1, 0}));
  // Other depths add nothing.
  im->depth = 16;
  qzsg_func_003f07d0(record_, im, 1.0f);
  EXPECT_EQ(record_->boxStat[0].weight, 0.0f);
  finish();
}

TEST_F(Quantiser, FourBitIndicesPackedAndUnpacked) {
  start(8);
  SgImage* im = row_image({{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
  qzsg_func_003f07d0(record_, im, 1.0f);
  int32_t count = 0;
  build(16, &count);
  ASSERT_EQ(count, 3);
  uint8_t packed[2] = {0xAA, 0xAA};
  qzsg_func_003f1ce0(packed, 2, 4, 1, record_, im);
  EXPECT_EQ(packed[0], 0x10);  // pixel 0 low nibble, pixel 1 high nibble
  EXPECT_EQ(packed[1], 0xA2);  // the other nibble is kept
  uint8_t loose[3] = {0xAA, 0xAA, 0xAA};
  qzsg_func_003f1ce0(loose, 3, 4, 0, record_, im);
  EXPECT_EQ(loose[0], 0);
  EXPECT_EQ(loose[1], 1);
  EXPECT_EQ(loose[2], 2);
  // A colour never added takes index 0 instead of walking a missing node.
  SgImage* other = row_image({{250, 250, 250, 250}});
  uint8_t stray = 0x77;
  qzsg_func_003f1ce0(&stray, 1, 8, 0, record_, other);
  EXPECT_EQ(stray, 0);
  finish();
}

// A depth word outside 1 to 8 (the zeroed word included) counts as 8: every colour keeps a
// cell of its own, as at depth 8.
TEST_F(Quantiser, ADepthOutsideOneToEightWorksAsEight) {
  const std::vector<Rgba> colours = {{200, 0, 0, 255}, {201, 0, 0, 255}, {0, 0, 0, 255}, {17, 99, 201, 128}};
  std::vector<std::vector<Rgba>> palettes;
  std::vector<std::vector<uint8_t>> written;
  for (uint32_t depth : {8u, 0u, 9u, 0xFFFFFFFFu}) {
    start(depth);
    SgImage* im = row_image(colours);
    qzsg_func_003f07d0(record_, im, 1.0f);
    int32_t count = 0;
    palettes.push_back(build(16, &count));
    EXPECT_EQ(count, 4) << depth;  // 200 and 201 share a cell at any lower depth
    written.push_back(indices(im));
    finish();
  }
  for (size_t i = 1; i < palettes.size(); ++i) {
    EXPECT_EQ(palettes[i], palettes[0]) << i;
    EXPECT_EQ(written[i], written[0]) << i;
  }
}

TEST_F(Quantiser, StartRefusesAnAllocationFailure) {
  qz_guest_write32(kSgQuantDepthWord, 4);
  arena().fail_after = 1;  // the free list's record is made, its first block is not
  EXPECT_EQ(qzsg_func_003f24a0(record_), 0);
  arena().fail_after = -1;
  EXPECT_EQ(record_->root, 0u);
  EXPECT_EQ(record_->nodeFreeList, 0u);
  EXPECT_EQ(arena_live_with_hint(kSgQuantHint), 0);
}

}  // namespace
