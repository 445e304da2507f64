// The atomic draw on the program's road: game code's guest handle ("ip") called through the
// function registry inside a camera update, the frame presented into the program window (under
// Xvfb) and the window's back buffer read just before the swap.
#include <cstdlib>

#include "../gl/atomic_gl_fixture.h"
#include "platform/gl/context.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sdl/sdl.h"

namespace {

std::vector<uint8_t> gShown;
int gShownW = 0, gShownH = 0;
QzSdlSwapFn gRealSwap = nullptr;

int capturing_swap(SDL_Window* window) {
  qz_sdl_drawable_size(window, &gShownW, &gShownH);
  gShown = gl_test_read_window(gShownW, gShownH);
  return gRealSwap(window);
}

class WindowAtomic : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    gRealSwap = qz_sdl_set_swap(capturing_swap);
  }
  void TearDown() override {
    qz_sdl_set_swap(nullptr);
    AtomicGl::TearDown();
  }
};

TEST_F(WindowAtomic, AFilledAtomicDrawnThroughItsGuestHandleIsShownInTheWindow) {
  ASSERT_NE(qzpc_pad_sdl_window(), nullptr);
  Quad q;
  q.rgba[0] = 128, q.rgba[1] = 64, q.rgba[2] = 32, q.rgba[3] = 128;
  SgpAtomic* a = atomic({q});
  auto* draw = qz_fn_call_target<int(void*)>(qz_fn_h2g(reinterpret_cast<const void*>(&qzgl_atomic_draw)),
                                             qz_fn_sig_parse("ip"));
  for (int frame = 0; frame < 10; ++frame) {
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, 640, 448);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
    ASSERT_EQ(draw(a), 1);
    ASSERT_EQ(func_004d8e80(nullptr, camera_, 0), 1);
    qzgl_context_present();
    if (gShownW == 640 && gShownH == 448) break;
  }
  ASSERT_EQ(gShownW, 640);
  ASSERT_EQ(gShownH, 448);
  // The window's rows come bottom first; the centre is the atomic's rescaled colour, a corner
  // the clear colour.
  const uint8_t* c = &gShown[(size_t(224) * 640 + 320) * 4];
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], quantised_byte(128.0 / 255.0));
  EXPECT_EQ(c[2], quantised_byte(64.0 / 255.0));
  const uint8_t* corner = &gShown[0];
  EXPECT_EQ(corner[0] | corner[1] | corner[2], 0);
}

}  // namespace
