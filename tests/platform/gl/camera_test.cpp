// The camera standard functions (begin, end, clear) against recording stand-ins of the GL drawing
// services, and the clip matrices of the current camera bit for bit.
#include "platform/gl/camera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "case_in_child.h"
#include "platform/gl/aspect.h"
#include "platform/gl/gl_api.h"
#include "platform/runtime/guest_memory.h"
#include "platform/settings/settings.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"

namespace {

constexpr GuestAddress kCameraA = 0x1300000;
constexpr GuestAddress kCameraB = 0x1300400;
constexpr GuestAddress kFrame = 0x1301000;
constexpr GuestAddress kRasterA = 0x1302000;
constexpr GuestAddress kRasterB = 0x1302100;

// What the stand-ins were asked, in order.
std::vector<std::string> gCalls;
bool gTargetBeginFails = false;
uint32_t gTargetW = 0, gTargetH = 0;  // the logical target size the stand-in reports (0: none)
float gModelScale = 1.0f;

std::string name_of(void* raster) {
  const GuestAddress g = qz_h2g(raster);
  return g == kRasterA ? "A" : g == kRasterB ? "B" : "?";
}

int rec_target_begin(void* raster, uint32_t* w, uint32_t* h) {
  gCalls.push_back("begin " + name_of(raster));
  *w = 256;
  *h = 128;
  return gTargetBeginFails ? 0 : 1;
}
void rec_target_end(void* raster) { gCalls.push_back("end " + name_of(raster)); }
void rec_target_clear(void* raster, uint32_t mask, const float c[4]) {
  char line[128];
  snprintf(line, sizeof line, "clear %s %x %g %g %g %g", name_of(raster).c_str(), mask, double(c[0]), double(c[1]),
           double(c[2]), double(c[3]));
  gCalls.push_back(line);
}
void rec_override(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  gCalls.push_back("override " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                   std::to_string(d));
}
int rec_target_size(uint32_t* w, uint32_t* h) {
  *w = gTargetW;
  *h = gTargetH;
  return gTargetW && gTargetH;
}
int rec_pixel_size(uint32_t* w, uint32_t* h) {
  *w = 1280;
  *h = 896;
  return 1;
}
float rec_model_scale() { return gModelScale; }
void rec_flush() { gCalls.push_back("flush"); }
void rec_viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  gCalls.push_back("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                   std::to_string(h));
}
void rec_clear_colour(float r, float g, float b, float a) {
  char line[96];
  snprintf(line, sizeof line, "colour %g %g %g %g", double(r), double(g), double(b), double(a));
  gCalls.push_back(line);
}
void rec_suppress(int on) { gCalls.push_back("suppress " + std::to_string(on)); }
void rec_clear(uint32_t mask) {
  char line[32];
  snprintf(line, sizeof line, "glclear %x", mask);
  gCalls.push_back(line);
}

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kCameraA), 0, 0x3000);
    saved_ = qzgl_camera_services();
    qzgl_camera_services() = QzglCameraServices{rec_target_begin, rec_target_end, rec_target_clear, rec_override,
                                                rec_target_size,  rec_pixel_size, rec_model_scale,  rec_flush,
                                                rec_viewport,     rec_clear_colour, rec_clear,
                                                rec_suppress};
    qzgl_camera_reset();
    gCalls.clear();
    gTargetBeginFails = false;
    gTargetW = gTargetH = 0;
    gModelScale = 1.0f;
    *type(kRasterA) = 5;  // camera-texture rasters
    *type(kRasterB) = 0x15;
    sg_link_init(kSgDirtyFrameList);
    qz_guest_ptr<SgFrame>(kFrame)->root = kFrame;
  }
  void TearDown() override {
    qzgl_camera_services() = saved_;
    qzgl_camera_reset();
    qzgl_aspect_set(1.0f);
  }
  static uint8_t* type(GuestAddress raster) { return static_cast<uint8_t*>(qz_g2h(raster + 32)); }
  static SgCamera* cam(GuestAddress a) { return qz_guest_ptr<SgCamera>(a); }

  // A perspective camera with a frame at (1, 2, 3), window 1 x 0.5, near 1 and far 3.
  static SgCamera* scene_camera() {
    SgCamera* c = cam(kCameraA);
    c->projection = kSgPerspective;
    c->frame = kFrame;
    c->viewWindow = {1.0f, 0.5f};
    c->recipViewWindow = {1.0f, 2.0f};
    c->nearPlane = 1.0f;
    c->farPlane = 3.0f;
    SgFrame* f = qz_guest_ptr<SgFrame>(kFrame);
    f->ltm.right = {1, 0, 0};
    f->ltm.up = {0, 1, 0};
    f->ltm.at = {0, 0, 1};
    f->ltm.pos = {1, 2, 3};
    return c;
  }
  // An object turned a quarter about z, at (3, 5, 10).
  static SgMatrix object() {
    SgMatrix m{};
    m.right = {0, 1, 0};
    m.up = {-1, 0, 0};
    m.at = {0, 0, 1};
    m.pos = {3, 5, 10};
    return m;
  }
  static void expect_clip(const float clip[16], const float X[4], const float Y[4], const float Z[4],
                          const float W[4]) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(bits(clip[4 * j + 0]), bits(X[j])) << "X column " << j;
      EXPECT_EQ(bits(clip[4 * j + 1]), bits(Y[j])) << "Y column " << j;
      EXPECT_EQ(bits(clip[4 * j + 2]), bits(Z[j])) << "Z column " << j;
      EXPECT_EQ(bits(clip[4 * j + 3]), bits(W[j])) << "W column " << j;
    }
  }

  QzglCameraServices saved_;
};

TEST_F(Camera, TextureCamerasBindTheirTargetAndNestedEndsRebindTheOuterOne) {
  cam(kCameraA)->frameBuffer = kRasterA;
  cam(kCameraB)->frameBuffer = kRasterB;  // type nibble 5 under other high bits
  ASSERT_EQ(func_004d84c0(nullptr, cam(kCameraA), 0), 1);
  EXPECT_EQ(qzgl_camera_current(), cam(kCameraA));
  ASSERT_EQ(func_004d84c0(nullptr, cam(kCameraB), 0), 1);
  EXPECT_EQ(qzgl_camera_current(), cam(kCameraB));
  ASSERT_EQ(func_004d8e80(nullptr, cam(kCameraB), 0), 1);
  EXPECT_EQ(qzgl_camera_current(), cam(kCameraA));
  ASSERT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 1);
  EXPECT_EQ(qzgl_camera_current(), nullptr);
  const std::vector<std::string> want = {"begin A",          "begin B", "override 0 0 0 0", "end B",
                                         "begin A",          "override 0 0 0 0", "end A",
                                         "viewport 0 0 1280 896"};
  EXPECT_EQ(gCalls, want);
}

// Once a texture camera's update ends outside any other texture's, the frame's viewport is set
// again, for the rest of a frame camera's update it ran in and for the next frame camera (whose
// begin sets none): it once stayed at the texture's size.
TEST_F(Camera, ATextureCamerasEndGivesTheFrameItsViewportBack) {
  cam(kCameraB)->frameBuffer = kRasterB;
  ASSERT_EQ(func_004d84c0(nullptr, cam(kCameraA), 0), 1);
  ASSERT_EQ(func_004d84c0(nullptr, cam(kCameraB), 0), 1);
  ASSERT_EQ(func_004d8e80(nullptr, cam(kCameraB), 0), 1);
  EXPECT_EQ(qzgl_camera_current(), cam(kCameraA));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"begin B", "override 0 0 0 0", "end B", "viewport 0 0 1280 896"}));
  gCalls.clear();
  ASSERT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"viewport 0 0 1280 896"});
  // On its own, after a frame camera's update (a field's shadow textures at the frame's end).
  gCalls.clear();
  ASSERT_EQ(func_004d84c0(nullptr, cam(kCameraB), 0), 1);
  ASSERT_EQ(func_004d8e80(nullptr, cam(kCameraB), 0), 1);
  EXPECT_EQ(qzgl_camera_current(), nullptr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"begin B", "override 0 0 0 0", "end B", "viewport 0 0 1280 896"}));
}

TEST_F(Camera, AFrameCameraEndsWithTheTargetViewportAndFailuresLeaveNoLevel) {
  ASSERT_EQ(func_004d84c0(nullptr, cam(kCameraA), 0), 1);
  ASSERT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"viewport 0 0 1280 896"});
  gCalls.clear();
  EXPECT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 0) << "no update is open";
  EXPECT_EQ(func_004d84c0(nullptr, nullptr, 0), 0);
  EXPECT_EQ(func_004d8e80(nullptr, nullptr, 0), 0);
  // A texture target that cannot be bound fails the update and opens no level.
  cam(kCameraB)->frameBuffer = kRasterA;
  gTargetBeginFails = true;
  EXPECT_EQ(func_004d84c0(nullptr, cam(kCameraB), 0), 0);
  EXPECT_EQ(qzgl_camera_current(), nullptr);
  EXPECT_EQ(func_004d8e80(nullptr, cam(kCameraB), 0), 0);
  // Eight levels open, a ninth is refused.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(func_004d84c0(nullptr, cam(kCameraA), 0), 1) << i;
  EXPECT_EQ(func_004d84c0(nullptr, cam(kCameraA), 0), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 1) << i;
  EXPECT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 0);
}

// A camera texture whose target fails would draw into the visible frame: its drawing is left out
// (one line says so) until its end update, or until the next camera call.
TEST_F(Camera, AnUpdateWhoseTargetFailsDrawsNothingUntilItsEnd) {
  cam(kCameraB)->frameBuffer = kRasterA;
  gTargetBeginFails = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(func_004d84c0(nullptr, cam(kCameraB), 0), 0);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"begin A", "suppress 1"}));
  gCalls.clear();
  EXPECT_EQ(func_004d8e80(nullptr, cam(kCameraB), 0), 0);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"suppress 0"}));
  gCalls.clear();
  EXPECT_EQ(func_004d84c0(nullptr, cam(kCameraB), 0), 0);
  EXPECT_EQ(func_004d84c0(nullptr, cam(kCameraA), 0), 1);  // the next camera draws again
  EXPECT_EQ(gCalls, (std::vector<std::string>{"begin A", "suppress 1", "suppress 0"}));
  EXPECT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "qzgl: camera update into a raster without a render target: its drawing is left out\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << "printed once";
}

// A caller that keeps to the begin's 0 never ends the refused update: the next camera call ends
// the span before it does its own work, so that the frame's clear and the outer level's drawing
// are not left out with it.
TEST_F(Camera, ARefusedUpdateNeverEndedDrawsAgainAtTheNextCameraCall) {
  cam(kCameraB)->frameBuffer = kRasterA;
  static const uint8_t grey[4] = {51, 51, 51, 255};
  struct Case {
    const char* next;
    bool outer;  // the refused update sits inside an open update of camera A
    void (*call)();
    std::vector<std::string> calls;
  } cases[] = {
      {"the frame camera's clear", false,
       [] { EXPECT_EQ(func_004d8f40(cam(kCameraA), const_cast<uint8_t*>(grey), 3), 1); },
       {"suppress 0", "flush", "colour 0.2 0.2 0.2 1", "glclear 4100"}},
      {"the refused camera's next clear", false,
       [] { EXPECT_EQ(func_004d8f40(cam(kCameraB), const_cast<uint8_t*>(grey), 3), 1); },
       {"suppress 0", "clear A 4100 0.2 0.2 0.2 1"}},
      {"the outer level's end", true, [] { EXPECT_EQ(func_004d8e80(nullptr, cam(kCameraA), 0), 1); },
       {"suppress 0", "viewport 0 0 1280 896"}},
      {"a test's reset", false, [] { qzgl_camera_reset(); }, {"suppress 0"}},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    qzgl_camera_reset();
    gTargetBeginFails = true;
    if (c.outer) {
      ASSERT_EQ(func_004d84c0(nullptr, cam(kCameraA), 0), 1) << c.next;
    }
    gCalls.clear();
    EXPECT_EQ(func_004d84c0(nullptr, cam(kCameraB), 0), 0) << c.next;
    EXPECT_EQ(gCalls, (std::vector<std::string>{"begin A", "suppress 1"})) << c.next;
    gCalls.clear();
    gTargetBeginFails = false;
    c.call();
    EXPECT_EQ(gCalls, c.calls) << c.next;
    // Nothing is left to lift: a later call changes no gate.
    gCalls.clear();
    qzgl_camera_reset();
    EXPECT_EQ(gCalls, std::vector<std::string>{}) << c.next;
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(Camera, ClearGoesToTheTextureTargetOrToTheFrameAfterThe2DBatch) {
  const uint8_t colour[4] = {255, 0, 51, 102};
  struct Case {
    GuestAddress raster;
    const void* colour;
    int32_t flags;
    std::vector<std::string> calls;
  } cases[] = {
      {kRasterA, colour, 3, {"clear A 4100 1 0 0.2 0.4"}},
      {kRasterA, nullptr, 1, {"clear A 4000 0 0 0 0"}},
      {0, colour, 3, {"flush", "colour 1 0 0.2 0.4", "glclear 4100"}},
      {0, colour, 2, {"flush", "glclear 100"}},
      {0, colour, 4, {}},  // nothing to clear
      {kRasterA, colour, 0, {}},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    cam(kCameraA)->frameBuffer = c.raster;
    EXPECT_EQ(func_004d8f40(cam(kCameraA), const_cast<void*>(c.colour), c.flags), 1);
    EXPECT_EQ(gCalls, c.calls) << c.raster << " flags " << c.flags;
  }
  EXPECT_EQ(func_004d8f40(nullptr, nullptr, 3), 0);
}

TEST_F(Camera, WidenedPerspectiveClipMatrixBitForBit) {
  SgCamera* c = scene_camera();
  qzgl_aspect_set(2.0f);
  qzgl_aspect_camera_begin(c);  // the window becomes 2 x 0.5
  ASSERT_EQ(func_004d84c0(nullptr, c, 0), 1);
  qzgl_aspect_camera_end(c);  // what the update recorded still counts
  EXPECT_EQ(c->viewWindow.x, 1.0f);
  const SgMatrix m = object();
  float view[16], clip[16];
  ASSERT_EQ(qzgl_camera_object_matrix(&m, c, view, clip), 1);
  const float V[16] = {0, -1, 0, 2, 1, 0, 0, 3, 0, 0, 1, 7, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(view[i]), bits(V[i])) << i;
  // sx = -1 / 2, sy = 1 / 0.5; Z = 2 V2 - 3 V3; W = V2. The -0 entries come from -0.5 x 0.
  {
    const float X[4] = {-0.0f, 0.5f, -0.0f, -1.0f}, Y[4] = {2, 0, 0, 6}, Z[4] = {0, 0, 2, 11}, W[4] = {0, 0, 1, 7};
    expect_clip(clip, X, Y, Z, W);
  }
  // A 512 x 256 target shifts by half a pixel: X += W / 512, Y -= W / 256.
  gTargetW = 512;
  gTargetH = 256;
  ASSERT_EQ(qzgl_camera_object_matrix(&m, c, view, clip), 1);
  {
    // -0 + 0 is +0.
    const float X[4] = {0.0f, 0.5f, 0.001953125f, -0.986328125f}, Y[4] = {2, 0, -0.00390625f, 5.97265625f},
                Z[4] = {0, 0, 2, 11}, W[4] = {0, 0, 1, 7};
    expect_clip(clip, X, Y, Z, W);
  }
  // Outside the update the camera's own window (1 x 0.5) counts; with the layout's model scale 2,
  // sx = -2 and sy = 4, and a view offset (0.5, 0.25) adds (V2 - V3) x 1 to both X and Y.
  gTargetW = gTargetH = 0;
  gModelScale = 2.0f;
  ASSERT_EQ(func_004d8e80(nullptr, c, 0), 1);
  c->viewOffset = {0.5f, 0.25f};
  ASSERT_EQ(qzgl_camera_object_matrix(&m, c, view, clip), 1);
  {
    const float X[4] = {0.0f, 2, 1, 2}, Y[4] = {4, 0, 1, 18}, Z[4] = {0, 0, 2, 11}, W[4] = {0, 0, 1, 7};
    expect_clip(clip, X, Y, Z, W);
  }
}

TEST_F(Camera, ParallelClipMatrixIgnoresTheOffsetAndHasUnitW) {
  SgCamera* c = scene_camera();
  c->projection = kSgParallel;
  c->viewOffset = {0.5f, 0.25f};
  float view[16], clip[16];
  ASSERT_EQ(qzgl_camera_object_matrix(nullptr, c, view, clip), 1);
  // V = identity axes with (p - P) = (-1, -2, -3); Z = 1 V2 - 2 V3.
  const float X[4] = {-1, -0.0f, -0.0f, 1}, Y[4] = {0, 2, 0, -4}, Z[4] = {0, 0, 1, -5}, W[4] = {0, 0, 0, 1};
  expect_clip(clip, X, Y, Z, W);
  QzglCameraProjection p;
  c->projection = kSgPerspective;
  gModelScale = 2.0f;
  gTargetW = 512;
  gTargetH = 256;
  ASSERT_EQ(qzgl_camera_projection(c, &p), 1);
  EXPECT_EQ(p.scale_x, -2.0f);
  EXPECT_EQ(p.scale_y, 4.0f);
  EXPECT_EQ(p.z_scale, 2.0f);
  EXPECT_EQ(p.z_shift, -3.0f);
  EXPECT_EQ(p.shift_x, 1.0f / 512);
  EXPECT_EQ(p.shift_y, -1.0f / 256);
}

TEST_F(Camera, ADegenerateCameraFailsEveryFrameAndIsSaidOnce) {
  SgCamera* c = scene_camera();
  float view[16], clip[16];
  QzglCameraProjection p;
  auto line = [](float w, float h, float n, float f) {
    char want[160];
    snprintf(want, sizeof want, "qzgl_camera: degenerate camera (view window %g x %g, near %g, far %g)\n", double(w),
             double(h), double(n), double(f));
    return std::string(want);
  };
  struct Case {
    float w, h, n, f;
  } cases[] = {{0, 0.5f, 1, 3}, {1, -1, 1, 3}, {1, 0.5f, 0, 3}, {1, 0.5f, 3, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(line(k.w, k.h, k.n, k.f));
    qzgl_camera_reset();
    c->viewWindow = {k.w, k.h};
    c->nearPlane = k.n;
    c->farPlane = k.f;
    testing::internal::CaptureStderr();
    // Three frames of it: each draw fails, and the line comes once.
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_EQ(qzgl_camera_object_matrix(nullptr, c, view, clip), 0);
      EXPECT_EQ(qzgl_camera_projection(c, &p), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line(k.w, k.h, k.n, k.f));
  }
  // A second degenerate camera is said too, once; the first stays unsaid.
  SgCamera* other = cam(kCameraB);
  *other = *c;
  other->nearPlane = other->farPlane = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_camera_projection(other, &p), 0);
  EXPECT_EQ(qzgl_camera_projection(c, &p), 0);
  EXPECT_EQ(qzgl_camera_projection(other, &p), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line(1, 0.5f, 2, 2));
}

TEST_F(Camera, SceneFovNarrowsForWidePictures) {
  // The log's switch is read once a process, which says a pair only when it changes: the case
  // runs in a fresh process with the switch on.
  if (!case_runs_here({{"QZPC_SCENE_FOV_LOG", "1"}})) return;
  qzcfg_clear();
  qzcfg_parse_text("");
  qzgl_aspect_set(1.0f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_scene_fov(60.0f), 60.0f);  // 4:3
  EXPECT_EQ(qzgl_scene_fov(60.0f), 60.0f);  // same pair: no second line
  qzgl_aspect_set(4.0f / 3.0f);             // 16:9
  EXPECT_EQ(qzgl_scene_fov(60.0f), 60.0f / 1.2578125f);
  EXPECT_EQ(qzgl_scene_fov(170.0f), 170.0f);
  EXPECT_EQ(qzgl_scene_fov(0.0f), 0.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzgl: event camera fov 60.0000 -> 60.0000 (aspect 1.3333)\n"
            "qzgl: event camera fov 60.0000 -> 47.7019 (aspect 1.7778)\n"
            "qzgl: event camera fov 170.0000 -> 170.0000 (aspect 1.7778)\n"
            "qzgl: event camera fov 0.0000 -> 0.0000 (aspect 1.7778)\n");
  // 16:10 narrows less than 16:9; barely wider than 4:3 keeps the angle; wider than 16:9 narrows more.
  qzgl_aspect_set(1.2f);
  const float f1610 = qzgl_scene_fov(60.0f);
  EXPECT_LT(f1610, 60.0f);
  EXPECT_GT(f1610, 60.0f / 1.2578125f);
  qzgl_aspect_set(1.01f);
  EXPECT_EQ(qzgl_scene_fov(60.0f), 60.0f);
  qzgl_aspect_set(2.0f);
  EXPECT_LT(qzgl_scene_fov(60.0f), 60.0f / 1.2578125f);
  // The wide cut-scene setting keeps every angle.
  qzcfg_clear();
  qzcfg_parse_text("[video]\ncutscene_fov = wide\n");
  EXPECT_EQ(qzgl_scene_fov(60.0f), 60.0f);
  qzcfg_clear();
  qzcfg_parse_text("");
}

}  // namespace
