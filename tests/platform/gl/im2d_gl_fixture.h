// Immediate 2D drawing on real GL: hand-made SgIm2DVertex data drawn through the 2D programs
// (plain, AA lines, logical cells) into the frame target and read back top row first.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/aspect.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d_cells.h"
#include "platform/gl/im2d_programs.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_mesh.h"

inline SgIm2DVertex im2d_vertex(float x, float y, const float rgba[4], float z = 0) {
  SgIm2DVertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.recipZ = 1;
  v.r = rgba[0];
  v.g = rgba[1];
  v.b = rgba[2];
  v.a = rgba[3];
  return v;
}

// Corners in strip order (x0,y0), (x1,y0), (x0,y1), (x1,y1) with one colour each.
inline std::vector<SgIm2DVertex> im2d_quad(float x0, float y0, float x1, float y1, const float* c0,
                                           const float* c1 = nullptr, const float* c2 = nullptr,
                                           const float* c3 = nullptr) {
  return {im2d_vertex(x0, y0, c0), im2d_vertex(x1, y0, c1 ? c1 : c0), im2d_vertex(x0, y1, c2 ? c2 : c0),
          im2d_vertex(x1, y1, c3 ? c3 : c0)};
}

class Im2dGl : public ::testing::Test {
 protected:
  static constexpr float kIdentity[4] = {1, 1, 0, 0};

  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_EQ(qz_guest_init(), 0);
    for (const char* v : {"QZPC_IM2D_EXACT", "QZPC_GS_BLEND_IM2D_ZF", "QZPC_IM2D_PREWARM", "QZPC_IM2D_CELLSTATS"})
      unsetenv(v);
    qzgl_aspect_set(1.0f);
    reset_switches();
    SgpGsRenderStateSet(3, 0);
  }
  void TearDown() override {
    if (vao_) qzgl_glDeleteVertexArrays(1, &vao_);
    if (vbo_) qzgl_glDeleteBuffers(1, &vbo_);
    for (const char* v : {"QZPC_IM2D_EXACT", "QZPC_GS_BLEND_IM2D_ZF", "QZPC_IM2D_PREWARM", "QZPC_IM2D_CELLSTATS"})
      unsetenv(v);
    qzgl_im2d_set_builder(nullptr);
    SgpGsRenderStateSet(3, 0);
    reset_switches();
    qzgl_glDisable(GL_BLEND);
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  }
  static void reset_switches() {
    qzgl_im2d_programs_reset();
    qzgl_cells_switches_reset();
    qzgl_cells_stats_reset();
  }

  // The frame target at w x h (virtual 640x448), bound and cleared to the colour.
  void frame(uint32_t w, uint32_t h, float r = 0, float g = 0, float b = 0, float a = 0) {
    ASSERT_EQ(qzgl_readback_configure(1, w, h), 0);
    w_ = w;
    h_ = h;
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(w), GLsizei(h));
    qzgl_glDisable(GL_DEPTH_TEST);
    qzgl_glDisable(GL_BLEND);
    qzgl_glDisable(GL_CULL_FACE);
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glClearColor(r, g, b, a);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  std::vector<uint8_t> read() {
    std::vector<uint8_t> px(size_t(w_) * h_ * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(w_, h_, px.data()), 0);
    return px;
  }
  const uint8_t* at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) const {
    return &px[(size_t(y) * w_ + x) * 4];
  }

  // The vertices in this fixture's array buffer with the 2D vertex layout; with `next`, the
  // following vertex on attributes 4 to 7 and all attributes per instance (AA line segments).
  void vertices(const std::vector<SgIm2DVertex>& v, bool next = false) {
    if (!vao_) {
      qzgl_glGenVertexArrays(1, &vao_);
      qzgl_glGenBuffers(1, &vbo_);
    }
    qzgl_glBindVertexArray(vao_);
    qzgl_glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(SgIm2DVertex)), v.data(), GL_STREAM_DRAW);
    const struct {
      GLint size;
      size_t offset;
    } attrs[4] = {{3, 0}, {4, 32}, {2, 16}, {1, 24}};
    for (GLuint set = 0; set < (next ? 2u : 1u); ++set)
      for (GLuint a = 0; a < 4; ++a) {
        qzgl_glEnableVertexAttribArray(a + 4 * set);
        qzgl_glVertexAttribPointer(a + 4 * set, attrs[a].size, GL_FLOAT, GL_FALSE, GLsizei(sizeof(SgIm2DVertex)),
                                   reinterpret_cast<const void*>(attrs[a].offset + set * sizeof(SgIm2DVertex)));
        qzgl_glVertexAttribDivisor(a + 4 * set, next ? 1 : 0);
      }
  }

  int material(int aa_line, int kind) {
    return im2d_material(640, 448, w_, h_, 640, 448, kIdentity, nullptr, 0, aa_line, kind, alpha_func_, alpha_ref_,
                         &texture_);
  }
  // Plain triangles (strip or list).
  void draw_plain(const std::vector<SgIm2DVertex>& v, GLenum primitive = GL_TRIANGLE_STRIP) {
    vertices(v);
    ASSERT_EQ(material(0, 0), 1);
    qzgl_glDrawArrays(primitive, 0, GLsizei(v.size()));
  }
  // One AA line segment per consecutive vertex pair.
  void draw_lines(const std::vector<SgIm2DVertex>& v) {
    vertices(v, true);
    ASSERT_EQ(material(1, 0), 1);
    qzgl_glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(v.size() - 1));
  }
  // The draw as logical cells and leftover triangles, run by run; the cell_build result.
  int draw_cells(const std::vector<SgIm2DVertex>& v, int32_t mode = int32_t(kSgPrimTriStripType)) {
    im2d_exact_context(640, 448, w_, h_, 640, 448, kIdentity, nullptr, 0, &texture_);
    const int built = cell_build(mode, v.data(), nullptr, int32_t(v.size()));
    if (built <= 0) return built;
    qzgl_cells_upload();
    const QzglCellTransport& t = qzgl_cell_transport();
    for (int32_t i = 0; i < t.run_count; ++i) {
      if (t.runs[i].kind == 0) {
        // Leftover triangles over the draw's own vertices with the plain program.
        vertices(v);
        EXPECT_EQ(material(0, 0), 1);
        qzgl_cells_draw_triangle_run(t.runs[i]);
        continue;
      }
      last_kind_ = t.runs[i].kind;
      EXPECT_EQ(material(0, t.runs[i].kind), 1);
      qzgl_cells_draw_run(t.runs[i]);
    }
    return built;
  }

  uint32_t w_ = 0, h_ = 0;
  GLuint vao_ = 0, vbo_ = 0;
  int alpha_func_ = 0, alpha_ref_ = 0;
  int last_kind_ = -1;
  QzglIm2dTextureInfo texture_{};
};
