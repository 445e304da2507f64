// One scene of immediate-mode draws (strips of 40-byte vertices, triangle lists of 64-byte
// vertices, instanced quads of 148 bytes) drawn on llvmpipe with the render thread off and on,
// draw merging on and off, instanced merging off and the streaming ring on and off: every
// read-back equals the first pixel for pixel, and the quads have the colours the scene gave them.
// The same runs show the frame fences and the GPU frame timer working on the real driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/fences.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gpu_timer.h"
#include "platform/gl/programs.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/vertex_ring.h"
#include "platform/pad/pad_hooks.h"
#include "platform/sdl/sdl.h"

namespace {

const char kSceneVertex[] =
    "layout(location = 0) in vec2 aPos;\n"
    "layout(location = 1) in vec4 aColour;\n"
    "out vec4 vColour;\n"
    "void main() {\n"
    "    vColour = aColour;\n"
    "    gl_Position = vec4(aPos, 0.0, 1.0);\n"
    "}\n";
// One quad per instance: its rectangle and colour come from the instance's 148 bytes.
const char kInstVertex[] =
    "layout(location = 0) in vec4 aRect;\n"
    "layout(location = 1) in vec4 aColour;\n"
    "out vec4 vColour;\n"
    "void main() {\n"
    "    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
    "    vColour = aColour;\n"
    "    gl_Position = vec4(mix(aRect.xy, aRect.zw, c), 0.0, 1.0);\n"
    "}\n";
const char kSceneFragment[] = "in vec4 vColour;\nout vec4 o;\nvoid main() {\n    o = vColour;\n}\n";

constexpr int kW = 640, kH = 448;
constexpr int kCols = 8, kRows = 7, kCellW = 80, kCellH = 64;

struct SceneRgb {
  uint8_t r, g, b;
};
SceneRgb colour_of(int cell) { return SceneRgb{uint8_t(40 + cell * 3), uint8_t(250 - cell * 4), uint8_t((cell * 37) % 256)}; }

// The cell's rectangle in GL pixels (origin bottom left), inset by 8 pixels.
void cell_rect(int cell, float* x0, float* y0, float* x1, float* y1) {
  const int cx = cell % kCols, cy = cell / kCols;
  *x0 = float(cx * kCellW + 8) / (kW / 2) - 1.0f;
  *x1 = float(cx * kCellW + kCellW - 8) / (kW / 2) - 1.0f;
  *y0 = float(cy * kCellH + 8) / (kH / 2) - 1.0f;
  *y1 = float(cy * kCellH + kCellH - 8) / (kH / 2) - 1.0f;
}

void put_vertex(std::vector<uint8_t>& v, size_t stride, float x, float y, SceneRgb c) {
  const size_t at = v.size();
  v.resize(at + stride, 0);
  const float f[6] = {x, y, (c.r + 0.25f) / 255.0f, (c.g + 0.25f) / 255.0f, (c.b + 0.25f) / 255.0f, 1.0f};
  memcpy(&v[at], f, sizeof f);
}

struct Scene {
  uint32_t program = 0, inst_program = 0;
  GLuint vao = 0, vbo = 0;

  void build() {
    program = qzgl_gl_build_program(kSceneVertex, kSceneFragment, "rt scene");
    inst_program = qzgl_gl_build_program(kInstVertex, kSceneFragment, "rt scene instanced");
    qzgl_glGenVertexArrays(1, &vao);
    qzgl_glGenBuffers(1, &vbo);
  }

  // The vertex layout over the buffer, at a byte offset.
  static void layout(GLsizei stride, size_t offset, bool instanced) {
    qzgl_glEnableVertexAttribArray(0);
    qzgl_glEnableVertexAttribArray(1);
    const char* base = reinterpret_cast<const char*>(offset);
    qzgl_glVertexAttribPointer(0, instanced ? 4 : 2, GL_FLOAT, GL_FALSE, stride, base);
    qzgl_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, base + (instanced ? 16 : 8));
    qzgl_glVertexAttribDivisor(0, instanced ? 1 : 0);
    qzgl_glVertexAttribDivisor(1, instanced ? 1 : 0);
  }

  // One upload and its draw: through the streaming ring when it is on, else glBufferData.
  void upload_draw(const std::vector<uint8_t>& bytes, GLsizei stride, bool instanced, GLenum mode, GLsizei count,
                   GLsizei instances) {
    const int64_t at = qzgl_ring_usable() ? qzgl_ring_put_aligned(bytes.data(), bytes.size(), 64) : -1;
    if (at >= 0) {
      qzgl_glBindBuffer(GL_ARRAY_BUFFER, qzgl_ring_buffer());
      layout(stride, size_t(at), instanced);
    } else {
      qzgl_glBindBuffer(GL_ARRAY_BUFFER, vbo);
      if (stride != last_stride_) layout(stride, 0, instanced);
      qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STREAM_DRAW);
    }
    last_stride_ = at >= 0 ? -1 : stride;
    if (instanced) qzgl_glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, instances);
    else qzgl_glDrawArrays(mode, 0, count);
  }

  void draw() {
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glDisable(GL_BLEND);
    qzgl_glDisable(GL_DEPTH_TEST);
    qzgl_glDisable(GL_CULL_FACE);
    qzgl_glClearColor(10.25f / 255, 20.25f / 255, 30.25f / 255, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT);
    qzgl_glBindVertexArray(vao);
    last_stride_ = -1;
    qzgl_glUseProgram(program);
    int cell = 0;
    // Cells 0 to 29: strips of four 40-byte vertices.
    for (; cell < 30; ++cell) {
      float x0, y0, x1, y1;
      cell_rect(cell, &x0, &y0, &x1, &y1);
      std::vector<uint8_t> v;
      const SceneRgb c = colour_of(cell);
      put_vertex(v, 40, x0, y0, c);
      put_vertex(v, 40, x1, y0, c);
      put_vertex(v, 40, x0, y1, c);
      put_vertex(v, 40, x1, y1, c);
      upload_draw(v, 40, false, GL_TRIANGLE_STRIP, 4, 0);
    }
    // Cells 30 to 41: two triangles of 64-byte vertices each.
    for (; cell < 42; ++cell) {
      float x0, y0, x1, y1;
      cell_rect(cell, &x0, &y0, &x1, &y1);
      std::vector<uint8_t> v;
      const SceneRgb c = colour_of(cell);
      put_vertex(v, 64, x0, y0, c);
      put_vertex(v, 64, x1, y0, c);
      put_vertex(v, 64, x0, y1, c);
      put_vertex(v, 64, x0, y1, c);
      put_vertex(v, 64, x1, y0, c);
      put_vertex(v, 64, x1, y1, c);
      upload_draw(v, 64, false, GL_TRIANGLES, 6, 0);
    }
    // Cells 42 to 55: instanced quads, 2 + 5 + 4 + 3 instances.
    qzgl_glUseProgram(inst_program);
    last_stride_ = -1;
    for (int n : {2, 5, 4, 3}) {
      std::vector<uint8_t> v(size_t(n) * 148, 0);
      for (int i = 0; i < n; ++i, ++cell) {
        float r[8];
        cell_rect(cell, &r[0], &r[1], &r[2], &r[3]);
        const SceneRgb c = colour_of(cell);
        r[4] = (c.r + 0.25f) / 255.0f;
        r[5] = (c.g + 0.25f) / 255.0f;
        r[6] = (c.b + 0.25f) / 255.0f;
        r[7] = 1.0f;
        memcpy(&v[size_t(i) * 148], r, sizeof r);
      }
      upload_draw(v, 148, true, GL_TRIANGLE_STRIP, 4, n);
    }
    qzgl_glVertexAttribDivisor(0, 0);
    qzgl_glVertexAttribDivisor(1, 0);
    qzgl_glBindVertexArray(0);
    qzgl_glUseProgram(0);
  }

 private:
  GLsizei last_stride_ = -1;
};

// The frame's end as the present makes it: the swap, the GL thread's frame work, the hand-over.
void end_frame() {
  SDL_Window* window = qzpc_pad_sdl_window();
  if (qzgl_rt_active()) {
    qzgl_rt_swap(window);
  } else {
    qz_sdl_gl_swap(window);
    qzgl_fence_frame_end();
    qzgl_ring_exec_frame_end();
  }
  qzgl_ring_note_frame();
  qzgl_rt_frame_end();
}

struct Config {
  const char* thread;
  const char* merge;
  const char* merge_inst;
  const char* ring;
};

const char* const kVars[] = {"QZPC_RENDER_THREAD", "QZPC_RT_MERGE", "QZPC_RT_MERGE_INST", "QZPC_STREAM_RING",
                             "QZPC_FRAMES_IN_FLIGHT"};

class RtScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    for (const char* v : kVars) {
      const char* s = getenv(v);
      saved_.push_back(s ? std::string(s) : std::string("\x01"));
    }
  }
  void TearDown() override {
    qzgl_rt_gpu_timer_enable(0);
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i] == "\x01") unsetenv(kVars[i]);
      else setenv(kVars[i], saved_[i].c_str(), 1);
    }
    reopen();
  }
  static bool reopen() {
    qzgl_context_close();
    return qzgl_context_open() == 0;
  }
  static void apply(const Config& c) {
    setenv("QZPC_RENDER_THREAD", c.thread, 1);
    setenv("QZPC_RT_MERGE", c.merge, 1);
    setenv("QZPC_RT_MERGE_INST", c.merge_inst, 1);
    setenv("QZPC_STREAM_RING", c.ring, 1);
  }
  std::vector<std::string> saved_;
};

TEST_F(RtScene, EverySwitchReadsBackTheSamePixels) {
  const Config configs[] = {
      {"0", "1", "1", "0"}, {"1", "1", "1", "0"}, {"1", "0", "1", "0"}, {"1", "1", "0", "0"},
      {"0", "1", "1", "1"}, {"1", "1", "1", "1"}, {"1", "0", "1", "1"},
  };
  std::vector<uint8_t> reference;
  for (const Config& c : configs) {
    SCOPED_TRACE(testing::Message() << "render thread " << c.thread << ", merge " << c.merge << ", instanced merge "
                                    << c.merge_inst << ", ring " << c.ring);
    apply(c);
    ASSERT_TRUE(reopen());
    ASSERT_EQ(qzgl_rt_active(), c.thread[0] == '1');
    ASSERT_EQ(qzgl_ring_usable(), c.ring[0] == '1');
    Scene scene;
    scene.build();
    ASSERT_NE(scene.program, 0u);
    ASSERT_NE(scene.inst_program, 0u);
    const QzglRtCounters before = qzgl_rt_stats();
    const QzglRingCounters ring_before = qzgl_ring_counters();
    for (int frame = 0; frame < 3; ++frame) {
      scene.draw();
      end_frame();
    }
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    ASSERT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    // The switch was taken: merged runs only with the thread and merging, ring uploads only with the ring.
    const QzglRtCounters after = qzgl_rt_stats();
    const bool merging = c.thread[0] == '1' && c.merge[0] == '1' && c.ring[0] == '0';
    EXPECT_EQ(after.merge_runs > before.merge_runs, merging);
    EXPECT_EQ(qzgl_ring_counters().uploads > ring_before.uploads, c.ring[0] == '1');
    // Every quad's centre holds its colour; the background shows between the cells.
    for (int cell = 0; cell < 56; ++cell) {
      const int gx = (cell % kCols) * kCellW + kCellW / 2, gy = (cell / kCols) * kCellH + kCellH / 2;
      const uint8_t* p = &px[(size_t(kH - 1 - gy) * kW + gx) * 4];
      const SceneRgb want = colour_of(cell);
      EXPECT_EQ(p[0], want.r) << "cell " << cell;
      EXPECT_EQ(p[1], want.g) << "cell " << cell;
      EXPECT_EQ(p[2], want.b) << "cell " << cell;
    }
    const uint8_t* gap = &px[(size_t(kH - 1 - 2) * kW + 2) * 4];
    EXPECT_EQ(gap[0], 10);
    EXPECT_EQ(gap[1], 20);
    EXPECT_EQ(gap[2], 30);
    if (reference.empty()) reference = px;
    else EXPECT_TRUE(px == reference) << "the read-back differs from the first configuration's";
  }
}

TEST_F(RtScene, FencesAndTheGpuTimerWorkOnTheRenderThread) {
  apply({"1", "1", "1", "1"});
  setenv("QZPC_FRAMES_IN_FLIGHT", "2", 1);
  ASSERT_TRUE(reopen());
  ASSERT_TRUE(qzgl_rt_active());
  EXPECT_EQ(qzgl_fence_depth(), 2);
  Scene scene;
  scene.build();
  qzgl_rt_gpu_timer_enable(1);
  const QzglFenceCounters before = qzgl_fence_counters();
  uint64_t ns = 0;
  uint32_t first = 0, count = 0;
  ASSERT_GE(qzgl_rt_gpu_timer_read(&ns, &first), 0);
  count = first;
  for (int frame = 0; frame < 40 && count - first < 3; ++frame) {
    scene.draw();
    end_frame();
    qzgl_rt_drain();
    ASSERT_GE(qzgl_rt_gpu_timer_read(&ns, &count), 0);
  }
  // Query pairs came back from llvmpipe with the frames' GPU time.
  EXPECT_GE(count - first, 3u);
  EXPECT_GT(ns, 0u);
  const QzglGpuTimerCounters t = qzgl_gpu_timer_counters();
  EXPECT_GE(t.stamped, count - first);
  EXPECT_EQ(t.disjoint, 0u);
  const QzglFenceCounters after = qzgl_fence_counters();
  EXPECT_GE(after.fenced - before.fenced, 3u);
  EXPECT_EQ(after.applied_depth, 2);
  EXPECT_EQ(after.broken, 0);
}

}  // namespace
