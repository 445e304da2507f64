// The GL call layer's state cache and error check over a spy table: which calls reach the
// "driver", in which order, and what the GS render-state mapping asks of GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "platform/gl/call_layer.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gs_render_state.h"

namespace {

std::vector<std::string> calls;
int pending_errors = 0;

std::string fmt(const char* f, long a = 0, long b = 0, long c = 0, long d = 0) {
  char buf[128];
  snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

void APIENTRY sUseProgram(GLuint p) { calls.push_back(fmt("UseProgram %ld", p)); }
void APIENTRY sBindVertexArray(GLuint v) { calls.push_back(fmt("BindVertexArray %ld", v)); }
void APIENTRY sActiveTexture(GLenum u) { calls.push_back(fmt("ActiveTexture %ld", u - GL_TEXTURE0)); }
void APIENTRY sBindTexture(GLenum, GLuint n) { calls.push_back(fmt("BindTexture %ld", n)); }
void APIENTRY sViewport(GLint x, GLint y, GLsizei w, GLsizei h) { calls.push_back(fmt("Viewport %ld %ld %ld %ld", x, y, w, h)); }
void APIENTRY sTexParameteri(GLenum, GLenum n, GLint v) { calls.push_back(fmt("TexParameteri %lx %ld", n, v)); }
void APIENTRY sDeleteTextures(GLsizei, const GLuint* n) { calls.push_back(fmt("DeleteTextures %ld", n[0])); }
void APIENTRY sUniform1i(GLint l, GLint) { calls.push_back(fmt("Uniform1i %ld", l)); }
void APIENTRY sUniform1f(GLint l, GLfloat) { calls.push_back(fmt("Uniform1f %ld", l)); }
void APIENTRY sUniform2f(GLint l, GLfloat, GLfloat) { calls.push_back(fmt("Uniform2f %ld", l)); }
void APIENTRY sUniform3f(GLint l, GLfloat, GLfloat, GLfloat) { calls.push_back(fmt("Uniform3f %ld", l)); }
void APIENTRY sUniform4f(GLint l, GLfloat, GLfloat, GLfloat, GLfloat) { calls.push_back(fmt("Uniform4f %ld", l)); }
void APIENTRY sLinkProgram(GLuint p) { calls.push_back(fmt("LinkProgram %ld", p)); }
void APIENTRY sBindBuffer(GLenum, GLuint b) { calls.push_back(fmt("BindBuffer %ld", b)); }
void APIENTRY sDeleteBuffers(GLsizei, const GLuint* b) { calls.push_back(fmt("DeleteBuffers %ld", b[0])); }
void APIENTRY sEnable(GLenum c) { calls.push_back(fmt("Enable %lx", c)); }
void APIENTRY sDisable(GLenum c) { calls.push_back(fmt("Disable %lx", c)); }
void APIENTRY sBlendFunc(GLenum a, GLenum b) { calls.push_back(fmt("BlendFunc %lx %lx", a, b)); }
void APIENTRY sBlendFuncSeparate(GLenum a, GLenum b, GLenum c, GLenum d) {
  calls.push_back(fmt("BlendFuncSeparate %lx %lx %lx %lx", a, b, c, d));
}
void APIENTRY sBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  calls.push_back(fmt("BlendColor %ld %ld %ld %ld", long(r * 1000), long(g * 1000), long(b * 1000), long(a * 1000)));
}
void APIENTRY sBlendEquation(GLenum e) { calls.push_back(fmt("BlendEquation %lx", e)); }
void APIENTRY sBlendEquationSeparate(GLenum a, GLenum b) { calls.push_back(fmt("BlendEquationSeparate %lx %lx", a, b)); }
void APIENTRY sDepthFunc(GLenum f) { calls.push_back(fmt("DepthFunc %lx", f)); }
void APIENTRY sCullFace(GLenum f) { calls.push_back(fmt("CullFace %lx", f)); }
void APIENTRY sFrontFace(GLenum f) { calls.push_back(fmt("FrontFace %lx", f)); }
void APIENTRY sDepthMask(GLboolean m) { calls.push_back(fmt("DepthMask %ld", m)); }
void APIENTRY sColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  calls.push_back(fmt("ColorMask %ld%ld%ld%ld", r, g, b, a));
}
void APIENTRY sDrawArrays(GLenum, GLint, GLsizei n) { calls.push_back(fmt("DrawArrays %ld", n)); }
void APIENTRY sDrawArraysInstanced(GLenum, GLint, GLsizei n, GLsizei) { calls.push_back(fmt("DrawArraysInstanced %ld", n)); }
void APIENTRY sDrawElements(GLenum, GLsizei n, GLenum, const void*) { calls.push_back(fmt("DrawElements %ld", n)); }
void APIENTRY sClear(GLbitfield m) { calls.push_back(fmt("Clear %lx", m)); }
void APIENTRY sCopyTexSubImage2D(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) {
  calls.push_back("CopyTexSubImage2D");
}
void APIENTRY sBlitFramebuffer(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) {
  calls.push_back("BlitFramebuffer");
}
void APIENTRY sTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {
  calls.push_back("TexImage2D");
}
void APIENTRY sTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {
  calls.push_back("TexSubImage2D");
}
GLenum APIENTRY sGetError() {
  if (pending_errors > 0) {
    --pending_errors;
    return GL_INVALID_OPERATION;
  }
  return GL_NO_ERROR;
}

// A spy table under a freshly installed state cache; the real table is loaded again afterwards.
class CallLayer : public ::testing::Test {
 protected:
  void SetUp() override {
#define SPY(name) qzgl_gl##name = s##name;
    SPY(UseProgram) SPY(BindVertexArray) SPY(ActiveTexture) SPY(BindTexture) SPY(Viewport) SPY(TexParameteri)
    SPY(DeleteTextures) SPY(Uniform1i) SPY(Uniform1f) SPY(Uniform2f) SPY(Uniform3f) SPY(Uniform4f) SPY(LinkProgram)
    SPY(BindBuffer) SPY(DeleteBuffers) SPY(Enable) SPY(Disable) SPY(BlendFunc) SPY(BlendFuncSeparate) SPY(BlendColor)
    SPY(BlendEquation) SPY(BlendEquationSeparate) SPY(DepthFunc) SPY(CullFace) SPY(FrontFace) SPY(DepthMask)
    SPY(ColorMask) SPY(DrawArrays) SPY(DrawArraysInstanced) SPY(DrawElements) SPY(Clear) SPY(CopyTexSubImage2D)
    SPY(BlitFramebuffer) SPY(TexImage2D) SPY(TexSubImage2D) SPY(GetError)
#undef SPY
    qzgl_gl_state_cache_install();
    qzgl_gl_state_cache_clear_requests();
    calls.clear();
  }
  void TearDown() override {
    calls.clear();
    // The cache's idea of the GL state is the spies': forget it, with or without a context, so
    // that a later test's real context is not taken to hold it (a colour mask left set hid every
    // green pixel of the next drawing test), and drop what the spies' draws left requested (a
    // depth, cull or scissor test a later test's first real draw would have applied).
    qzgl_gl_context_reset();
    qzgl_gl_state_cache_clear_requests();
    if (qzgl_context_handle()) {
      ASSERT_EQ(qzgl_gl_load(), 0);
    }
  }
  // The calls made since the last look.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};

using V = std::vector<std::string>;

TEST_F(CallLayer, UniformsAreCachedPerProgramLocationAndKindUntilTheProgramIsLinkedAgain) {
  qzgl_glUseProgram(5);
  qzgl_glUniform1f(3, 1.5f);
  qzgl_glUniform1f(3, 1.5f);
  EXPECT_EQ(take(), (V{"UseProgram 5", "Uniform1f 3"}));
  float f = 1.5f;
  int bits;
  memcpy(&bits, &f, 4);
  qzgl_glUniform1i(3, bits);  // the same bits, another kind
  qzgl_glUniform1i(3, bits);
  EXPECT_EQ(take(), (V{"Uniform1i 3"}));
  qzgl_glUniform4f(7, 1, 2, 3, 4);
  qzgl_glUniform4f(7, 1, 2, 3, 4);
  qzgl_glUniform4f(7, 1, 2, 3, 5);
  EXPECT_EQ(take(), (V{"Uniform4f 7", "Uniform4f 7"}));
  qzgl_glLinkProgram(5);
  qzgl_glUniform4f(7, 1, 2, 3, 5);
  EXPECT_EQ(take(), (V{"LinkProgram 5", "Uniform4f 7"}));
  // Locations from 48 and programs from 64 are never cached.
  qzgl_glUniform2f(48, 1, 1);
  qzgl_glUniform2f(48, 1, 1);
  qzgl_glUseProgram(64);
  qzgl_glUseProgram(64);
  qzgl_glUniform3f(0, 1, 1, 1);
  qzgl_glUniform3f(0, 1, 1, 1);
  EXPECT_EQ(take(), (V{"Uniform2f 48", "Uniform2f 48", "UseProgram 64", "Uniform3f 0", "Uniform3f 0"}));
}

TEST_F(CallLayer, CapabilitiesAreDeferredToTheNextDrawAndUndoneChangesNeverReachTheDriver) {
  qzgl_glDisable(GL_BLEND);
  EXPECT_TRUE(take().empty());
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"Disable be2", "DrawArrays 3"}));
  qzgl_glEnable(GL_BLEND);
  qzgl_glDisable(GL_BLEND);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"DrawArrays 3"}));
  // Seven more capabilities fill the eight slots; a ninth goes straight down on every call.
  const GLenum caps[] = {GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DITHER,
                         GL_POLYGON_OFFSET_FILL, GL_SAMPLE_COVERAGE};
  for (GLenum c : caps) qzgl_glEnable(c);
  qzgl_glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  qzgl_glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  EXPECT_EQ(take(), (V{"Enable 809e", "Enable 809e"}));
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(take().size(), 8u);  // seven enables, then the clear
}

TEST_F(CallLayer, BlendFactorsOfZeroAreApplied) {
  // GL_ZERO is 0: the blend row "zero, one" must still reach the driver.
  qzgl_glBlendFunc(GL_ZERO, GL_ONE);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"BlendFuncSeparate 0 1 0 1", "DrawArrays 3"}));
  qzgl_glBlendFuncSeparate(GL_ZERO, GL_ONE, GL_ZERO, GL_ONE);
  qzgl_glBlendEquation(GL_FUNC_ADD);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  qzgl_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"BlendEquation 8006", "DrawArrays 3", "DrawArrays 3"}));
  qzgl_glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
  qzgl_glBlendColor(0, 0, 0, 0.5f);
  qzgl_glBlendColor(0, 0, 0, 0.5f);
  qzgl_glDepthMask(GL_FALSE);
  qzgl_glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  qzgl_glDepthFunc(GL_LEQUAL);
  qzgl_glCullFace(GL_BACK);
  qzgl_glFrontFace(GL_CCW);
  qzgl_glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  EXPECT_EQ(take(), (V{"BlendColor 0 0 0 500", "BlendEquationSeparate 800b 8006", "DepthFunc 203", "CullFace 405",
                       "FrontFace 901", "DepthMask 0", "ColorMask 1010", "BlitFramebuffer"}));
  qzgl_glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(take(), (V{"CopyTexSubImage2D"}));
}

TEST_F(CallLayer, BindingsViewportAndTextureParametersSkipRepeats) {
  qzgl_glActiveTexture(GL_TEXTURE2);
  qzgl_glActiveTexture(GL_TEXTURE2);
  qzgl_glBindTexture(GL_TEXTURE_2D, 9);
  qzgl_glBindTexture(GL_TEXTURE_2D, 9);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  EXPECT_EQ(take(), (V{"ActiveTexture 2", "BindTexture 9", "TexParameteri 2801 9728"}));
  // Deleting the texture bound on unit 2 forgets the binding and its parameters.
  const GLuint nine = 9;
  qzgl_glDeleteTextures(1, &nine);
  qzgl_glBindTexture(GL_TEXTURE_2D, 9);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  EXPECT_EQ(take(), (V{"DeleteTextures 9", "BindTexture 9", "TexParameteri 2801 9728"}));
  // Names from 8192 never have their parameters cached; units above 3 clear the known unit.
  qzgl_glBindTexture(GL_TEXTURE_2D, 8192);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  qzgl_glActiveTexture(GL_TEXTURE5);
  qzgl_glBindTexture(GL_TEXTURE_2D, 3);
  qzgl_glBindTexture(GL_TEXTURE_2D, 3);
  EXPECT_EQ(take(), (V{"BindTexture 8192", "TexParameteri 2802 10497", "TexParameteri 2802 10497", "ActiveTexture 5",
                       "BindTexture 3", "BindTexture 3"}));
  qzgl_glViewport(0, 0, 8, 8);
  qzgl_glViewport(0, 0, 8, 8);
  qzgl_glBindVertexArray(4);
  qzgl_glBindVertexArray(4);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, 6);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, 6);
  const GLuint six = 6;
  qzgl_glDeleteBuffers(1, &six);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, 6);
  EXPECT_EQ(take(), (V{"Viewport 0 0 8 8", "BindVertexArray 4", "BindBuffer 6", "DeleteBuffers 6", "BindBuffer 6"}));
  int32_t vp[4];
  ASSERT_EQ(qzgl_gl_viewport(vp), 1);
  EXPECT_EQ(vp[2], 8);
  // A reset forgets everything, so the next calls reach the driver again.
  qzgl_gl_context_reset();
  EXPECT_EQ(qzgl_gl_viewport(vp), 0);
  qzgl_glViewport(0, 0, 8, 8);
  qzgl_glBindVertexArray(4);
  EXPECT_EQ(take(), (V{"Viewport 0 0 8 8", "BindVertexArray 4"}));
}

TEST_F(CallLayer, APassShieldsItsDrawAndRestoresTheGameState) {
  qzgl_glUseProgram(3);
  qzgl_glViewport(0, 0, 16, 16);
  qzgl_glEnable(GL_BLEND);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  take();
  ASSERT_EQ(qzgl_gl_pass_begin(), 1);
  EXPECT_EQ(qzgl_gl_pass_begin(), 0);
  qzgl_glUseProgram(7);
  qzgl_glViewport(1, 1, 4, 4);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 6);
  EXPECT_EQ(take(), (V{"UseProgram 7", "Viewport 1 1 4 4", "Disable be2", "Disable b71", "Disable b44",
                       "Disable c11", "ColorMask 1111", "DrawArrays 6"}));
  qzgl_gl_pass_end();
  qzgl_gl_pass_end();  // not open: nothing
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"Viewport 0 0 16 16", "UseProgram 3", "Enable be2", "DrawArrays 3"}));
}

// A pass that chooses texture units leaves the unit of the game's binds as it found it: the one
// chosen before, or the context's unit 0 when none was (the movie's planes end on unit 2).
TEST_F(CallLayer, APassLeavesTheActiveTextureUnitAsItFoundIt) {
  struct Case {
    int before;  // -1: no unit chosen yet
    V after;
  };
  const Case cases[] = {{-1, {"ActiveTexture 0", "BindTexture 5"}}, {1, {"ActiveTexture 1", "BindTexture 5"}}};
  for (const Case& c : cases) {
    qzgl_gl_context_reset();
    if (c.before >= 0) qzgl_glActiveTexture(GL_TEXTURE0 + GLenum(c.before));
    take();
    ASSERT_EQ(qzgl_gl_pass_begin(), 1);
    for (int u = 0; u < 3; ++u) {
      qzgl_glActiveTexture(GL_TEXTURE0 + GLenum(u));
      qzgl_glBindTexture(GL_TEXTURE_2D, GLuint(20 + u));
    }
    take();
    qzgl_gl_pass_end();
    qzgl_glBindTexture(GL_TEXTURE_2D, 5);
    EXPECT_EQ(take(), c.after) << c.before;
  }
}

TEST_F(CallLayer, GsBlendRowsMapToEquationFactorsAndConstant) {
  struct Row {
    uint64_t alpha;
    V want;
  };
  const Row rows[] = {
      {0x44, {"Enable be2", "BlendFuncSeparate 302 303 1 0", "BlendColor 0 0 0 0", "BlendEquation 8006"}},
      {0x48, {"BlendFuncSeparate 302 1 1 0"}},
      {0x42, {"BlendEquationSeparate 800b 8006"}},
      {0x64 | (0x40ull << 32), {"BlendFuncSeparate 8003 8004 1 0", "BlendColor 0 0 0 500", "BlendEquation 8006"}},
      {0x54, {"BlendFuncSeparate 304 305 1 0", "BlendColor 0 0 0 0"}},
      {0x88, {"BlendFuncSeparate 302 0 1 0"}},
      {0x4A, {"BlendFuncSeparate 0 1 1 0"}},
      {0x00, {"Disable be2"}},
  };
  for (const Row& r : rows) {
    qzgl_gs_alpha_apply(r.alpha);
    qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
    V want = r.want;
    want.push_back("DrawArrays 3");
    V got = take();
    std::sort(want.begin(), want.end() - 1);
    std::sort(got.begin(), got.end() - 1);
    EXPECT_EQ(got, want) << std::hex << r.alpha;
  }
  // An unmapped value blends with source alpha and says so once per process: checked in a fresh
  // process, since other suites of this one may have said it already.
  {
    FreshProcess fresh;
    EXPECT_EXIT(
        {
          const std::string err = stderr_of([] {
            qzgl_gs_alpha_apply(0x45);
            qzgl_gs_alpha_apply(0x46);
          });
          CHILD_CHECK(err == "qzgl: GS ALPHA 0x45 has no GL blend mapping; using source-alpha blend\n");
          _exit(0);
        },
        testing::ExitedWithCode(0), "");
  }
  testing::internal::CaptureStderr();
  qzgl_gs_alpha_apply(0x45);
  qzgl_gs_alpha_apply(0x46);
  testing::internal::GetCapturedStderr();
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"Enable be2", "BlendFuncSeparate 302 303 1 0", "DrawArrays 3"}));
}

TEST_F(CallLayer, DepthCullAndFrameMaskStates) {
  QzglStateSnapshot saved;
  qzgl_state_save(&saved);
  // Never-written slots: test with LEQUAL, no depth write; no culling.
  qzgl_render_state_restore(6, 0, 0);
  qzgl_render_state_restore(8, 0, 0);
  qzgl_render_state_restore(20, 0, 0);
  qzgl_depth_apply();
  qzgl_cull_apply();
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  V got = take();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (V{"DepthFunc 203", "DepthMask 0", "Disable b44", "DrawArrays 3", "Enable b71"}));
  // Write only: ALWAYS with writes; cull mode 3 culls front faces, 1 none.
  func_004d6b90(6, 0);
  func_004d6b90(8, 1);
  func_004d6b90(20, 3);
  qzgl_depth_apply();
  qzgl_cull_apply();
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  got = take();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (V{"CullFace 404", "DepthFunc 207", "DepthMask 1", "DrawArrays 3", "Enable b44", "FrontFace 901"}));
  func_004d6b90(20, 1);
  qzgl_cull_apply();
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"Disable b44", "DrawArrays 3"}));
  // TEST never + depth only writes no colour; the frame mask protects whole channels.
  SgpGsRenderStateSet(3, 0x2001);
  qzgl_frame_mask_apply();
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"ColorMask 0000", "DrawArrays 3"}));
  SgpGsRenderStateSet(3, 0);
  qzgl_frame_mask_set(0xFF00FF00);
  qzgl_frame_mask_apply();
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"ColorMask 1010", "DrawArrays 3"}));
  SgpGsRenderStateSet(3, 0x3001);  // never, RGB only: no alpha
  qzgl_frame_mask_set(0);
  qzgl_frame_mask_apply();
  qzgl_frame_mask_restore();
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"ColorMask 1111", "DrawArrays 3"}));
  qzgl_frame_mask_restore();  // nothing restricted any more: no call
  SgpGsRenderStateSet(3, 0);
  qzgl_frame_mask_apply();  // mask 0 and an ordinary test: nothing changes
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(take(), (V{"DrawArrays 3"}));
  qzgl_state_restore(&saved);
}

TEST_F(CallLayer, TheErrorCheckDrainsEveryErrorAndPrintsAtMostForty) {
  errcheck_install();
  const uint32_t before = qzgl_gl_errors_seen();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 30; ++i) {
    pending_errors = 2;
    qzgl_glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pending_errors, 0);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qzgl_gl_errors_seen() - before, 60u);
  size_t lines = 0;
  for (size_t p = err.find("qzgl: GL error 0x502 after glClear\n"); p != std::string::npos;
       p = err.find("qzgl: GL error", p + 1))
    ++lines;
  EXPECT_EQ(lines, before >= 40 ? 0u : size_t(40 - before));
}

}  // namespace
