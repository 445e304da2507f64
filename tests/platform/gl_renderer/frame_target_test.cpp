// The offscreen frame target on real GL (SDL's offscreen driver, llvmpipe): creation, resizing
// with the picture carried over, dropping, read-back and the reference comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_in_child.h"
#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/gl_load.h"
#include "temp_dir.h"

namespace {

class FrameTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    // Every test starts from the console's frame size.
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  }
  // Tests after these read back at the console's size: a resized target is not left to them.
  void TearDown() override { EXPECT_EQ(qzgl_readback_configure(1, 640, 448), 0); }
};

std::vector<uint8_t> read_target() {
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  std::vector<uint8_t> px(size_t(w) * h * 4, 0xCD);
  EXPECT_EQ(qzgl_readback_rgba(w, h, px.data()), 0);
  return px;
}

// Counts the pixels that are not the colour.
size_t pixels_off(const std::vector<uint8_t>& px, uint8_t r, uint8_t g, uint8_t b) {
  size_t off = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    if (px[i] != r || px[i + 1] != g || px[i + 2] != b) ++off;
  return off;
}

// Drawn offscreen: the binary's offscreen entries, or a child of a run on a display.
TEST_F(FrameTarget, OpenedAtTheRenderSizeAndPresentedWithoutAWindowShowsTheColour) {
  if (!case_runs_here({{"QZPC_OFFSCREEN", "1"}, {"SDL_VIDEODRIVER", "offscreen"}},
                      {"DISPLAY", "QZPC_PRESENT", "QZPC_PRESENT_FIT"}))
    return;
  EXPECT_EQ(qzgl_context_offscreen(), 1);
  EXPECT_EQ(qzgl_context_present_blit(), 0);  // the default console frame draws without fitting
  uint32_t w = 0, h = 0, vw = 0, vh = 0;
  qzgl_readback_pixel_size(&w, &h);
  qzgl_readback_virtual_size(&vw, &vh);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 448u);
  EXPECT_EQ(vw, 640u);
  EXPECT_EQ(vh, 448u);
  EXPECT_NE(qzgl_readback_framebuffer(), 0u);
  EXPECT_NE(qzgl_readback_texture(), 0u);

  gl_test_fill_target(10, 200, 30);
  const uint32_t before = qzgl_context_presented();
  qzgl_context_present();
  EXPECT_EQ(qzgl_context_presented(), before + 1);
  const auto px = read_target();
  ASSERT_EQ(px.size(), 640u * 448 * 4);
  EXPECT_EQ(pixels_off(px, 10, 200, 30), 0u);
}

// GL leaves a new texture's contents undefined; the present shows the target from the first frame
// on, so a new target starts opaque black (not the old picture, not transparent).
TEST_F(FrameTarget, ANewTargetStartsOpaqueBlack) {
  gl_test_fill_target(9, 8, 7);
  ASSERT_EQ(qzgl_readback_target_create(64, 32, 640, 448), 0);
  std::vector<uint8_t> px(64 * 32 * 4, 0xCD);
  ASSERT_EQ(qzgl_readback_rgba(64, 32, px.data()), 0);
  size_t off = 0;
  for (size_t i = 0; i < px.size(); i += 4) off += px[i] != 0 || px[i + 1] != 0 || px[i + 2] != 0 || px[i + 3] != 255;
  EXPECT_EQ(off, 0u);
}

TEST_F(FrameTarget, ReadBackIsTopRowFirst) {
  gl_test_fill_target(0, 0, 0);
  // Paint only the bottom GL row (y = 0), which is the picture's last row, with a one-row blit
  // from a red framebuffer.
  const uint32_t fb = qzgl_readback_framebuffer();
  {
    const GlTestTextureTarget red(640, 448);
    qzgl_glClearColor(1, 0, 0, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT);
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, red.framebuffer);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
    qzgl_glBlitFramebuffer(0, 0, 640, 1, 0, 0, 640, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }

  const auto px = read_target();
  const size_t last = size_t(447) * 640 * 4;
  EXPECT_EQ(px[last], 255);
  EXPECT_EQ(px[last + 1], 0);
  EXPECT_EQ(px[0], 0);  // the top row stayed black
}

TEST_F(FrameTarget, ReadBackWithAnotherSizeFailsWithoutTouchingTheBuffer) {
  std::vector<uint8_t> buf(641 * 448 * 4, 0x5A);
  EXPECT_EQ(qzgl_readback_rgba(641, 448, buf.data()), -1);
  EXPECT_EQ(qzgl_readback_rgba(640, 448, nullptr), -1);
  for (uint8_t b : buf) ASSERT_EQ(b, 0x5A);
}

TEST_F(FrameTarget, ConfiguringTheSameSizeKeepsTheObjectsAndOnlyAsksTheCheck) {
  const uint32_t fb = qzgl_readback_framebuffer(), tex = qzgl_readback_texture();
  int calls = 0;
  auto check = [](void* user) {
    ++*static_cast<int*>(user);
    return 0;
  };
  EXPECT_EQ(qzgl_readback_configure_checked(1, 640, 448, check, &calls), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(qzgl_readback_framebuffer(), fb);
  EXPECT_EQ(qzgl_readback_texture(), tex);
  // A refusing check fails the unchanged configuration.
  auto refuse = [](void*) { return 1; };
  EXPECT_EQ(qzgl_readback_configure_checked(1, 640, 448, refuse, nullptr), -1);
  EXPECT_EQ(qzgl_readback_framebuffer(), fb);
}

TEST_F(FrameTarget, ResizingCarriesThePictureOverAndARefusedCheckRollsBack) {
  gl_test_fill_target(40, 80, 120);
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 896u);
  EXPECT_EQ(pixels_off(read_target(), 40, 80, 120), 0u);

  const uint32_t fb = qzgl_readback_framebuffer();
  auto refuse = [](void*) { return 1; };
  EXPECT_EQ(qzgl_readback_configure_checked(1, 320, 224, refuse, nullptr), -1);
  qzgl_readback_pixel_size(&w, &h);
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(qzgl_readback_framebuffer(), fb);
  EXPECT_EQ(pixels_off(read_target(), 40, 80, 120), 0u);
}

TEST_F(FrameTarget, ASizeAboveTheTextureLimitKeepsTheOldTarget) {
  GLint limit = 0;
  qzgl_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  const uint32_t fb = qzgl_readback_framebuffer();
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_readback_configure(1, uint32_t(limit) + 1, 448), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: cannot allocate " + std::to_string(limit + 1) + "x448 target (texture limit"),
            std::string::npos)
      << err;
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(qzgl_readback_framebuffer(), fb);
  GLint bound = 0;
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), fb);  // the bindings were restored
}

TEST_F(FrameTarget, DroppingDrawsTheOldPictureIntoTheDefaultFramebufferAndLeavesNoTarget) {
  gl_test_fill_target(1, 2, 3);
  ASSERT_EQ(qzgl_readback_configure(0, 0, 0), 0);
  EXPECT_EQ(qzgl_readback_framebuffer(), 0u);
  EXPECT_EQ(qzgl_readback_texture(), 0u);
  uint32_t w = 1, h = 1;
  qzgl_readback_pixel_size(&w, &h);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  // Dropping again has nothing to drop and answers the check.
  auto check = [](void*) { return 7; };
  EXPECT_EQ(qzgl_readback_configure_checked(0, 0, 0, check, nullptr), 7);
  // And configuring brings a target back.
  EXPECT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  EXPECT_NE(qzgl_readback_framebuffer(), 0u);
}

// ---- Reference comparison ----

std::string write_file(const TempDir& dir, const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir.path() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

TEST(ReferenceMad, IdenticalGivesZeroAndEveryByteOffBy255GivesOneHundred) {
  TempDir dir;
  std::vector<uint8_t> frame(640 * 448 * 4), same(640 * 448 * 3), opposite(640 * 448 * 3);
  for (size_t i = 0; i < 640 * 448; ++i) {
    const uint8_t v = (i % 2) ? 255 : 0;
    for (int c = 0; c < 3; ++c) {
      frame[i * 4 + c] = v;
      same[i * 3 + c] = v;
      opposite[i * 3 + c] = uint8_t(255 - v);
    }
    frame[i * 4 + 3] = 17;  // alpha is not compared
  }
  ASSERT_EQ(same.size(), 860160u);
  double pct = -1;
  ASSERT_EQ(qzgl_reference_mad(frame.data(), 640, 448, write_file(dir, "same.rgb", same).c_str(), &pct), 0);
  EXPECT_DOUBLE_EQ(pct, 0.0);
  ASSERT_EQ(qzgl_reference_mad(frame.data(), 640, 448, write_file(dir, "opp.rgb", opposite).c_str(), &pct), 0);
  EXPECT_DOUBLE_EQ(pct, 100.0);
}

TEST(ReferenceMad, ALargerFrameIsAveragedOverTwoByTwoBlocks) {
  TempDir dir;
  // 1280 x 896 frame whose 2 x 2 blocks hold 0, 100, 200 and 100 in red: the average is 100.
  std::vector<uint8_t> frame(1280 * 896 * 4, 0);
  for (uint32_t y = 0; y < 896; ++y)
    for (uint32_t x = 0; x < 1280; ++x) frame[(size_t(y) * 1280 + x) * 4] = uint8_t(((x & 1) + (y & 1)) * 100);
  std::vector<uint8_t> ref(860160, 0);
  for (size_t i = 0; i < 640 * 448; ++i) ref[i * 3] = 100;
  double pct = -1;
  ASSERT_EQ(qzgl_reference_mad(frame.data(), 1280, 896, write_file(dir, "avg.rgb", ref).c_str(), &pct), 0);
  EXPECT_NEAR(pct, 0.0, 1e-9);
  // Red 110 everywhere in the reference: one channel of three is off by 10.
  for (size_t i = 0; i < 640 * 448; ++i) ref[i * 3] = 110;
  ASSERT_EQ(qzgl_reference_mad(frame.data(), 1280, 896, write_file(dir, "avg2.rgb", ref).c_str(), &pct), 0);
  EXPECT_NEAR(pct, 10.0 / (3 * 255) * 100, 1e-9);
}

TEST(ReferenceMad, MissingShortOrMisSizedReferencesFail) {
  TempDir dir;
  std::vector<uint8_t> frame(4 * 4 * 4, 9);
  double pct = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_reference_mad(frame.data(), 4, 4, (dir.path() + "/none.rgb").c_str(), &pct), -1);
  EXPECT_EQ(qzgl_reference_mad(frame.data(), 4, 4, write_file(dir, "odd.rgb", std::vector<uint8_t>(47)).c_str(), &pct),
            -1);
  EXPECT_EQ(qzgl_reference_mad(nullptr, 4, 4, write_file(dir, "ok.rgb", std::vector<uint8_t>(48)).c_str(), &pct), -1);
  EXPECT_EQ(qzgl_reference_mad(frame.data(), 0, 4, (dir.path() + "/ok.rgb").c_str(), &pct), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: cannot read RGB reference " + dir.path() + "/none.rgb for 4x4 pixels (expected exact size "
                     "or640x448)"),
            std::string::npos)
      << err;
  EXPECT_EQ(pct, -1);
  // The exact size of the frame is accepted.
  EXPECT_EQ(qzgl_reference_mad(frame.data(), 4, 4, (dir.path() + "/ok.rgb").c_str(), &pct), 0);
  EXPECT_NEAR(pct, 9.0 / 255 * 100, 1e-9);
}

}  // namespace

namespace {

TEST_F(FrameTarget, AResizeWithoutWaitingCarriesThePictureOverAndRefusesNothingToResize) {
  EXPECT_EQ(qzgl_readback_resize_nowait(0, 448), -1);
  const uint32_t fb = qzgl_readback_framebuffer();
  EXPECT_EQ(qzgl_readback_resize_nowait(640, 448), 0);  // unchanged
  EXPECT_EQ(qzgl_readback_framebuffer(), fb);
  gl_test_fill_target(70, 140, 210);
  ASSERT_EQ(qzgl_readback_resize_nowait(960, 672), 0);
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  EXPECT_EQ(w, 960u);
  EXPECT_EQ(h, 672u);
  EXPECT_EQ(qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  const auto px = read_target();
  size_t off = 0;  // the carried picture is filtered linearly: one step of tolerance
  for (size_t i = 0; i < px.size(); i += 4)
    if (abs(px[i] - 70) > 1 || abs(px[i + 1] - 140) > 1 || abs(px[i + 2] - 210) > 1) ++off;
  EXPECT_EQ(off, 0u);
  // Without a render thread the check is answered at once, and only once.
  int ok = -1;
  uint32_t status = 0, error = 0;
  if (!qzgl_rt_active()) {
    EXPECT_EQ(qzgl_readback_resize_result(&ok, &status, &error), 1);
  } else {
    for (int i = 0; i < 1000 && !qzgl_readback_resize_result(&ok, &status, &error); ++i) qzgl_rt_drain();
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(status, uint32_t(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_EQ(error, uint32_t(GL_NO_ERROR));
  EXPECT_EQ(qzgl_readback_resize_result(&ok, &status, &error), 0);
}

// Drawn offscreen, with no fitting into a window: the binary's offscreen entries, or a child of a
// run on a display.
TEST_F(FrameTarget, MenuBoundsCoverTheWholeDirectlyDrawnWindow) {
  if (!case_runs_here({{"QZPC_OFFSCREEN", "1"}, {"SDL_VIDEODRIVER", "offscreen"}},
                      {"DISPLAY", "QZPC_PRESENT", "QZPC_PRESENT_FIT"}))
    return;
  float b[4] = {};
  ASSERT_EQ(qzgl_context_menu_bounds(b), 1);
  EXPECT_FLOAT_EQ(b[0], 0);
  EXPECT_FLOAT_EQ(b[1], 0);
  EXPECT_FLOAT_EQ(b[2], 1);
  EXPECT_FLOAT_EQ(b[3], 1);
  float x = -1, y = -1;
  ASSERT_EQ(qzgl_context_menu_position(0.5f, 0.25f, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, 320);
  EXPECT_FLOAT_EQ(y, 112);
  EXPECT_EQ(qzgl_context_menu_position(1.5f, 0.5f, &x, &y), 0);
  EXPECT_EQ(qzgl_context_menu_position(0.5f, -0.1f, &x, &y), 0);
}

}  // namespace
