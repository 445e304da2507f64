// Widescreen placement of the 640x448 2D: canvases per layout, the force switch, the warps and
// the layout log (CPU only).
#include "platform/gl/widescreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/gl/aspect.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

// Places quads of 640x448 virtual vertices for windows wider or narrower than 4:3 and checks the
// canvas that comes back: scale and offset in c (x scale, y scale, x offset, y offset) and a clip
// rectangle in NDC. Some tests hand a query straight to qzgl_canvas_place; others go through
// im2d_canvas, which depends on the process-wide aspect, force switch and current layout. Switches
// come from the environment, so a test sets the variable, resets the switches and only then draws.
// The log tests also step kt_flips, the flip counter the log compares with its chosen flip.
extern uint32_t kt_flips;

namespace {

SgIm2DVertex vtx(float x, float y) {
  SgIm2DVertex v{};
  v.x = x;
  v.y = y;
  return v;
}

// Corners go top left, top right, bottom left, bottom right, so v[0] and v[3] are opposite
// corners. The warp tests read just those two.
struct Quad {
  SgIm2DVertex v[4];
  Quad(float x0, float y0, float x1, float y1) : v{vtx(x0, y0), vtx(x1, y0), vtx(x0, y1), vtx(x1, y1)} {}
};

// An aspect of 1 stands for 4:3, and the native width grows with it: 1.5 gives 960 pixels. Fields
// not set here stay zero, so widescreen mode, override and frame raster are off until a test turns
// them on.
QzglCanvasQuery query(float aspect, int32_t layout, int textured) {
  QzglCanvasQuery q{};
  q.aspect = aspect;
  q.layout = layout;
  q.native_target = 1;
  q.textured = textured;
  q.native_width = uint32_t(std::lround(640.0 * aspect));
  q.movie_fit = -1;
  return q;
}

// A virtual x through the 640-wide NDC mapping and the canvas into a window of the given width.
double window_x(float x, const float c[4], double window_w) {
  // Worked through for x = 270 at scale 2/3 and offset 0: NDC -0.15625 becomes -0.10417, and (1 -
  // 0.10417) x 0.5 x 960 gives pixel 430.
  const double ndc = double(x) / 320.0 - 1.0;
  return (ndc * c[0] + c[2] + 1.0) * 0.5 * window_w;
}

// Aspect, switches and flip counter outlive a test, so they are put back on both sides of it; a
// forced layout left behind would move the quads of the next test.
class Widescreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    unsetenv("QZPC_LAYOUT_FORCE");
    unsetenv("QZPC_LAYOUT_LOG");
    // The reset has to follow the unsetenv calls, so that the switches are taken from the cleaned
    // environment.
    qzgl_layout_switches_reset();
  }
  void TearDown() override {
    unsetenv("QZPC_LAYOUT_FORCE");
    unsetenv("QZPC_LAYOUT_LOG");
    qzgl_layout_switches_reset();
    qzgl_aspect_set(1.0f);
    kt_flips = 0;
  }
};

// The quad spans the full width on purpose: untextured, it would get the solid offset at a wider
// aspect, yet here c[2] must stay exactly 0.
TEST_F(Widescreen, AspectOneIsTheIdentityWhateverTheSwitchesSay) {
  Quad q(0, 0, 640, 448);
  for (int32_t layout = 0; layout < 8; ++layout)
    for (int ws = 0; ws < 2; ++ws)
      for (int textured = 0; textured < 2; ++textured) {
        QzglCanvasQuery in = query(1.0f, layout, textured);
        in.widescreen = ws;
        float c[4], clip[4];
        int32_t last = -1;
        EXPECT_EQ(qzgl_canvas_place(in, q.v, 4, c, clip, &last), 0);
        EXPECT_EQ(c[0], 1.0f);
        EXPECT_EQ(c[1], 1.0f);
        EXPECT_EQ(c[2], 0.0f);
        EXPECT_EQ(c[3], 0.0f);
      }
  // And through the draw entry with a force in the environment.
  setenv("QZPC_LAYOUT_FORCE", "0=ZOOM", 1);
  qzgl_layout_switches_reset();
  qzgl_aspect_set(1.0f);
  float c[4], clip[4];
  EXPECT_EQ(im2d_canvas(q.v, 4, 640, 448, c, clip), 0);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 1.0f);
}

TEST_F(Widescreen, AtOneAndAHalfASpriteIsSqueezedAroundTheCentreAndClipped) {
  Quad sprite(270, 100, 370, 200);
  float c[4], clip[4];
  int32_t last = -1;
  // A return of 1 means the clip rectangle applies; 0 means the draw is not clipped.
  ASSERT_EQ(qzgl_canvas_place(query(1.5f, kLayoutCenter, 1), sprite.v, 4, c, clip, &last), 1);
  EXPECT_EQ(last, kLayoutCenter);
  // In a 960-pixel window: 100 virtual pixels take 100 (2/3 of the stretched 150), centred.
  EXPECT_NEAR(window_x(270, c, 960), 430.0, 1e-3);
  EXPECT_NEAR(window_x(370, c, 960), 530.0, 1e-3);
  EXPECT_FLOAT_EQ(c[1], 1.0f);
  // Clip: the 4:3 area, pixels 160 to 800.
  EXPECT_NEAR((clip[0] + 1) * 480, 160.0, 1e-3);
  EXPECT_NEAR((clip[2] + 1) * 480, 800.0, 1e-3);
  EXPECT_FLOAT_EQ(clip[1], -1.0f);
  EXPECT_FLOAT_EQ(clip[3], 1.0f);
}

TEST_F(Widescreen, AFullWidthUntexturedQuadCoversTheWholeWidthWithTheSolidOffset) {
  Quad bar(0, 0, 640, 40);
  float c[4], clip[4];
  int32_t last = -1;
  EXPECT_EQ(qzgl_canvas_place(query(1.5f, kLayoutCenter, 0), bar.v, 4, c, clip, &last), 0);
  EXPECT_EQ(last, kLayoutFill);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 1.0f);
  // The constant 0.0015625 is 1/640, so the offset vanishes at a native width of 640 and is about
  // -0.00052 at 960, a quarter of a pixel to the left.
  EXPECT_FLOAT_EQ(c[2], 1.0f / 960.0f - 0.0015625f);
  // Textured, the same quad is an ordinary 4:3 draw; with an override, no solid offset.
  EXPECT_EQ(qzgl_canvas_place(query(1.5f, kLayoutCenter, 1), bar.v, 4, c, clip, &last), 1);
  QzglCanvasQuery over = query(1.5f, kLayoutCenter, 0);
  over.override_on = 1;
  EXPECT_EQ(qzgl_canvas_place(over, bar.v, 4, c, clip, &last), 0);
  EXPECT_EQ(c[2], 0.0f);
  // Not covering the width (x from 1): a 4:3 draw.
  Quad narrow(1, 0, 640, 40);
  EXPECT_EQ(qzgl_canvas_place(query(1.5f, kLayoutCenter, 0), narrow.v, 4, c, clip, &last), 1);
  // A frame-raster copy always stretches.
  QzglCanvasQuery frame = query(1.5f, kLayoutCenter, 1);
  frame.frame_raster = 1;
  EXPECT_EQ(qzgl_canvas_place(frame, narrow.v, 4, c, clip, &last), 0);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[2], 0.0f);
}

TEST_F(Widescreen, InTheGamesWidescreenModeEveryDrawIsFill) {
  Quad sprite(270, 100, 370, 200);
  for (int32_t layout = 0; layout < 8; ++layout)
    for (int textured = 0; textured < 2; ++textured) {
      // 16:9 divided by 4:3 is an aspect factor of 4/3, which rounds to a native width of 853.
      QzglCanvasQuery in = query(16.0f / 9.0f * 0.75f, layout, textured);
      in.widescreen = 1;
      float c[4], clip[4];
      int32_t last = -1;
      // The sprite covers only 100 of the 640 units, so it is the widescreen flag that selects
      // FILL here, not the full-width rule. The solid offset still depends on the draw being
      // untextured.
      EXPECT_EQ(qzgl_canvas_place(in, sprite.v, 4, c, clip, &last), 0) << layout;
      EXPECT_EQ(last, kLayoutFill);
      EXPECT_EQ(c[0], 1.0f);
      EXPECT_EQ(c[1], 1.0f);
      EXPECT_FLOAT_EQ(c[2], textured ? 0.0f : 1.0f / float(in.native_width) - 0.0015625f);
    }
}

TEST_F(Widescreen, TheTableOfLayoutsAtOneAndAHalfAndBelowOne) {
  // Above 1 the width shrinks by 1/aspect to keep proportions; LEFT then shifts by s - 1 = -1/3,
  // putting its left edge at -1/3 - 2/3 = -1. ZOOM keeps the width and enlarges the height
  // instead. Below 1 the height shrinks to the aspect, the width is already full, and so LEFT has
  // no offset.
  const float s = 1.0f / 1.5f;
  struct Case {
    float aspect;
    int32_t layout;
    int clip;
    float sx, sy, ox;
  } cases[] = {
      {1.5f, kLayoutCenter, 1, s, 1, 0},      {1.5f, kLayoutLeft, 1, s, 1, s - 1},
      {1.5f, kLayoutRight, 1, s, 1, 1 - s},   {1.5f, kLayoutZoom, 0, 1, 1.5f, 0},
      {1.5f, kLayoutOpen, 0, s, 1, 0},        {1.5f, kLayoutParty, 1, s, 1, 1 - s},
      {0.8f, kLayoutCenter, 1, 1, 0.8f, 0},   {0.8f, kLayoutZoom, 0, 1.25f, 1, 0},
      {0.8f, kLayoutLeft, 1, 1, 0.8f, 0},
  };
  Quad sprite(270, 100, 370, 200);
  for (const Case& k : cases) {
    // The 9s lie outside NDC, so a call that returns 1 without writing the rectangle fails the
    // checks below.
    float c[4], clip[4] = {9, 9, 9, 9};
    int32_t last = -1;
    EXPECT_EQ(qzgl_canvas_place(query(k.aspect, k.layout, 1), sprite.v, 4, c, clip, &last), k.clip);
    EXPECT_FLOAT_EQ(c[0], k.sx) << k.layout;
    EXPECT_FLOAT_EQ(c[1], k.sy) << k.layout;
    EXPECT_FLOAT_EQ(c[2], k.ox) << k.layout;
    // ZOOM is reported as FILL in the last-layout output, so that value can't tell the two apart.
    EXPECT_EQ(last, k.layout == kLayoutZoom ? kLayoutFill : k.layout);
    if (k.clip) {
      // Half the height of the 4:3 area: at 0.8 the clip runs from -0.8 to 0.8, otherwise over the
      // full height.
      const float v = k.aspect < 1 ? k.aspect : 1;
      EXPECT_FLOAT_EQ(clip[0], k.ox - k.sx);
      EXPECT_FLOAT_EQ(clip[1], -v);
      EXPECT_FLOAT_EQ(clip[2], k.ox + k.sx);
      EXPECT_FLOAT_EQ(clip[3], v);
    }
  }
}

TEST_F(Widescreen, TheTvOffsetMovesLeftByItsFormula) {
  // a = 1.5: w = (1.5 - 4/3) / -0.41666663 + 1 = 0.6; T = min(0.6 * s/320 * -22.6, ...).
  const double s = 1.0 / 1.5, k = s / 320.0;
  const double w = (1.5 - 4.0 / 3.0) / -0.41666663 + 1.0;
  // At 1.5 the first term is 0.6 x 0.0020833 x -22.6 = -0.02825 and the second about 0.073, so the
  // first is taken: 13.56 pixels to the left in a 960-pixel window.
  const double t = std::min(w * k * -22.6, k * -8.0 + s * 0.6157812 + (1 - s) - s * 0.98125005);
  ASSERT_LT(t, 0.0);
  Quad sprite(270, 100, 370, 200);
  float c[4], clip[4];
  int32_t last = -1;
  EXPECT_EQ(qzgl_canvas_place(query(1.5f, kLayoutTv, 1), sprite.v, 4, c, clip, &last), 1);
  EXPECT_NEAR(c[2], t, 1e-6);
  // At 4/3 w = 1 and at 1.1 w = 0.3: the first term still leads.
  EXPECT_EQ(qzgl_canvas_place(query(1.1f, kLayoutTv, 1), sprite.v, 4, c, clip, &last), 1);
  const double s2 = 1 / 1.1, k2 = s2 / 320;
  EXPECT_NEAR(c[2], std::min(0.3 * k2 * -22.6, k2 * -8 + s2 * 0.6157812 + (1 - s2) - s2 * 0.98125005), 1e-6);
}

TEST_F(Widescreen, AnotherTargetThan640x448GetsTheIdentity) {
  Quad sprite(270, 100, 370, 200);
  QzglCanvasQuery in = query(1.5f, kLayoutCenter, 1);
  // With this flag cleared, an aspect and layout that would otherwise squeeze to 2/3 and clip
  // leave the draw alone.
  in.native_target = 0;
  float c[4], clip[4];
  int32_t last = -1;
  EXPECT_EQ(qzgl_canvas_place(in, sprite.v, 4, c, clip, &last), 0);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[2], 0.0f);
}

// Keys are hexadecimal and layout names are upper case, matched as a prefix, so TVjunk counts as
// TV. Runs of commas and semicolons are skipped. A malformed entry ends the parse but keeps what
// came before it.
TEST_F(Widescreen, TheForceSwitchParsesUntilTheFirstMalformedEntry) {
  struct Case {
    const char* text;
    int count;
    uint32_t key0;
    int32_t layout0;
  } cases[] = {
      {"0=LEFT;1=ZOOM", 2, 0, kLayoutLeft},
      {"0=LEFT,,;;1=ZOOM", 2, 0, kLayoutLeft},
      {";0=TVjunk;1=OPEN", 2, 0, kLayoutTv},
      {"ff=PARTY", 1, 0xFF, kLayoutParty},
      {"1A2b=FILL", 1, 0x1A2B, kLayoutFill},
      {"0=left", 0, 0, 0},
      {"0=LEFT;1=left;2=TV", 1, 0, kLayoutLeft},
      {"0=LEFT;=TV;1=ZOOM", 1, 0, kLayoutLeft},
      {"G=LEFT", 0, 0, 0},
      {"0LEFT", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& k : cases) {
    QzglLayoutForce f[32];
    // The assert stops the test on a wrong count, and f[0] is read only when an entry was stored,
    // since the array starts uninitialised.
    ASSERT_EQ(qzgl_layout_force_parse(k.text, f), k.count) << k.text;
    if (k.count) {
      EXPECT_EQ(f[0].key, k.key0) << k.text;
      EXPECT_EQ(f[0].layout, k.layout0) << k.text;
    }
  }
  std::string many;
  // The decimal digits are read as hexadecimal, so all 40 entries are well formed and only the
  // array's 32 places limit the count.
  for (int i = 0; i < 40; ++i) many += std::to_string(i) + "=RIGHT;";
  QzglLayoutForce f[32];
  EXPECT_EQ(qzgl_layout_force_parse(many.c_str(), f), 32);
  // Lookup: the first entry of a key.
  setenv("QZPC_LAYOUT_FORCE", "0=LEFT;0=TV;1=ZOOM", 1);
  qzgl_layout_switches_reset();
  EXPECT_EQ(layout_force(0, kLayoutCenter), kLayoutLeft);
  EXPECT_EQ(layout_force(1, kLayoutCenter), kLayoutZoom);
  // A key with no entry returns the layout passed in.
  EXPECT_EQ(layout_force(2, kLayoutOpen), kLayoutOpen);
}

TEST_F(Widescreen, ForcingKeyZeroLeftMovesAll2DToTheLeftEdgeAndLowerCaseForcesNothing) {
  qzgl_aspect_set(1.5f);
  Quad sprite(270, 100, 370, 200);
  float c[4], clip[4];
  setenv("QZPC_LAYOUT_FORCE", "0=LEFT;1=ZOOM", 1);
  qzgl_layout_switches_reset();
  ASSERT_EQ(im2d_canvas(sprite.v, 4, 640, 448, c, clip), 1);
  EXPECT_EQ(qzgl_layout_last(), kLayoutLeft);
  EXPECT_FLOAT_EQ(clip[0], -1.0f);  // the 4:3 area starts at the window's left edge
  EXPECT_NEAR(window_x(0, c, 960), 0.0, 1e-3);
  EXPECT_NEAR(window_x(640, c, 960), 640.0, 1e-3);
  setenv("QZPC_LAYOUT_FORCE", "0=left", 1);
  // Without this second reset the LEFT parsed earlier could stay in force and hide that the
  // lower-case name is rejected.
  qzgl_layout_switches_reset();
  ASSERT_EQ(im2d_canvas(sprite.v, 4, 640, 448, c, clip), 1);
  EXPECT_EQ(qzgl_layout_last(), kLayoutCenter);
  EXPECT_NEAR(window_x(0, c, 960), 160.0, 1e-3);
}

// Inside the rectangle (72,58)-(567,363) the shift is interpolated, in x from -27 to +27 and in y
// from -4 to 0. Points outside take the shift of the nearest edge, so (0,0) moves by (-27,-4) and
// (640,448) by (27,0).
TEST_F(Widescreen, TheTvWarpMapsItsSamplePoints) {
  struct Case {
    float x, y, wx, wy;
  } cases[] = {
      {72, 58, 45, 54},     {567, 363, 594, 363}, {0, 0, -27, -4},        {640, 448, 667, 448},
      {319.5f, 210.5f, 319.5f, 208.5f},  // 247.5 x 54/495 = 27 ; 152.5 x 4/305 = 2
  };
  for (const Case& k : cases) {
    float x = k.x, y = k.y;
    qzgl_tv_warp(&x, &y);
    EXPECT_FLOAT_EQ(x, k.wx) << k.x;
    EXPECT_FLOAT_EQ(y, k.wy) << k.y;
  }
  Quad q(72, 58, 567, 363);
  // The moved vertices come back through a separate pointer, so a draw has to use the returned
  // pointer rather than its input.
  const SgIm2DVertex* w = tv_warp_vertices(q.v, 4);
  ASSERT_NE(w, q.v);
  EXPECT_FLOAT_EQ(w[0].x, 45);
  EXPECT_FLOAT_EQ(w[3].x, 594);
  EXPECT_FLOAT_EQ(q.v[0].x, 72);  // the draw's own vertices stay
}

TEST_F(Widescreen, ThePartyWarpTakesItsSlotFromTheYRange) {
  // Slot = floor((mid - 83.5) / 85 + 0.5) limited to 0..3.
  struct Case {
    float y0, y1;
    // For 368 to 479 the middle is 423.5, which gives slot 4 and is limited to 3; for 0 to 10 the
    // middle is 5, which gives -1 and is raised to 0.
    int32_t slot;
  } cases[] = {{28, 139, 0}, {113, 224, 1}, {198, 309, 2}, {283, 394, 3}, {368, 479, 3}, {0, 10, 0},
               {-200, -100, 0}, {160, 170, 1}};
  for (const Case& k : cases) {
    Quad q(72, k.y0, 567, k.y1);
    EXPECT_EQ(qzgl_party_slot(q.v, 4), k.slot) << k.y0;
  }
  // x' = (x - 589) x 1.3 + 636: 72 -> -36.1, 567 -> 607.4; y' = (y - 28 - 85 slot) x 1.3 + 6 + 96.5 slot.
  Quad q(72, 113, 567, 224);
  // The y range 113 to 224 selects slot 1, so rows 85 apart in the source end up 96.5 apart.
  const SgIm2DVertex* w = party_warp_vertices(q.v, 4);
  EXPECT_NEAR(w[0].x, -36.1f, 1e-4);
  EXPECT_NEAR(w[3].x, 607.4f, 1e-4);
  EXPECT_NEAR(w[0].y, 6.0f + 96.5f, 1e-4);                     // 113 - 28 - 85 = 0
  EXPECT_NEAR(w[3].y, (224 - 113) * 1.3 + 6 + 96.5, 1e-3);      // 111 x 1.3 + 102.5
}

TEST_F(Widescreen, TheLayoutLogDeduplicatesBeforeItsFlipLogsAllDuringItAndNoneAfter) {
  setenv("QZPC_LAYOUT_LOG", "3", 1);
  qzgl_layout_switches_reset();
  qzgl_aspect_set(1.5f);
  Quad q(270, 100, 370, 200);
  // Captures stderr around a number of identical draws and returns the count of log lines with the
  // text, so each call shows only what its own draws logged.
  auto lines = [&](int draws) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < draws; ++i) layout_log(kLayoutCenter, 1, q.v, 4, 0x1000);
    const std::string out = ::testing::internal::GetCapturedStderr();
    int n = 0;
    for (size_t p = out.find("qzgl: layoutlog"); p != std::string::npos; p = out.find("qzgl: layoutlog", p + 1)) ++n;
    return std::make_pair(n, out);
  };
  kt_flips = 1;
  EXPECT_EQ(lines(5).first, 1);
  kt_flips = 2;
  EXPECT_EQ(lines(5).first, 0) << "the same description again before flip 3";
  kt_flips = 3;
  const auto during = lines(5);
  // The description was already logged at flip 1, so five lines show that the chosen flip bypasses
  // deduplication.
  EXPECT_EQ(during.first, 5);
  EXPECT_NE(during.second.find("qzgl: layoutlog flip 3 key 00000000 cmd 0 layout CENTER clip 1 textured "
                               "bbox (270,100)-(370,200) x4\n"),
            std::string::npos)
      << during.second;
  kt_flips = 4;
  EXPECT_EQ(lines(5).first, 0);
  // Only while the aspect factor is not 1.
  kt_flips = 3;
  // Flip 3 would log every draw, so silence here comes from the aspect alone.
  qzgl_aspect_set(1.0f);
  EXPECT_EQ(lines(2).first, 0);
}

TEST_F(Widescreen, TheLayoutLogWithoutAFlipNumberDeduplicatesAlways) {
  // A value that isn't a number switches the log on without a chosen flip, so it still logs at
  // flip 100.
  setenv("QZPC_LAYOUT_LOG", "yes", 1);
  qzgl_layout_switches_reset();
  qzgl_aspect_set(1.5f);
  Quad q(270, 100, 370, 200), wide(-10, 0, 650, 10);
  ::testing::internal::CaptureStderr();
  kt_flips = 100;
  layout_log(kLayoutCenter, 1, q.v, 4, 0);
  layout_log(kLayoutCenter, 1, q.v, 4, 0);
  layout_log(kLayoutCenter, 1, q.v, 4, 0x1000);  // textured: another description
  layout_log(kLayoutCenter, 1, wide.v, 4, 0);    // starts left of 0: another
  const std::string out = ::testing::internal::GetCapturedStderr();
  int n = 0;
  for (size_t p = out.find("layoutlog"); p != std::string::npos; p = out.find("layoutlog", p + 1)) ++n;
  // Four draws give three lines: the second repeats the first, while the texture and the wider box
  // each make a new description.
  EXPECT_EQ(n, 3) << out;
  EXPECT_NE(out.find(" solid bbox (-10,0)-(650,10) x4"), std::string::npos) << out;
}

TEST_F(Widescreen, TheModelScaleIsOneWithoutAModelFit) {
  for (float a : {1.0f, 1.5f, 0.8f}) {
    qzgl_aspect_set(a);
    EXPECT_EQ(qzgl_layout_model_scale(), 1.0f);
    EXPECT_EQ(qzgl_layout_model_material(nullptr), 0);
  }
  EXPECT_STREQ(qzgl_layout_name(7), "PARTY");
  // Layout numbers run from 0 to 7; one past the end yields a placeholder name instead of reading
  // beyond the names.
  EXPECT_STREQ(qzgl_layout_name(8), "?");
}

TEST_F(Widescreen, TheInertLayoutRulesChangeNothing) {
  qzgl_aspect_set(1.5f);
  ::testing::internal::CaptureStderr();
  qzgl_layout_begin(0x1234);  // the game's widescreen mode is off: no note
  // The push reports 1 yet has no effect: the draw at the end still gets CENTER, not LEFT.
  EXPECT_EQ(qzgl_layout_push(kLayoutLeft, 7), 1);
  qzgl_layout_queue_begin(1);
  qzgl_layout_node_begin(2);
  qzgl_layout_span(0, 3);
  qzgl_hud_hidden_set(1);
  qzgl_layout_end();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(qzgl_layout_party_slot(), 0);
  EXPECT_EQ(qzgl_layout_party_y(37.5f), 37.5f);
  EXPECT_EQ(qzgl_title_photo_draw(nullptr), 1);
  // The placement is unchanged: key 0, CENTER.
  Quad sprite(270, 100, 370, 200);
  float c[4], clip[4];
  EXPECT_EQ(im2d_canvas(sprite.v, 4, 640, 448, c, clip), 1);
  EXPECT_EQ(qzgl_layout_last(), kLayoutCenter);
  // The saved state must show key 0 rather than 0x1234, and a movie fit of -1, the same value
  // query() uses.
  const QzglLayoutState saved = qzgl_layout_state_save();
  EXPECT_EQ(saved.layout, kLayoutCenter);
  EXPECT_EQ(saved.key, 0);
  EXPECT_EQ(saved.movie_fit, -1);
}

}  // namespace
