#include "gl_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "case_in_child.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"
#include "temp_dir.h"

namespace {

// The console float mode for the whole test process, as the program runs.
class RendererEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a testing run, never a player run
    setenv("QZPC_GL_API", "gl", 0);  // the ES road has its own test process
    // The program and probe caches go to a folder of this test run, never the user's: made by
    // the first process, and taken over by the death tests' children (which start the binary
    // again and end without tearing down), so that only its maker removes it.
    if (const char* made = getenv(kDataVariable); made && *made) {
      setenv("TARVIX_DATA", made, 1);
    } else {
      data_ = new TempDir;
      setenv(kDataVariable, data_->path().c_str(), 1);
      setenv("TARVIX_DATA", data_->path().c_str(), 1);
    }
    // Without a display the frame-target tests draw through SDL's offscreen driver.
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
      // Frames drawn offscreen and only flushed: no fitting into a window. Mend: the driver is
      // the offscreen one whatever the desktop's shell named (a Wayland driver gives no context).
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      setenv("QZPC_OFFSCREEN", "1", 0);
    } else {
      setenv("QZPC_PRESENT", "blit", 0);
      setenv("QZPC_PRESENT_FIT", "integer", 0);
    }
    qzpc_trap_configure();
    qzcfg_clear();
    qzcfg_parse_text("");
    scope_ = new QzpcEeFloatModeScope;
  }
  void TearDown() override {
    if (data_) {
      unsetenv(kDataVariable);
      delete data_;
      data_ = nullptr;
    }
    delete scope_;
    scope_ = nullptr;
  }

 private:
  static constexpr const char* kDataVariable = "VANTREL_GL_TEST_DATA";
  QzpcEeFloatModeScope* scope_ = nullptr;
  TempDir* data_ = nullptr;  // the folder this process made
};

const auto* kEnvironment = ::testing::AddGlobalTestEnvironment(new RendererEnvironment);

}  // namespace

bool gl_test_open_context() {
  (void)kEnvironment;
  if (qzgl_context_handle()) return true;
  const int rc = qzgl_context_open();
  EXPECT_EQ(rc, 0) << "no GL context: the GL tests need one";
  return rc == 0 && qzgl_context_handle() != nullptr;
}

void gl_test_fill_target(uint8_t r, uint8_t g, uint8_t b) {
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  qzgl_glViewport(0, 0, GLsizei(w), GLsizei(h));
  // A quarter step above the byte: in the console's round-toward-zero mode c / 255 * 255 may fall
  // just below c and convert to c - 1.
  qzgl_glClearColor((r + 0.25f) / 255.0f, (g + 0.25f) / 255.0f, (b + 0.25f) / 255.0f, 1.0f);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
}

GlTestTextureTarget::GlTestTextureTarget(int w, int h) {
  qzgl_glGenTextures(1, &texture);
  qzgl_glBindTexture(GL_TEXTURE_2D, texture);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzgl_glGenFramebuffers(1, &framebuffer);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

GlTestTextureTarget::~GlTestTextureTarget() {
  qzgl_glDeleteFramebuffers(1, &framebuffer);
  qzgl_glDeleteTextures(1, &texture);
}

std::vector<uint8_t> gl_test_read_window(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzgl_glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL reads bottom row first.
  std::vector<uint8_t> flipped(px.size());
  for (int y = 0; y < h; ++y) memcpy(&flipped[size_t(y) * w * 4], &px[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
  return flipped;
}

bool gl_test_context_loss_runs_here() { return !getenv("QZPC_TEST_CONTEXT_LOSS") || case_runs_fresh(); }

bool gl_test_lose_context() {
  const char* at_frame = getenv("QZPC_TEST_CONTEXT_LOSS");
  if (!at_frame) {
    context_recover(0);
    return false;
  }
  const uint32_t at = uint32_t(strtoul(at_frame, nullptr, 10));
  while (qzgl_context_presented() < at) qzgl_context_present();
  return true;
}
