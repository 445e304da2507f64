// Camera render targets, frame rasters, texture binding, the render-target rectangle and the
// re-upload after a lost context, on real GL.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl_spy.h"
#include "raster_gl_fixture.h"
#include "platform/gl/aspect.h"
#include "platform/gl/camera.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_bind.h"
#include "platform/pad/pad_hooks.h"
#include "platform/settings/settings.h"
#include "case_in_child.h"
#include "fresh_process.h"
#include "test_picture.h"

namespace {

using Px = std::vector<uint8_t>;
using V = std::vector<std::string>;

constexpr int32_t kCameraTexture = 0x0505;

// Paints a rectangle (GL rows, bottom up) of a framebuffer in one colour.
void paint(GLuint framebuffer, int x0, int y0, int x1, int y1, const Px& rgba) {
  GLuint tex = 0, fb = 0;
  qzgl_glGenTextures(1, &tex);
  qzgl_glBindTexture(GL_TEXTURE_2D, tex);
  qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  qzgl_glGenFramebuffers(1, &fb);
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
  qzgl_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  qzgl_glBlitFramebuffer(0, 0, 1, 1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  qzgl_glDeleteFramebuffers(1, &fb);
  qzgl_glDeleteTextures(1, &tex);
}

class CameraTarget : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    qzgl_aspect_set(1.0f);
  }
  void TearDown() override {
    RasterGl::TearDown();
    qzgl_target_override(0, 0, 0, 0);
    qzcfg_clear();
    qzcfg_parse_text("");
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  }
  static const QzglCameraTarget* target(const void* r) { return qzgl_camera_target_of(r); }
};

TEST_F(CameraTarget, TargetsAreSizedByTheRenderResolution) {
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  SgRaster* r = make(256, 256, kCameraTexture);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(qzgl_raster_target_begin(r, &w, &h), 1);
  EXPECT_EQ(w, 256u);
  EXPECT_EQ(h, 256u);
  ASSERT_NE(target(r), nullptr);
  EXPECT_EQ(target(r)->width, 512u);
  EXPECT_EQ(target(r)->height, 512u);
  EXPECT_EQ(qzgl_raster_find(r)->target_width, 512u);
  uint32_t tw = 0, th = 0;
  ASSERT_EQ(qzgl_target_size(&tw, &th), 1);
  EXPECT_EQ(tw, 256u);
  ASSERT_EQ(qzgl_target_pixel_size(&tw, &th), 1);
  EXPECT_EQ(tw, 512u);
  EXPECT_EQ(th, 512u);
  qzgl_raster_target_end(r);
  qzgl_target_override(0, 0, 0, 0);
  ASSERT_EQ(qzgl_target_pixel_size(&tw, &th), 1);
  EXPECT_EQ(tw, 1280u);
  // A 1 x 1 camera texture at a smaller pixel size still gets a 1 x 1 target.
  ASSERT_EQ(qzgl_readback_configure(1, 320, 224), 0);
  SgRaster* dot = make(1, 1, kCameraTexture);
  ASSERT_EQ(qzgl_raster_target_begin(dot, &w, &h), 1);
  EXPECT_EQ(target(dot)->width, 1u);
  EXPECT_EQ(target(dot)->height, 1u);
  qzgl_raster_target_end(dot);
}

TEST_F(CameraTarget, AnUnchangedSizeReusesEveryGlObject) {
  SgRaster* r = make(64, 32, kCameraTexture);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(qzgl_raster_target_begin(r, &w, &h), 1);
  qzgl_raster_target_end(r);
  const QzglCameraTarget first = *target(r);
  const uint32_t texture = qzgl_raster_texture(r);
  gl_spy::install();
  gl_spy::take();
  ASSERT_EQ(qzgl_raster_target_begin(r, &w, &h), 1);
  const V calls = gl_spy::names(gl_spy::take());
  restore_gl();
  EXPECT_EQ(calls, (V{"BindFramebuffer", "Viewport"}));
  qzgl_raster_target_end(r);
  const QzglCameraTarget second = *target(r);
  EXPECT_EQ(first.colour_framebuffer, second.colour_framebuffer);
  EXPECT_EQ(first.colour_texture, second.colour_texture);
  EXPECT_EQ(first.depth_renderbuffer, second.depth_renderbuffer);
  EXPECT_EQ(first.output_framebuffer, second.output_framebuffer);
  EXPECT_EQ(qzgl_raster_texture(r), texture);
  // A new resolution rebuilds at the new size on the same names.
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  ASSERT_EQ(qzgl_raster_target_begin(r, &w, &h), 1);
  EXPECT_EQ(target(r)->width, 128u);
  EXPECT_EQ(target(r)->colour_framebuffer, first.colour_framebuffer);
  qzgl_raster_target_end(r);
}

TEST_F(CameraTarget, ANinthCameraTextureGetsNoTargetUntilOneIsDestroyed) {
  std::vector<SgRaster*> rs;
  uint32_t w = 0, h = 0;
  for (int i = 0; i < 9; ++i) rs.push_back(make(16, 16, kCameraTexture));
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(qzgl_raster_target_begin(rs[i], &w, &h), 1) << i;
    qzgl_raster_target_end(rs[i]);
  }
  EXPECT_EQ(qzgl_raster_target_begin(rs[8], &w, &h), 0);
  EXPECT_EQ(target(rs[8]), nullptr);
  ASSERT_EQ(func_004dd2e0(nullptr, rs[3], 0), 1);
  forget(rs[3]);
  EXPECT_EQ(target(rs[3]), nullptr);
  ASSERT_EQ(qzgl_raster_target_begin(rs[8], &w, &h), 1);
  qzgl_raster_target_end(rs[8]);
  // After the destroy the frame target is bound again.
  GLint fb = 0;
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
  EXPECT_EQ(GLuint(fb), qzgl_readback_framebuffer());
}

TEST_F(CameraTarget, TheResolveTurnsThePictureSoTextureRowZeroIsItsTop) {
  SgRaster* r = make(32, 16, kCameraTexture);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  qzgl_raster_target_clear(r, GL_COLOR_BUFFER_BIT, grey);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(qzgl_raster_target_begin(r, &w, &h), 1);
  const QzglCameraTarget* t = target(r);
  const int W = int(t->width), H = int(t->height);
  // At the console's frame size the target is the raster's (the texels below lie inside it).
  ASSERT_EQ(W, 32);
  ASSERT_EQ(H, 16);
  paint(t->colour_framebuffer, 0, 0, W, H, {10, 20, 30, 255});
  paint(t->colour_framebuffer, 0, H - 2, W, H, {250, 0, 0, 255});  // the top two rows
  qzgl_raster_target_end(r);
  const Px px = read_texture(qzgl_raster_texture(r), W, H);
  EXPECT_EQ(texel(px, W, 5, 0), (Px{250, 0, 0, 255}));
  EXPECT_EQ(texel(px, W, 5, 1), (Px{250, 0, 0, 255}));
  EXPECT_EQ(texel(px, W, 5, 2), (Px{10, 20, 30, 255}));
  EXPECT_EQ(texel(px, W, 5, H - 1), (Px{10, 20, 30, 255}));
  GLint fb = 0;
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
  EXPECT_EQ(GLuint(fb), qzgl_readback_framebuffer());
}

TEST_F(CameraTarget, ATargetAboveTheLimitsIsRefusedWithItsLine) {
  GLint limit = 0;
  qzgl_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  SgRaster* r = make(limit + 1, 1, kCameraTexture);
  ASSERT_NE(r, nullptr);
  testing::internal::CaptureStderr();
  uint32_t w = 0, h = 0;
  EXPECT_EQ(qzgl_raster_target_begin(r, &w, &h), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string want = "qzgl_raster: cannot allocate " + std::to_string(limit + 1) + "x1 camera target for virtual " +
                           std::to_string(limit + 1) + "x1 (texture limit " + std::to_string(limit);
  EXPECT_NE(err.find(want), std::string::npos) << err;
}

TEST_F(CameraTarget, FrameCopiesAreNativeSizedUnlessFeedbackIsFull) {
  void* frame2 = qzgl_frame_raster(2);
  ASSERT_NE(frame2, nullptr);
  EXPECT_EQ(qz_guest_read32(kQzglFrameRasterWord), qz_h2g(frame2));
  EXPECT_EQ(qz_guest_read32(kQzglFrameRaster1Word), qz_h2g(qzgl_frame_raster(1)));
  EXPECT_EQ(func_004e3630(), qz_h2g(frame2));
  EXPECT_EQ(qzgl_raster_is_frame(qz_h2g(frame2)), 1);
  EXPECT_EQ(qzgl_frame_rasters_open(), qz_h2g(frame2));  // a second open keeps them
  ASSERT_EQ(qzgl_readback_configure(1, 1920, 1080), 0);
  // (Each copy is looked at through a read of the raster, which is when it is made.)
  qzgl_frame_rasters_present();
  const QzglRasterRecord* rec = qzgl_raster_find(frame2);
  ASSERT_NE(qzgl_raster_texture(frame2), 0u);
  EXPECT_EQ(rec->target_width, qzgl_aspect_native_width);
  EXPECT_EQ(rec->target_height, 448u);
  qzcfg_clear();
  qzcfg_parse_text("[video]\nfeedback = FULL\n");
  qzgl_frame_rasters_present();
  ASSERT_NE(qzgl_raster_texture(frame2), 0u);
  EXPECT_EQ(rec->target_width, 1920u);
  EXPECT_EQ(rec->target_height, 1080u);
  // Frame raster 1 is copied on every request.
  ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  void* frame1 = qzgl_frame_raster(1);
  gl_test_fill_target(40, 50, 60);
  Px px = read_texture(qzgl_raster_texture(frame1), 640, 448);
  EXPECT_EQ(texel(px, 640, 320, 200), (Px{40, 50, 60, 255}));
  gl_test_fill_target(70, 80, 90);
  px = read_texture(qzgl_raster_texture(frame1), 640, 448);
  EXPECT_EQ(texel(px, 640, 320, 200), (Px{70, 80, 90, 255}));
  // Frame raster 2 only at present.
  const Px before = read_texture(qzgl_raster_texture(frame2), 640, 448);
  EXPECT_NE(texel(before, 640, 320, 200), (Px{70, 80, 90, 255}));
  qzgl_frame_rasters_present();
  px = read_texture(qzgl_raster_texture(frame2), 640, 448);
  EXPECT_EQ(texel(px, 640, 320, 200), (Px{70, 80, 90, 255}));
}

// The frame's top (the last GL row of the frame target, the first row of its read-back) is
// texture row 0 of frame raster 2, where v = 0 samples.
TEST_F(CameraTarget, FrameRasterTwoHoldsTheMarkerFrameTopRowFirst) {
  gl_test_fill_target(0, 0, 96);
  paint(qzgl_readback_framebuffer(), 0, 448 - 32, 640, 448, {255, 200, 0, 255});  // a bar along the top
  paint(qzgl_readback_framebuffer(), 0, 448 - 64, 64, 448 - 32, {0, 255, 0, 255});  // a block under it, left
  std::vector<uint8_t> shown(640 * 448 * 4);
  ASSERT_EQ(qzgl_readback_rgba(640, 448, shown.data()), 0);
  EXPECT_EQ(texel(shown, 640, 10, 0), (Px{255, 200, 0, 255}));
  ASSERT_NE(qzgl_frame_rasters_open(), 0u);  // (the words again, whatever ran before)
  ASSERT_NE(func_004e3630(), 0u);            // the game has the raster, so presents copy into it
  qzgl_frame_rasters_present();
  const Px px = read_texture(qzgl_raster_texture(qzgl_frame_raster(2)), 640, 448);
  EXPECT_EQ(texel(px, 640, 10, 0), (Px{255, 200, 0, 255}));
  EXPECT_EQ(texel(px, 640, 10, 40), (Px{0, 255, 0, 255}));
  EXPECT_EQ(texel(px, 640, 100, 40), (Px{0, 0, 96, 255}));
  EXPECT_EQ(texel(px, 640, 10, 447), (Px{0, 0, 96, 255}));
  EXPECT_EQ(px, shown);
  EXPECT_TRUE(put_test_png("frame-raster-2.png", px.data(), 640, 448));
}

// Until the game fetches frame raster 2 (or binds it), nobody can see its texture and presents
// skip the copy; from the fetch on, every present copies the frame again.
TEST_F(CameraTarget, PresentsCopyIntoFrameRasterTwoOnlyOnceTheGameHasIt) {
  ASSERT_NE(qzgl_frame_rasters_open(), 0u);  // (the words again, whatever ran before)
  void* frame2 = qzgl_frame_raster(2);
  ASSERT_NE(frame2, nullptr);
  const QzglRasterRecord* rec = qzgl_raster_find(frame2);
  ASSERT_NE(rec, nullptr);
  // What a read of the raster finds once the game has it (the read makes the held copy).
  auto frame2_texel = [&]() -> Px {
    if (qzgl_frame_raster_copied_at_present()) qzgl_raster_texture(frame2);
    if (!rec->texture) return Px{0, 0, 0, 0};
    return texel(read_texture(rec->texture, 640, 448), 640, 320, 200);
  };
  qzgl_frame_raster_use_reset();
  gl_test_fill_target(13, 17, 19);
  qzgl_frame_rasters_present();
  EXPECT_EQ(qzgl_frame_raster_copied_at_present(), 0);
  EXPECT_NE(frame2_texel(), (Px{13, 17, 19, 255}));
  EXPECT_EQ(func_004e3630(), qz_h2g(frame2));
  EXPECT_EQ(qzgl_frame_raster_copied_at_present(), 1);
  qzgl_frame_rasters_present();
  EXPECT_EQ(frame2_texel(), (Px{13, 17, 19, 255}));
  gl_test_fill_target(23, 29, 31);
  qzgl_frame_rasters_present();  // no new fetch needed
  EXPECT_EQ(frame2_texel(), (Px{23, 29, 31, 255}));
  // A bind as a texture puts it in use too.
  qzgl_frame_raster_use_reset();
  EXPECT_NE(qzgl_raster_texture(frame2), 0u);
  EXPECT_EQ(qzgl_frame_raster_copied_at_present(), 1);
  gl_test_fill_target(37, 41, 43);
  qzgl_frame_rasters_present();
  EXPECT_EQ(frame2_texel(), (Px{37, 41, 43, 255}));
}

// A frame's start as the camera clear makes it: the clear colour, then the clear of colour and
// depth through the camera's clear service (the frame target bound).
void frame_clear(uint8_t r, uint8_t g, uint8_t b) {
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_camera_services().clear_colour((r + 0.25f) / 255.0f, (g + 0.25f) / 255.0f, (b + 0.25f) / 255.0f, 1.0f);
  qzgl_camera_services().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A draw into the frame: its gate (every draw of the renderer passes it first), then its pixels.
void frame_draw(int x0, int y0, int x1, int y1, const Px& rgba) {
  ASSERT_TRUE(qzgl_gl_prepare_draw());
  paint(qzgl_readback_framebuffer(), x0, y0, x1, y1, rgba);
}

// A draw that reads frame raster 2: its texture, as the texture bind asks for it, into a corner
// of the frame.
Px frame_draw_from_raster_two(int w, int h) {
  EXPECT_TRUE(qzgl_gl_prepare_draw());
  const GLuint texture = qzgl_raster_texture(qzgl_frame_raster(2));
  const QzglRasterRecord* rec = qzgl_raster_find(qzgl_frame_raster(2));
  const Px seen = read_texture(texture, int(rec->target_width), int(rec->target_height));
  GLuint fb = 0;
  qzgl_glGenFramebuffers(1, &fb);
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
  qzgl_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glBlitFramebuffer(0, 0, GLint(rec->target_width), GLint(rec->target_height), 0, 0, w / 4, h / 4,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glDeleteFramebuffers(1, &fb);
  return seen;
}

struct FrameRun {
  std::vector<Px> seen;    // what each read of frame raster 2 found, in order
  std::vector<Px> shown;   // each frame's picture at its present
  uint64_t copies = 0;     // copies into frame raster 2 over the run
};

// Seven frames at 1280 x 960 (frame raster 2 a native-size, filtered copy): frames that read the
// raster after their own drawing, before it, after a draw with no clear first, after a frame that
// drew nothing, and frames that do not read it at all.
FrameRun run_frames(bool deferred) {
  constexpr int W = 1280, H = 960;
  FrameRun run;
  EXPECT_EQ(qzgl_readback_configure(1, W, H), 0);
  EXPECT_NE(qzgl_frame_rasters_open(), 0u);
  EXPECT_NE(func_004e3630(), 0u);  // the game has the raster
  qzgl_frame_raster_defer_copy(deferred ? 1 : 0);
  const uint64_t copies0 = qzgl_frame_raster2_copies();
  auto present = [&] {
    qzgl_frame_rasters_present();
    Px px(size_t(W) * H * 4);
    EXPECT_EQ(qzgl_readback_rgba(W, H, px.data()), 0);
    run.shown.push_back(px);
  };
  // 0 and 1: drawn, not read.
  frame_clear(200, 10, 10);
  frame_draw(0, 0, 300, 200, {10, 220, 10, 255});
  present();
  frame_clear(10, 10, 200);
  frame_draw(600, 500, 1280, 960, {250, 250, 0, 255});
  present();
  // 2: reads the raster after drawing its own picture (it finds frame 1's).
  frame_clear(90, 90, 90);
  frame_draw(100, 100, 700, 400, {0, 200, 200, 255});
  run.seen.push_back(frame_draw_from_raster_two(W, H));
  present();
  // 3: draws before any clear, then reads (frame 2's).
  frame_draw(0, 800, 1280, 960, {255, 0, 255, 255});
  run.seen.push_back(frame_draw_from_raster_two(W, H));
  present();
  // 4: reads right after its clear (frame 3's).
  frame_clear(30, 60, 90);
  run.seen.push_back(frame_draw_from_raster_two(W, H));
  frame_draw(500, 0, 900, 300, {255, 255, 255, 255});
  present();
  // 5: nothing drawn; 6: reads (frame 5's picture, which is frame 4's).
  present();
  frame_clear(0, 0, 0);
  run.seen.push_back(frame_draw_from_raster_two(W, H));
  present();
  run.copies = qzgl_frame_raster2_copies() - copies0;
  qzgl_frame_raster_defer_copy(1);
  return run;
}

// The copy made when the next frame reads frame raster 2 holds what the copy at present held:
// every read and every picture the same, byte for byte, as with the copy made at each present.
TEST_F(CameraTarget, AFrameThatReadsFrameRasterTwoFindsThePreviousFrameAsACopyAtPresentWould) {
  const FrameRun eager = run_frames(false);
  const FrameRun deferred = run_frames(true);
  ASSERT_EQ(eager.seen.size(), 4u);
  ASSERT_EQ(deferred.seen.size(), 4u);
  ASSERT_EQ(deferred.shown.size(), eager.shown.size());
  for (size_t i = 0; i < eager.seen.size(); ++i) EXPECT_TRUE(deferred.seen[i] == eager.seen[i]) << "read " << i;
  for (size_t i = 0; i < eager.shown.size(); ++i) EXPECT_TRUE(deferred.shown[i] == eager.shown[i]) << "frame " << i;
  // What frame 2 found is frame 1 (its picture top row first, at native size): frame 1's blue
  // ground at the left, its yellow block at the top right; not frame 2's own grey or cyan.
  const uint32_t nw = qzgl_aspect_native_width;
  EXPECT_EQ(texel(deferred.seen[0], int(nw), 20, 20), (Px{10, 10, 200, 255}));
  EXPECT_EQ(texel(deferred.seen[0], int(nw), 20, 440), (Px{10, 10, 200, 255}));
  EXPECT_EQ(texel(deferred.seen[0], int(nw), int(nw) - 20, 20), (Px{250, 250, 0, 255}));
  // Frame 3 found frame 2's grey (its own magenta band came after the copy); frame 4 found the
  // band.
  EXPECT_EQ(texel(deferred.seen[1], int(nw), int(nw) - 20, 220), (Px{90, 90, 90, 255}));
  EXPECT_EQ(texel(deferred.seen[2], int(nw), int(nw) / 2, 10), (Px{255, 0, 255, 255}));
  // Frame 6 found frame 4's white block (frame 5 drew nothing).
  EXPECT_EQ(texel(deferred.seen[3], int(nw), 700 * int(nw) / 1280, 440), (Px{255, 255, 255, 255}));
  // One copy for each frame that read the raster, against one at each of the seven presents.
  EXPECT_EQ(eager.copies, 7u);
  EXPECT_EQ(deferred.copies, 4u);
  EXPECT_TRUE(put_test_png("frame-raster-2-read-by-the-next-frame.png", deferred.seen[0].data(), nw, 448));
}

// Frames that never read frame raster 2 make no copy into it, however many are presented.
TEST_F(CameraTarget, FramesThatDoNotReadFrameRasterTwoMakeNoCopy) {
  ASSERT_NE(qzgl_frame_rasters_open(), 0u);
  ASSERT_NE(func_004e3630(), 0u);
  const uint64_t before = qzgl_frame_raster2_copies();
  for (int i = 0; i < 20; ++i) {
    frame_clear(uint8_t(i * 10), 40, 50);
    frame_draw(0, 0, 64, 64, {255, 255, 255, 255});
    qzgl_frame_rasters_present();
  }
  EXPECT_EQ(qzgl_frame_raster2_copies(), before);
  // The first read makes the one copy, of the last frame presented.
  frame_clear(1, 2, 3);
  const Px px = read_texture(qzgl_raster_texture(qzgl_frame_raster(2)), 640, 448);
  EXPECT_EQ(qzgl_frame_raster2_copies(), before + 1);
  EXPECT_EQ(texel(px, 640, 320, 200), (Px{190, 40, 50, 255}));
  qzgl_raster_texture(qzgl_frame_raster(2));  // a second read in the same frame copies nothing
  EXPECT_EQ(qzgl_frame_raster2_copies(), before + 1);
}

TEST_F(CameraTarget, TheTargetSizeOfAZeroFrameTargetWithAWindowIs640By448) {
  ASSERT_NE(qzpc_pad_sdl_window(), nullptr);
  uint32_t pw = 0, ph = 0, vw = 0, vh = 0;
  qzgl_readback_pixel_size(&pw, &ph);
  qzgl_readback_virtual_size(&vw, &vh);
  qzgl_readback_context_lost();  // forgets the target: 0 x 0
  uint32_t w = 0, h = 0;
  EXPECT_EQ(qzgl_target_size(&w, &h), 1);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 448u);
  EXPECT_EQ(qzgl_target_pixel_size(&w, &h), 1);  // the window's drawable size
  EXPECT_GT(w, 0u);
  qzgl_target_override(320, 200, 0, 0);  // an override without pixel size
  EXPECT_EQ(qzgl_target_size(&w, &h), 1);
  EXPECT_EQ(w, 320u);
  EXPECT_EQ(qzgl_target_pixel_size(&w, &h), 0);
  qzgl_target_override(0, 0, 0, 0);
  ASSERT_EQ(qzgl_readback_target_create(pw, ph, vw, vh), 0);
}

// In a fresh process without a program window, a 0 x 0 frame target has no size to give.
TEST(TargetRectDeathTest, WithoutAWindowAZeroFrameTargetHasNoSize) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        uint32_t w = 7;
        uint32_t h = 7;
        if (qzpc_pad_sdl_window()) exit(2);
        if (qzgl_target_size(&w, &h) != 0 || w != 7) exit(3);
        if (qzgl_target_pixel_size(&w, &h) != 0) exit(4);
        qzgl_target_override(100, 50, 200, 100);
        if (qzgl_target_size(&w, &h) != 1 || w != 100 || h != 50) exit(5);
        if (qzgl_target_pixel_size(&w, &h) != 1 || w != 200 || h != 100) exit(6);
        fprintf(stderr, "no size\n");
        exit(0);
      },
      testing::ExitedWithCode(0), "no size");
}

// Border addressing: native clamp-to-border on desktop GL, emulated in the shader on ES 3.0.
TEST_F(CameraTarget, BorderAddressingIsNativeOnDesktopAndEmulatedOnEs) {
  // The emulation's line is said once a process: where it is emulated, the case runs in a fresh
  // child of the binary.
  if (!qzgl_gl_border_native() && !case_runs_fresh()) return;
  SgRaster* r = make(4, 4, 0x0504);
  ASSERT_EQ(fill(r, Px(64, 9)), 1);
  // ES 3.0 without a border-clamp extension emulates (the ES test process makes the driver such).
  const bool es = !qzgl_gl_border_native();
  EXPECT_EQ(es, qzgl_gl_is_es() && qzgl_gl_version_major() * 10 + qzgl_gl_version_minor() < 32 &&
                    !qzgl_gl_has_extension("GL_EXT_texture_border_clamp") &&
                    !qzgl_gl_has_extension("GL_OES_texture_border_clamp"));
  gl_spy::install();
  gl_spy::take();
  testing::internal::CaptureStderr();
  ASSERT_EQ(qzgl_texture_bind_sampler(r, qzgl_sampler_word(2, 4, 1)), 1);
  const uint32_t linear_mode = qzgl_texture_border_mode();
  const std::vector<gl_spy::Call> calls = gl_spy::take();
  ASSERT_EQ(qzgl_texture_bind_sampler(r, qzgl_sampler_word(1, 4, 1)), 1);
  const uint32_t nearest_mode = qzgl_texture_border_mode();
  gl_spy::take();
  const std::string err = testing::internal::GetCapturedStderr();
  restore_gl();
  EXPECT_EQ(qzgl_texture_samples_border(), 1);
  std::vector<std::vector<uint64_t>> params;
  for (const gl_spy::Call& c : calls)
    if (c.name == "TexParameteri") params.push_back({c.a[1], c.a[2]});
  const std::string line = "qzgl: texture border addressing, emulated in the shader\n";
  if (es) {
    EXPECT_EQ(linear_mode, 3u + 16u);
    EXPECT_EQ(nearest_mode, 3u);
    EXPECT_EQ(params, (std::vector<std::vector<uint64_t>>{{GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                                          {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
                                                          {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                                                          {GL_TEXTURE_MAG_FILTER, GL_LINEAR}}));
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
  } else {
    EXPECT_EQ(linear_mode, 0u);
    EXPECT_EQ(nearest_mode, 0u);
    EXPECT_EQ(params, (std::vector<std::vector<uint64_t>>{{GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER},
                                                          {GL_TEXTURE_WRAP_T, GL_REPEAT},
                                                          {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                                                          {GL_TEXTURE_MAG_FILTER, GL_LINEAR}}));
    EXPECT_EQ(err.find(line), std::string::npos) << err;
  }
}

TEST_F(CameraTarget, CameraTexturesAndTheClampOverrideSampleClamped) {
  SgRaster* plain = make(4, 4, 0x0504);
  SgRaster* cam = make(4, 4, kCameraTexture);
  ASSERT_EQ(fill(plain, Px(64, 1)), 1);
  ASSERT_EQ(fill(cam, Px(64, 2)), 1);
  auto wraps = [&](SgRaster* r, uint32_t word) {
    gl_spy::install();
    gl_spy::take();
    EXPECT_EQ(qzgl_texture_bind_sampler(r, word), 1);
    std::vector<uint64_t> out;
    for (const gl_spy::Call& c : gl_spy::take())
      if (c.name == "TexParameteri") out.push_back(c.a[2]);
    restore_gl();
    return out;
  };
  EXPECT_EQ(wraps(cam, qzgl_sampler_word(1, 1, 2)),
            (std::vector<uint64_t>{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST}));
  EXPECT_EQ(wraps(plain, qzgl_sampler_word(1, 2, 3)),
            (std::vector<uint64_t>{GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST}));
  qzgl_gs_clamp_set(2);  // U mode 2 (region clamp), V mode 0 (repeat)
  int cu = -1, cv = -1;
  ASSERT_EQ(qzgl_gs_clamp_get(&cu, &cv), 1);
  ASSERT_EQ(cu, 2);
  EXPECT_EQ(wraps(plain, qzgl_sampler_word(2, 1, 3)),
            (std::vector<uint64_t>{GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR, GL_LINEAR}));
  qzgl_gs_clamp_clear();
  // The recorded render states build the word: U from slot 3, V from slot 2 when slot 4 is 0.
  func_004d6b90(2, 3);
  func_004d6b90(3, 2);
  func_004d6b90(4, 0);
  func_004d6b90(9, 1);
  gl_spy::install();
  gl_spy::take();
  EXPECT_EQ(qzgl_texture_bind(plain), 1);
  std::vector<uint64_t> got;
  for (const gl_spy::Call& c : gl_spy::take())
    if (c.name == "TexParameteri") got.push_back(c.a[2]);
  restore_gl();
  EXPECT_EQ(got, (std::vector<uint64_t>{GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST}));
  for (uint32_t slot : {2u, 3u, 4u, 9u}) func_004d6b90(int32_t(slot), 0);
  // A raster without a texture binds nothing.
  SgRaster* bare = make(4, 4, 0x0504);
  EXPECT_EQ(qzgl_texture_bind_sampler(bare, 0), 0);
}

// A lost context: rasters are uploaded again at once, camera targets made again at their next
// use, and the textures read back as before.
TEST_F(CameraTarget, AfterAContextLossRastersComeBackAtOnceAndTargetsAtNextUse) {
  if (!gl_test_context_loss_runs_here()) return;
  SgRaster* r = make(16, 8, 0x0104);
  Px bytes(16 * 8 * 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 5);
  ASSERT_EQ(fill(r, bytes), 1);
  const Px before = read_texture(qzgl_raster_texture(r), 16, 8);
  SgRaster* cam = make(32, 32, kCameraTexture);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(qzgl_raster_target_begin(cam, &w, &h), 1);
  qzgl_raster_target_end(cam);
  SgRaster* idle = make(4, 4, 0x0504);  // never uploaded: stays without texture

  const uint32_t recoveries = qzgl_context_recoveries();
  gl_test_lose_context();
  ASSERT_EQ(qzgl_context_recoveries(), recoveries + 1);
  ASSERT_TRUE(qzgl_context_is_current());
  EXPECT_NE(qzgl_raster_find(r)->texture, 0u);
  EXPECT_EQ(read_texture(qzgl_raster_texture(r), 16, 8), before);
  EXPECT_EQ(qzgl_raster_find(idle)->texture, 0u);
  // The camera texture's pixel block is uploaded again like any raster's; its target waits.
  EXPECT_EQ(target(cam)->colour_framebuffer, 0u);
  EXPECT_EQ(target(cam)->output_framebuffer, 0u);
  EXPECT_EQ(qzgl_raster_find(cam)->target_width, 0u);
  ASSERT_EQ(qzgl_raster_target_begin(cam, &w, &h), 1);
  EXPECT_NE(target(cam)->colour_framebuffer, 0u);
  EXPECT_NE(target(cam)->output_framebuffer, 0u);
  EXPECT_EQ(qzgl_raster_find(cam)->target_width, 32u);
  qzgl_raster_target_end(cam);
}

// What the re-upload sends: one texture definition for each raster that had a texture.
TEST_F(CameraTarget, TheReuploadDefinesTexturesOnlyForRastersThatHadOne) {
  SgRaster* a = make(8, 8, 0x0504);
  SgRaster* b = make(6, 2, 0x0204);
  ASSERT_EQ(fill(a, Px(256, 3)), 1);
  ASSERT_EQ(fill(b, Px(24, 4)), 1);
  make(4, 4, 0x0504);  // no texture yet
  gl_spy::install();
  gl_spy::take();
  qzgl_raster_context_lost();
  const std::vector<gl_spy::Call> calls = gl_spy::take();
  restore_gl();
  std::vector<std::vector<uint64_t>> defined, replaced;
  for (const gl_spy::Call& c : calls) {
    if (c.name == "TexImage2D") defined.push_back({c.a[3], c.a[4]});
    if (c.name == "TexSubImage2D") replaced.push_back({c.a[4], c.a[5]});
  }
  // The frame rasters' textures (when they had any) are left for their next copy.
  std::sort(defined.begin(), defined.end());
  EXPECT_EQ(defined, (std::vector<std::vector<uint64_t>>{{8, 2}, {8, 8}}));
  EXPECT_EQ(replaced, (std::vector<std::vector<uint64_t>>{{6, 2}}));
  // The names the spy handed out are not the context's: start again from the context.
  qzgl_raster_context_lost();
}

// Each test process runs on the GL road its environment names: desktop GL as delivered, the 3.3
// core road under MESA_GL_VERSION_OVERRIDE, or OpenGL ES 3.0.
TEST_F(CameraTarget, TheContextIsTheOneTheProcessAsksFor) {
  const char* api = getenv("QZPC_GL_API");
  const char* version = getenv("MESA_GL_VERSION_OVERRIDE");
  if (api && strcmp(api, "gles") == 0) {
    EXPECT_EQ(qzgl_gl_is_es(), 1);
    EXPECT_EQ(qzgl_gl_version_major(), 3);
    // The ES process asks for 3.0 without border clamping: the road of the shader's border.
    if (const char* es_version = getenv("MESA_GLES_VERSION_OVERRIDE"); es_version && strcmp(es_version, "3.0") == 0) {
      EXPECT_EQ(qzgl_gl_version_minor(), 0);
      EXPECT_EQ(qzgl_gl_border_native(), 0);
    }
  } else {
    EXPECT_EQ(qzgl_gl_is_es(), 0);
    if (version && strcmp(version, "3.3") == 0) {
      EXPECT_EQ(qzgl_gl_version_major(), 3);
      EXPECT_EQ(qzgl_gl_version_minor(), 3);
    }
  }
}

}  // namespace
