// Card game info panel over recording stand-ins and planted key tables: the card-count panel with
// the camera's glide, the result panels' swirls and captions, the animation flag's length and the
// draw order per mode.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_panel.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

namespace sfl_panel_test {
namespace {

// Runs the card game info panel against a table of recording callbacks and checks its timing,
// sizes, alphas and draw order. The fixture plants short key tables in guest memory, installs the
// callbacks and initialises the panel; a test then opens a panel, steps it with sflPanelUpdate and
// reads gRec. Sizes and alphas there hold the latest value per quad, while the log, the camera
// positions and the asserts grow until a test clears them.
constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kRasters = 0x1C10000;  // base n at + 0x100 n, secondary + 0x1000, effect + 0x2000

struct Rec {
  std::vector<std::string> log;
  std::vector<float> cameraZ;
  int32_t roots = 3;
  // Two callbacks write here with different meanings. A quad placed by its corners stores its
  // width in x and its left edge in y, so sizes[0].y is a horizontal screen position; a quad given
  // an explicit size stores that size.
  BpPoint sizes[7] = {};
  uint8_t alphas[7] = {};
  std::vector<int> asserts;
} gRec;

SflPanelWork* work() { return qz_guest_ptr<SflPanelWork>(kWork); }
// Relies on the seven quads lying back to back in the work from countQuad on. A field inserted
// between them would shift the indices the expectations use.
int quad(const BpQuad* q) { return static_cast<int>(q - &work()->countQuad); }  // 0 count .. 6 flaring
SgRaster* raster_at(GuestAddress a) {
  auto* r = qz_guest_ptr<SgRaster>(a);
  r->width = 512, r->height = 128;
  return r;
}
// Offset 0x1100, for example, is past 0x1000 and its low twelve bits are 0x100, which gives
// "secondary 1".
std::string name(SgRaster* r) {
  const uint32_t off = qz_h2g(r) - kRasters;
  const char* kind = off >= 0x2000 ? "effect " : off >= 0x1000 ? "secondary " : "base ";
  return kind + std::to_string((off & 0xFFF) / 0x100);
}
void on_assert(const char* source, int line) {
  if (std::string(source) == "Main/Social/sfl_panel") gRec.asserts.push_back(line);
}

// The entries are matched by position and must follow the member order of SflPanelCalls. The three
// raster callbacks share one signature, so swapping them would still compile.
const SflPanelCalls kRec = {
    [] { return gRec.roots; },
    [](float z) { gRec.cameraZ.push_back(z); },
    [](int32_t n) { return raster_at(kRasters + 0x100 * static_cast<uint32_t>(n)); },
    [](int32_t n) { return raster_at(kRasters + 0x1000 + 0x100 * static_cast<uint32_t>(n)); },
    [](int32_t n) { return raster_at(kRasters + 0x2000 + 0x100 * static_cast<uint32_t>(n)); },
    [](BpQuad* q, const float* uv) {
      gRec.log.push_back("uv " + std::to_string(quad(q)) + " " + std::to_string(uv[0] * 512) + " " +
                         std::to_string(uv[2] * 512));
    },
    [](BpQuad* q, const BpPoint* c) { gRec.sizes[quad(q)] = {c[2].x - c[0].x, c[0].x}; },
    [](BpQuad* q, const BpPoint*, const BpPoint*, const BpPoint* size) { gRec.sizes[quad(q)] = *size; },
    [](BpQuad* q, const uint8_t* rgba) { gRec.alphas[quad(q)] = rgba[3]; },
    [](int32_t s, uint32_t v) {
      gRec.log.push_back("gs " + std::to_string(s) + " " + std::to_string(v));
      return 0;
    },
    [](uint32_t s, uint32_t v) {
      gRec.log.push_back(s == 1 ? "texture " + name(qz_guest_ptr<SgRaster>(v))
                                : "rs " + std::to_string(s) + " " + std::to_string(v));
    },
    [](SgIm2DVertex* v, int32_t, int32_t, int32_t b, int32_t) {
      // The cast needs the vertices to start at the quad's first byte. Calls with another fourth
      // argument are dropped, so they add no entries for the same quad.
      if (b == 1) gRec.log.push_back("quad " + std::to_string(quad(reinterpret_cast<BpQuad*>(v))));
    },
    [](int32_t a, int32_t b, int32_t c, int32_t d) {
      // The four arguments are joined without separators: "cue 1060" stands for 1, 0, 6, 0.
      gRec.log.push_back("cue " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d));
    },
};

void put_f(GuestAddress a, std::initializer_list<float> v) {
  for (float f : v) qz_guest_write32(a, qzpc_ee_bits(f)), a += 4;
}
void put_i(GuestAddress a, std::initializer_list<int32_t> v) {
  for (int32_t i : v) qz_guest_write32(a, static_cast<uint32_t>(i)), a += 4;
}

class SflPanel : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    gRec = Rec{};
    // A fill of 0xCD instead of zero makes a field that sflPanelInit leaves unset show up as
    // garbage.
    std::memset(qz_g2h(kWork), 0xCD, sizeof(SflPanelWork));
    std::memset(qz_g2h(kRasters), 0, 0x3000);
    // Keys are update times, and the scale and alpha tables are matched to them by index. At t 5,
    // half way from key 0 to key 10, swirl 0 has scale 1.5 and alpha 0.5.
    put_i(kSflPanelSwirl0Keys, {0, 10, 20, 30});
    put_f(kSflPanelSwirl0Scales, {1.0f, 2.0f, 3.0f, 4.0f});
    put_f(kSflPanelSwirl0Alphas, {0.0f, 1.0f, 1.0f, 0.0f});
    put_i(kSflPanelSwirl1Keys, {0, 15, 30, 40});
    put_f(kSflPanelSwirl1Alphas, {0.0f, 1.0f, 0.5f, 0.0f});
    put_f(kSflPanelSwirl1Angles, {0.0f, 90.0f, 2.5f, 3.0f});
    put_f(kSflPanelPi, {3.14159265f});
    put_f(kSflPanelZoom, {0.5f});
    put_f(kSflPanelAngle, {0.0f});
    put_f(kSflPanelCountSize, {1.5f});
    Q_AssertObserve(on_assert);
    // The tables and callbacks are in place before the init, so anything it reads or calls is
    // already the test's own.
    sflPanelUseCalls(&kRec);
    sflPanelInit(work());
    func_0023d7f0();
  }
  void TearDown() override {
    // The panel is shut down while the recorder is still installed; only then are the callbacks
    // and the observer dropped.
    sflPanel0023d870();
    sflPanelShutdown();
    sflPanelUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
};

TEST_F(SflPanel, TheCardCountPanelSlidesInFadesOutOver50UpdatesWhileTheCameraGlidesToZero) {
  gRec.roots = 6;
  func_0023ee50();
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"uv 0 0.000000 512.000000", "uv 1 1.000000 174.000000", "cue 1060"}));
  EXPECT_EQ(gRec.cameraZ, std::vector<float>{0.0f});
  EXPECT_EQ(work()->count, 6);
  EXPECT_FLOAT_EQ(gRec.sizes[0].x, 96.0f);          // 64 x G
  EXPECT_FLOAT_EQ(gRec.sizes[0].y, 614.0f + 26.0f);  // the number starts off screen
  EXPECT_FLOAT_EQ(gRec.sizes[1].y, 526.0f + 114.0f);
  // The number has a quarter of its 614 units left after update 3 and arrives at 4; the caption
  // arrives at 8. The caption is half faded at 38, 12 of 24 steps after update 26, and 127.5 is
  // cut to 127.
  for (int u = 1; u <= 50; ++u) {
    sflPanelUpdate();
    EXPECT_NE(sflPanelIsAnimating(), 0) << u;
    if (u == 3) {
      EXPECT_FLOAT_EQ(gRec.sizes[0].y, 0.25f * 614.0f + 26.0f);  // the number's last step in
      EXPECT_FLOAT_EQ(gRec.sizes[1].y, 526.0f + 114.0f);         // the caption still waits
    } else if (u == 4) {
      EXPECT_FLOAT_EQ(gRec.sizes[0].y, 26.0f);
    } else if (u == 8) {
      EXPECT_FLOAT_EQ(gRec.sizes[1].y, 114.0f);
    } else if (u == 25) {
      EXPECT_EQ(gRec.alphas[1], 255);
    } else if (u == 38) {
      EXPECT_EQ(gRec.alphas[1], 127);  // (1 - 12 / 24) x 255
    }
  }
  EXPECT_EQ(gRec.alphas[0], 0);
  ASSERT_EQ(gRec.cameraZ.size(), 50u);  // the show's reset, then timers 1 .. 49
  // With r = 0.04 the curve 200r - 100r^2 - 100 gives -92.16, and it reaches 0 at r = 1.
  EXPECT_FLOAT_EQ(gRec.cameraZ[1], 200.0f * 0.04f - 100.0f * 0.04f * 0.04f - 100.0f);
  EXPECT_FLOAT_EQ(gRec.cameraZ.back(), 0.0f);
  sflPanelUpdate();
  EXPECT_EQ(sflPanelIsAnimating(), 0);
  EXPECT_EQ(gRec.cameraZ.size(), 50u);
}

TEST_F(SflPanel, AStackCountOutsideOneToSixIsReportedAndKeptToThePictures) {
  struct Case {
    int32_t roots, count;
    std::vector<int> asserts;
  } cases[] = {{0, 1, {765}}, {1, 1, {}}, {7, 6, {766}}};
  for (const Case& c : cases) {
    gRec.roots = c.roots;
    // Asserts accumulate over the cases, so each case must start with an empty list.
    gRec.asserts.clear();
    func_0023ee50();
    EXPECT_EQ(work()->count, c.count) << c.roots;
    EXPECT_EQ(gRec.asserts, c.asserts) << c.roots;
  }
}

TEST_F(SflPanel, AResultPanelAnimatesThirtyUpdatesWithItsSwirlsAndCaptions) {
  func_0023f010();
  EXPECT_EQ(work()->mode, kSflPanelResultA);
  // t 0: zooming copy at scale 1 + Z and alpha 0; swirl 0 at key 0's scale.
  EXPECT_FLOAT_EQ(gRec.sizes[4].x, 463.0f * 1.5f);
  EXPECT_EQ(gRec.alphas[4], 0);
  EXPECT_FLOAT_EQ(gRec.sizes[2].x, 690.0f);
  for (int u = 1; u <= 5; ++u) sflPanelUpdate();
  EXPECT_FLOAT_EQ(gRec.sizes[2].x, 690.0f * 1.5f);  // t 5: half way from scale 1 to 2
  EXPECT_EQ(gRec.alphas[2], 127);
  for (int u = 6; u <= 18; ++u) sflPanelUpdate();
  EXPECT_EQ(gRec.alphas[5], 255);                    // t 18: the steady copy holds
  // At t 18 the flaring copy has gained 3/11 of the zoom 0.5, a scale of about 1.136.
  EXPECT_FLOAT_EQ(gRec.sizes[6].x, 463.0f * (1.0f + 0.5f * 3.0f / 11.0f));
  // The steady copy holds to t 21 and fades from t 22: (1 - (t - 22) / 8) x 255.
  const std::map<int, int> steady = {{21, 255}, {22, 255}, {23, 223}};
  for (int u = 19; u <= 30; ++u) {
    sflPanelUpdate();
    EXPECT_NE(sflPanelIsAnimating(), 0) << u;
    if (steady.count(u)) {
      EXPECT_EQ(gRec.alphas[5], steady.at(u)) << "t " << u;
    }
  }
  // t 30: swirl 0 takes key 3 (scale 4, alpha 0), swirl 1 the angle table's entry 2 as its scale.
  EXPECT_FLOAT_EQ(gRec.sizes[2].x, 690.0f * 4.0f);
  EXPECT_FLOAT_EQ(gRec.sizes[3].x, 690.0f * 2.5f);
  EXPECT_EQ(gRec.alphas[5], 0);
  // Update 30 still counts as animating; the flag drops one update after the last frame.
  sflPanelUpdate();
  EXPECT_EQ(sflPanelIsAnimating(), 0);
  EXPECT_TRUE(gRec.asserts.empty());
}

TEST_F(SflPanel, TheDrawOrderFollowsTheMode) {
  const std::vector<std::string> common = {"rs 9 2", "rs 20 2", "rs 8 0", "rs 6 0", "gs 3 464891", "gs 2 68"};
  // With no panel open the draw sets the common states and draws no quad.
  sflPanelDraw();
  EXPECT_EQ(gRec.log, common);
  gRec.roots = 2;
  func_0023ee50();
  // Opening a panel logs its texture coordinates and cue, which must go before the draw is
  // compared.
  gRec.log.clear();
  sflPanelDraw();
  std::vector<std::string> want = common;
  // A count of 2 picks secondary picture 1, one less than the count. The caption, quad 1, is drawn
  // before the number, quad 0.
  for (const char* s : {"gs 3 464897", "gs 2 72", "texture base 0", "quad 1", "texture secondary 1", "quad 0"})
    want.push_back(s);
  EXPECT_EQ(gRec.log, want);
  func_0023f1d0();
  gRec.log.clear();
  sflPanelDraw();
  want = common;
  // State 6 is 1 only around the two swirls. The captions follow as flaring, steady and zooming
  // copy, quads 6, 5 and 4, and the steady one switches back to the common gs pair for its draw.
  for (const char* s : {"gs 3 464897", "gs 2 72", "rs 6 1", "texture effect 0", "quad 2", "quad 3", "rs 6 0",
                        "texture effect 2", "gs 3 464897", "gs 2 72", "quad 6", "gs 3 464891", "gs 2 68", "quad 5",
                        "gs 3 464897", "gs 2 72", "quad 4"})
    want.push_back(s);
  EXPECT_EQ(gRec.log, want);
}

}  // namespace
}  // namespace sfl_panel_test
