// Sprite drawing on real GL through the immediate 2D renderer: the engine for 2D drawing with the
// matrix and vector modules (rotated sprites make a rotation matrix), the patch table bound, the
// engine words kept for the next test, the sprite-set lists empty before and after, and the
// renderer's state put back afterwards.
#pragma once
#include <memory>

#include "Presentation/spr_set.h"
#include "gl_raster_engine.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/runtime/bindings.h"
#include "raster_gl_fixture.h"
#include "sg_object_modules.h"

class SpriteGl : public RasterGl {
 protected:
  // The matrix and vector modules' data in the engine globals: clear of the raster, texture and
  // material modules.
  static constexpr int32_t kMatrixOffset = 0x3A0, kVectorOffset = 0x3E0;

  void SetUp() override {
    RasterGl::SetUp();
    qzgl_state_save(&states_);
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_2d_engine());
    ASSERT_TRUE(qzsg__sgMatrixOpen(qz_g2h(kSgEngineGlobals), kMatrixOffset, 24));
    ASSERT_TRUE(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24));
    sprResetLists();
  }
  void TearDown() override {
    qzgl_im2d_flush();
    sprResetLists();
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    qzsg__sgMatrixClose(qz_g2h(kSgEngineGlobals), kMatrixOffset, 24);
    sgtest::close_object_modules(true, false);
    kept_.reset();
    // The render states the sprites set go back to what the next test expects.
    gl_restore_drawing_state(&states_);
    RasterGl::TearDown();
  }

  std::unique_ptr<KeptEngineWords> kept_;
  QzglStateSnapshot states_{};
};
