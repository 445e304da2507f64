// Semblan selection: the incoming Semblans and the results the reward reads, the arcana frames, a
// closed screen's frames, and the overlay's opening and closing animation frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_psel.h"

namespace sfl_psel_test {
namespace {

// Checks the selection's entry list and the overlay's animation directly on their work structures
// in guest memory. SetUp zeroes and initialises both; incoming Semblans are then appended as
// entries, and two helpers read the results back by the entries' flags. The overlay is started by
// an open or close call and moved by one sflPselAdvanceOpenFrames per frame, after which the tests
// read the vertices of its quads. The draw test replaces the overlay's callbacks with a logger to
// check the order of the pieces.
constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kOverlay = 0x1C80000;

// Global because the observer is a lambda without captures; SetUp empties it for each test.
std::vector<std::string> gAsserts;

SflPselWork* work() { return qz_guest_ptr<SflPselWork>(kWork); }
SflPselOverlayWork* overlay() { return qz_guest_ptr<SflPselOverlayWork>(kOverlay); }

class SflPsel : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    gAsserts.clear();
    std::memset(qz_g2h(kWork), 0, sizeof(SflPselWork));
    std::memset(qz_g2h(kOverlay), 0, sizeof(SflPselOverlayWork));
    Q_AssertObserve([](const char* src, int line) { gAsserts.push_back(std::string(src) + ":" + std::to_string(line)); });
    sflPselInit(work());
    sflPselOverlayInit(overlay());
  }
  void TearDown() override {
    sflPselShutdown();
    sflPselOverlayShutdown();
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  // The count starts at -1 so that one left unwritten cannot pass for an empty list. The buffer
  // holds 20 ids, the most entries that incoming Semblans can fill.
  static std::vector<int16_t> kept() {
    int16_t ids[20] = {};
    int32_t n = -1;
    func_00217410(ids, &n);
    return {ids, ids + n};
  }
  static std::vector<int16_t> released() {
    int16_t ids[20] = {};
    int32_t n = -1;
    func_002174d0(ids, &n);
    return {ids, ids + n};
  }
};

TEST_F(SflPsel, KeptIncomingAndReleasedStockSemblansAreReportedInEntryOrder) {
  sflPselAddIncomingSemblan(0x2A);
  sflPselAddIncomingSemblan(0x105);
  sflPselAddIncomingSemblan(9);
  EXPECT_EQ(work()->entryCount, 3);
  EXPECT_EQ(work()->entries[1].flags, kSflPselIncoming);
  EXPECT_EQ(work()->entries[1].semblanId, 0x105);
  // Two stock entries as the opening appends them.
  work()->entries[3] = {0, 12, 0, 0};
  work()->entries[4] = {0, 40, 0, 0};
  // The two stock entries were written straight into the array, so the count has to be raised by
  // hand for the readers to reach them.
  work()->entryCount = 5;
  work()->entries[4].flags |= kSflPselReleased;  // a stock Semblan released
  work()->entries[1].flags |= kSflPselReleased;  // an incoming one released: neither list
  EXPECT_EQ(kept(), (std::vector<int16_t>{0x2A, 9}));
  EXPECT_EQ(released(), (std::vector<int16_t>{40}));
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(SflPsel, IncomingSemblansBeyondTwentyAreRefused) {
  // The ids run from 100 to 120. The twentieth, 119, is the last one stored, and the twenty-first
  // leaves the list unchanged and raises the single assert.
  for (int i = 0; i < 21; ++i) sflPselAddIncomingSemblan(100 + i);
  EXPECT_EQ(work()->entryCount, 20);
  EXPECT_EQ(kept().back(), 119);
  EXPECT_EQ(gAsserts.size(), 1u);
}

TEST_F(SflPsel, ArcanaFrames) {
  // Arcana 1 to 12 map to the value plus 9, and 13 to 22 to the value minus 13. Values outside
  // give frame 0 as 13 does, so the assert count is what tells them apart.
  const struct {
    int32_t arcana, frame;
  } cases[] = {{1, 10}, {12, 21}, {13, 0}, {22, 9}, {0, 0}, {23, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(sflPselGetArcanaFrame(c.arcana), c.frame) << c.arcana;
  EXPECT_EQ(gAsserts.size(), 3u);  // the three values outside 1..22
}

TEST_F(SflPsel, AClosedScreenDoesNothingEachFrameAndReportsNotRunning) {
  sflPselAddIncomingSemblan(5);
  // Byte copies of both works catch a write to any field, and the entry added before them keeps
  // the list from being empty.
  const std::vector<uint8_t> a(qz_guest_ptr<uint8_t>(kWork), qz_guest_ptr<uint8_t>(kWork) + sizeof(SflPselWork));
  const std::vector<uint8_t> b(qz_guest_ptr<uint8_t>(kOverlay),
                               qz_guest_ptr<uint8_t>(kOverlay) + sizeof(SflPselOverlayWork));
  for (int i = 0; i < 3; ++i) {
    sflPselUpdate();
    sflPselDraw();
  }
  EXPECT_EQ(std::memcmp(a.data(), qz_g2h(kWork), a.size()), 0);
  EXPECT_EQ(std::memcmp(b.data(), qz_g2h(kOverlay), b.size()), 0);
  EXPECT_EQ(func_002168a0(), 0);
  work()->flags = kSflPselRunning;
  // The function hands back the running bit itself, 0x20, not 1, and does so without the open bit
  // being set.
  EXPECT_EQ(func_002168a0(), 0x20);
}

TEST_F(SflPsel, OverlayInitLaysTheDimmerOverTheScreenTransparent) {
  const BpQuad& d = overlay()->dimmer;
  EXPECT_EQ(overlay()->flags, 0u);
  EXPECT_FLOAT_EQ(d.v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(d.v[0].y, 0.0f);
  // Vertices 0 and 2 are opposite corners, so these two pairs fix the whole 640 by 448 rectangle.
  EXPECT_FLOAT_EQ(d.v[2].x, 640.0f);
  EXPECT_FLOAT_EQ(d.v[2].y, 448.0f);
  EXPECT_FLOAT_EQ(d.v[0].a, 0.0f);
  EXPECT_FLOAT_EQ(d.v[0].z, func_0021ea00(10));
}

// Top-left corner and alpha byte of corner frame i (no texture set: the frames are 0 high).
struct Corner {
  float x, y;
};
Corner corner(int i) { return {overlay()->corners[i].v[0].x, overlay()->corners[i].v[0].y}; }

TEST_F(SflPsel, OverlayCornerFramesSlideInAndLeaveAndTheAnimationEndsOneUpdateAfterTen) {
  sflPselOverlayOpen();
  EXPECT_EQ(overlay()->flags, kSflPselOverlayActive | kSflPselOverlayAnimating);
  // Counter 0: each frame stands d up and right of its rest, its bottom edge at the screen's top.
  EXPECT_FLOAT_EQ(corner(0).x, 12.0f);
  EXPECT_FLOAT_EQ(corner(0).y, 0.0f);
  // Frame 1 rests at (23, 109), so d is 109 and it starts at (132, 0). The slide runs along a
  // diagonal, which keeps x + y at 132.
  EXPECT_FLOAT_EQ(corner(1).x, 132.0f);
  EXPECT_FLOAT_EQ(corner(1).y, 0.0f);
  EXPECT_FLOAT_EQ(corner(2).x, 225.0f);
  EXPECT_FLOAT_EQ(corner(2).y, -87.0f);
  std::string animating;
  for (int n = 1; n <= 11; ++n) {
    sflPselAdvanceOpenFrames();
    animating += std::to_string(sflPselOverlayIsAnimating());
    // The first frame has already reached its rest at (6, 6) here, one count before the other two.
    if (n == 5) {
      EXPECT_FLOAT_EQ(corner(0).x, 6.0f);
      EXPECT_FLOAT_EQ(corner(0).y, 6.0f);
      EXPECT_NE(corner(1).x, 23.0f);  // frames 53 and 54 take 6 counts
    }
    if (n == 6) {
      EXPECT_FLOAT_EQ(corner(1).x, 23.0f);
      EXPECT_FLOAT_EQ(corner(1).y, 109.0f);
      EXPECT_FLOAT_EQ(corner(2).x, 116.0f);
      EXPECT_FLOAT_EQ(corner(2).y, 22.0f);
    }
  }
  // The flag stays set for counts 1 to 10 and drops on the eleventh update, which leaves the
  // counter at 10.
  EXPECT_EQ(animating, "11111111110");
  EXPECT_EQ(overlay()->counter, 10);
  EXPECT_FLOAT_EQ(corner(0).x, 6.0f);
  EXPECT_FLOAT_EQ(overlay()->corners[0].v[0].a, 255.0f);

  sflPselOverlayClose();
  EXPECT_EQ(sflPselOverlayIsAnimating(), 1);
  animating.clear();
  for (int n = 1; n <= 11; ++n) {
    sflPselAdvanceOpenFrames();
    animating += std::to_string(sflPselOverlayIsAnimating());
  }
  EXPECT_EQ(animating, "11111111110");
  // Each frame leaves 150 down and right of its rest: (6, 6) ends at (156, 156) and (23, 109) at
  // (173, 259).
  EXPECT_FLOAT_EQ(corner(0).x, 156.0f);
  EXPECT_FLOAT_EQ(corner(0).y, 156.0f);
  EXPECT_FLOAT_EQ(corner(1).x, 173.0f);
  EXPECT_FLOAT_EQ(corner(1).y, 259.0f);
  EXPECT_FLOAT_EQ(corner(2).x, 266.0f);
  EXPECT_FLOAT_EQ(corner(2).y, 172.0f);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(overlay()->corners[i].v[0].a, 0.0f) << i;
  sflPselOverlayDeactivate();
  EXPECT_EQ(overlay()->flags & kSflPselOverlayActive, 0u);
}

TEST_F(SflPsel, OverlayBandsWhileOpening) {
  sflPselOverlayOpen();
  // A reference into guest memory, so it shows the band's new corners after every update without
  // being fetched again.
  const BpQuad& mask = overlay()->maskBand;
  EXPECT_FLOAT_EQ(mask.v[2].x, -224.0f);  // counter 0: no width yet
  for (int n = 0; n < 4; ++n) sflPselAdvanceOpenFrames();
  // Counter 4: widened by 1088 / 2 / sqrt 2 along both axes.
  EXPECT_NEAR(mask.v[2].x, -224.0f + 384.666f, 0.01f);
  EXPECT_NEAR(mask.v[3].y, -320.0f + 384.666f, 0.01f);
  for (int n = 0; n < 4; ++n) sflPselAdvanceOpenFrames();
  // With x + y = 0 at all four corners they lie on one diagonal line, so after eight updates the
  // mask encloses no area.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(mask.v[i].x + mask.v[i].y, 0.0f);
  const BpQuad& dark = overlay()->darkBand;
  // The sum x + y tells which diagonal a corner lies on, wherever it sits along it: 216 for this
  // dark corner, 256 for the light one below.
  EXPECT_FLOAT_EQ(dark.v[2].x + dark.v[2].y, 216.0f);
  EXPECT_FLOAT_EQ(dark.v[0].b, 70.0f);
  const BpQuad& light = overlay()->lightBand;
  EXPECT_FLOAT_EQ(light.v[3].x + light.v[3].y, 256.0f);
}

std::vector<std::string> gDraw;

// Recognises a piece by the address of its first vertex; a pointer to anything else becomes "?".
std::string piece(const SgIm2DVertex* v) {
  const SflPselOverlayWork* o = overlay();
  const struct {
    const BpQuad* q;
    const char* name;
  } quads[] = {{&o->dimmer, "dimmer"}, {&o->maskBand, "mask"},      {&o->darkBand, "dark"},
               {&o->lightBand, "light"}, {&o->background, "back"}, {&o->corners[0], "c52"},
               {&o->corners[1], "c53"}, {&o->corners[2], "c54"}};
  for (const auto& q : quads)
    if (v == q.q->v) return q.name;
  return v == o->triangle ? "triangle" : "?";
}

const SflPselOverlayCalls kDraw = {
    [](uint32_t s, uint32_t v) { gDraw.push_back("rs " + std::to_string(s) + "=" + std::to_string(v)); },
    [](int32_t s, uint32_t v) {
      gDraw.push_back("gs " + std::to_string(s) + "=" + std::to_string(v));
      return 0;
    },
    [](SgIm2DVertex* v, int32_t n, int32_t a, int32_t, int32_t) {
      // Calls with a nonzero third argument are skipped, and so is a repeat of the last entry, so
      // a quad drawn in several calls is logged once. A call with three vertices is logged without
      // the repeat check.
      if (a == 0 && (n == 3 || gDraw.empty() || gDraw.back() != piece(v))) gDraw.push_back(piece(v));
    },
};

TEST_F(SflPsel, OverlayDrawsNothingInactiveThenItsPiecesInOrder) {
  gDraw.clear();
  sflPselOverlayUseCalls(&kDraw);
  sflPselDraw();
  // An inactive overlay sets no render state either, as the log would show it.
  EXPECT_TRUE(gDraw.empty());
  sflPselOverlayOpen();
  sflPselDraw();
  // State 8 is 1 only while the dimmer and the mask are drawn. State 6 goes to 1 after them,
  // before the background, the triangle and the light band.
  const std::vector<std::string> opening = {"rs 9=2", "rs 1=0", "rs 8=1", "dimmer", "mask", "rs 6=1", "rs 8=0",
                                            "rs 1=0", "back", "rs 1=0", "triangle", "gs 3=464891", "gs 2=68",
                                            "light", "rs 6=1", "dark", "rs 1=0", "c52", "rs 1=0", "c53",
                                            "rs 1=0", "c54"};
  EXPECT_EQ(gDraw, opening);
  // While closing the dark band is drawn without depth testing.
  sflPselOverlayClose();
  // Emptied so that the indices below count from this draw's first entry; in the opening list
  // entry 14 was "rs 6=1".
  gDraw.clear();
  sflPselDraw();
  EXPECT_EQ(gDraw[14], "rs 6=0");
  EXPECT_EQ(gDraw[15], "dark");
  // TearDown leaves the overlay's callbacks alone, so the test has to drop its own logger.
  sflPselOverlayUseCalls(nullptr);
}

}  // namespace
}  // namespace sfl_psel_test
