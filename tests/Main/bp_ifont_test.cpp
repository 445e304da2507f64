// The result number font over a planted camp font set: glyph texture coordinates, depth and
// colour, the fill of a field by value, and the three layouts with the worked examples, the
// rectangles taken by a recording quad setter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

// Checks the number font against a sprite set, raster and camera written into guest memory, where
// each glyph has known edges. The fixture plants that data and installs two hooks, one collecting
// assert lines and one taking the rectangles the layouts hand out, so a test reads its results
// from gAsserts and gRects as well as from the quads. Rectangles are tied to quads through gBase,
// which a test points at its own quad array before it calls a layout. Both lists keep growing
// until they are cleared.
constexpr GuestAddress kSet = 0x1C10000, kFrames = 0x1C11000, kRaster = 0x1C14000, kCamera = 0x1C15000;
constexpr int32_t kFontIndex = 1;

std::vector<int> gAsserts;
void on_assert(const char* source, int line) {
  // Reports of other modules are dropped, because the tests compare the whole list of lines.
  if (std::string(source) == "src/Main/Battle/Result/bp_ifont") gAsserts.push_back(line);
}

struct Rect {
  int quad;
  BpRect r;
};
std::vector<Rect> gRects;
const BpQuad* gBase = nullptr;
// The index is a pointer difference, so it only has a meaning while gBase is the start of the
// array that q lies in.
void record_rect(BpQuad* q, const BpRect* r) { gRects.push_back({int(q - gBase), *r}); }

// Frame of digit d: x from 8d, 6 + d % 3 wide; y from 2, 12 + d % 2 high. The minus sign: frame 8.
SprFrame digit_frame(int d) {
  SprFrame f{};
  // Digit 3 gives x 24 to 30 and y 2 to 15. Each digit has its own left edge, so a wrong frame
  // shows up in u.
  f.left = 8 * d, f.top = 2, f.right = 8 * d + 6 + d % 3, f.bottom = 2 + 12 + d % 2;
  return f;
}

class BpIFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // 0x6000 bytes from kSet reach 0x1C15FFF, which takes in the frames, the raster and the
    // camera's page.
    std::memset(qz_g2h(kSet), 0, 0x6000);
    auto* set = qz_guest_ptr<SprSet>(kSet);
    set->state = 5;
    set->frameTable = kFrames;
    set->frameCount = 21;
    set->rasters[0] = kRaster;
    auto* frames = qz_guest_ptr<SprFrame>(kFrames);
    for (int d = 0; d < 10; ++d) frames[kBpIFontDigitFrame + d] = digit_frame(d);
    frames[8].left = 100, frames[8].top = 0, frames[8].right = 104, frames[8].bottom = 3;
    auto* raster = qz_guest_ptr<SgRaster>(kRaster);
    // Both sides are powers of two, so an edge such as 24 / 128 = 0.1875 is exact in a float and
    // can be compared with EXPECT_EQ.
    raster->width = 128, raster->height = 64;
    qz_guest_write32(kCampSharedSprSets + 4 * kFontIndex, kSet);
    qz_guest_write32(kCampSharedSprSets, 0);
    // The glyph test expects the near screen z itself as depth, 0.5, and 1 / 4.0 = 0.25 as recipZ.
    const float near_clip = 4.0f, near_z = 0.5f;
    std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &near_clip, 4);
    qz_guest_write32(kwln::kMainCamera, kCamera);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
    gAsserts.clear(), gRects.clear();
    Q_AssertObserve(on_assert);
    bpIFontUseQuadRect(record_rect);
  }
  // The hooks point at functions and lists of this file, and the two words at the planted set and
  // camera, so none of them may stay behind for a later test.
  void TearDown() override {
    bpIFontUseQuadRect(nullptr);
    Q_AssertObserve(nullptr);
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kCampSharedSprSets + 4 * kFontIndex, 0);
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the mode holds for the
  // whole test.
  QzpcEeFloatModeScope float_mode_;
};

TEST_F(BpIFontTest, AGlyphTakesItsFrameCoordinatesDepthAndWhite) {
  BpQuad q;
  std::memset(&q, 0, sizeof q);
  for (SgIm2DVertex& v : q.v) v.x = 7.0f, v.y = 9.0f;
  bpIFont00238fd0(&q, 3, kFontIndex);
  // Digit 3: texels 24..30 x 2..15 of a 128 x 64 raster.
  const float u[4] = {0.1875f, 0.234375f, 0.234375f, 0.1875f}, v[4] = {0.03125f, 0.03125f, 0.234375f, 0.234375f};
  // The corners run top left, top right, bottom right, bottom left: u is 24/128, 30/128, 30/128,
  // 24/128 and v is 2/64 twice, then 15/64 twice.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(q.v[i].u, u[i]);
    EXPECT_EQ(q.v[i].v, v[i]);
    EXPECT_EQ(q.v[i].z, 0.5f);
    EXPECT_EQ(q.v[i].recipZ, 0.25f);
    EXPECT_EQ(q.v[i].r, 255.0f);
    EXPECT_EQ(q.v[i].a, 255.0f);
    EXPECT_EQ(q.v[i].x, 7.0f);  // positions are the layouts' business
    EXPECT_EQ(q.v[i].y, 9.0f);
  }
  EXPECT_EQ(func_00239140(kFontIndex), kRaster);
  EXPECT_EQ(func_00239140(0), 0u);  // no set there
}

TEST_F(BpIFontTest, AValueFillsItsQuadsLowestCharacterFirst) {
  struct Case {
    int32_t value, n;
    std::vector<float> left_u;  // per quad written; the rest stay untouched
    std::vector<int> asserts;
  };
  const Case cases[] = {
      {405, 4, {5 * 8 / 128.0f, 0.0f, 4 * 8 / 128.0f}, {}},
      {-12, 3, {2 * 8 / 128.0f, 1 * 8 / 128.0f, 100 / 128.0f}, {}},
      {0, 1, {0.0f}, {}},
      // Too long for the field: asserts, and only the field's quads are written.
      {12345, 3, {5 * 8 / 128.0f, 4 * 8 / 128.0f, 3 * 8 / 128.0f}, {37}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    gAsserts.clear();
    // Six quads are more than the longest field here, 4, so a write past the field lands in a quad
    // that is checked.
    BpQuad quads[6];
    for (BpQuad& q : quads)
      for (SgIm2DVertex& v : q.v) v.u = -1.0f, v.r = -1.0f;
    bpIFontSetNumber(quads, c.n, c.value, kFontIndex);
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const float want = i < c.left_u.size() ? c.left_u[i] : -1.0f;
      // Corners 0 and 3 are the left edge of the glyph, so both carry the same u.
      EXPECT_EQ(quads[i].v[0].u, want);
      EXPECT_EQ(quads[i].v[3].u, want);
      EXPECT_EQ(quads[i].v[2].r, i < c.left_u.size() ? 255.0f : -1.0f);
    }
    EXPECT_EQ(gAsserts, c.asserts);
  }
}

TEST_F(BpIFontTest, LayoutsPlaceCharactersAtTheFixedPitch) {
  using Fn = void (*)(BpQuad*, int32_t, int32_t, int32_t, const BpIFontOrigin*);
  struct Case {
    const char* what;
    Fn fn;
    int32_t value, n;
    BpIFontOrigin origin;
    std::vector<float> xs;  // per quad with a character, quad 0 first
  };
  const Case cases[] = {
      {"left 7 of 3", bpIFont00238a50, 7, 3, {100, 50}, {100}},
      {"right 7 of 3", bpIFont00238bf0, 7, 3, {100, 50}, {130}},
      {"centred 7 of 3", bpIFont00238dc0, 7, 3, {100, 50}, {115}},
      {"centred 120 of 3", bpIFont00238dc0, 120, 3, {0, 0}, {30, 15, 0}},
      {"left 48 of 4", bpIFont00238a50, 48, 4, {10.5f, 3}, {25.5f, 10.5f}},
      {"right -5 of 3", bpIFont00238bf0, -5, 3, {100, 50}, {130, 115}},
      // 15 x 5 / 2 = 37 and 15 x 2 / 2 = 15, both cut toward zero.
      {"centred 64 of 5", bpIFont00238dc0, 64, 5, {200, 8}, {237, 222}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gRects.clear();
    BpQuad quads[5];
    gBase = quads;
    c.fn(quads, c.n, c.value, kFontIndex, &c.origin);
    // A layout hands out a rectangle for each quad of the field, also for those without a
    // character.
    ASSERT_EQ(gRects.size(), size_t(c.n));
    const std::string text = std::to_string(c.value);
    for (int i = 0; i < c.n; ++i) {
      SCOPED_TRACE(i);
      const Rect& r = gRects[size_t(i)];
      EXPECT_EQ(r.quad, i);
      EXPECT_EQ(r.r.y, c.origin.y);
      if (size_t(i) < c.xs.size()) {
        // Quad 0 holds the last character, so the text is read from its end: -5 gives '5' for quad
        // 0 and '-' for quad 1.
        const char ch = text[text.size() - 1 - size_t(i)];
        const SprFrame f = ch == '-' ? qz_guest_ptr<SprFrame>(kFrames)[8] : digit_frame(ch - '0');
        EXPECT_EQ(r.r.x, c.xs[size_t(i)]);
        EXPECT_EQ(r.r.w, float(f.right - f.left));
        EXPECT_EQ(r.r.h, float(f.bottom - f.top));
      } else {  // no character: zero size at the origin
        EXPECT_EQ(r.r.x, c.origin.x);
        EXPECT_EQ(r.r.w, 0.0f);
        EXPECT_EQ(r.r.h, 0.0f);
      }
    }
  }
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BpIFontTest, AValueTooLongForItsFieldAssertsAndStaysInsideIt) {
  const std::pair<void (*)(BpQuad*, int32_t, int32_t, int32_t, const BpIFontOrigin*), int> layouts[] = {
      {bpIFont00238a50, 56}, {bpIFont00238bf0, 89}, {bpIFont00238dc0, 122}};
  for (const auto& [fn, line] : layouts) {
    SCOPED_TRACE(line);
    gAsserts.clear(), gRects.clear();
    // The array is exactly as long as the field, so a third of the four digits of 1000 would
    // already fall outside it.
    BpQuad quads[2];
    gBase = quads;
    const BpIFontOrigin origin = {0, 0};
    fn(quads, 2, 1000, kFontIndex, &origin);
    EXPECT_EQ(gAsserts, std::vector<int>{line});
    ASSERT_EQ(gRects.size(), 2u);
    EXPECT_EQ(gRects[0].quad, 0);
    EXPECT_EQ(gRects[1].quad, 1);
  }
}

}  // namespace
