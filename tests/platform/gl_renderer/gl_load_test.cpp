// GL loading, capabilities and the draw gates on the delivered context and under a forced 3.3.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "case_in_child.h"
#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_load.h"
#include "platform/sdl/sdl.h"
#include "fresh_process.h"
#include "temp_dir.h"

namespace {

// The entry-point table, the loader and the environment switches are process-wide, so a test here
// that swaps one has to put it back before it ends. A failed assertion in SetUp keeps the test
// body from running, so the bodies can call through the table without checking it.
class GlLoad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl_test_open_context()); }
};

// Names are fetched one by one with glGetStringi because a core profile does not accept
// GL_EXTENSIONS in glGetString. If the driver reports none, the set is empty and each lookup
// counts 0.
std::set<std::string> extensions() {
  std::set<std::string> out;
  GLint n = 0;
  qzgl_glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) out.insert(reinterpret_cast<const char*>(qzgl_glGetStringi(GL_EXTENSIONS, GLuint(i))));
  return out;
}

TEST_F(GlLoad, TheTableHoldsEveryEntryPointAndDeleteVertexArraysIsOneOfThem) {
  // The table is four entries longer than the required set. A change to either list has to change
  // these numbers too.
  EXPECT_EQ(kQzglRequiredEntries, 77);  // with glBlendEquationSeparate
  EXPECT_EQ(kQzglTableEntries, 81);
  EXPECT_NE(qzgl_glDeleteVertexArrays, nullptr);
  EXPECT_NE(qzgl_glBlitFramebuffer, nullptr);
  EXPECT_NE(qzgl_glUniformMatrix4fv, nullptr);
}

TEST_F(GlLoad, TheDriverIsIdentifiedAsLlvmpipeDesktopGl) {
  EXPECT_EQ(qzgl_gl_is_es(), 0);
  // Only the first eight characters are compared, because the renderer string may go on with
  // version details.
  EXPECT_EQ(strncmp(qzgl_gl_renderer(), "llvmpipe", 8), 0) << qzgl_gl_renderer();
  const std::string id = qzgl_gl_driver_id();
  const std::string version = reinterpret_cast<const char*>(qzgl_glGetString(GL_VERSION));
  // The extra character takes in the separator, so the version must be the whole first field and
  // not just a prefix of it.
  EXPECT_EQ(id.substr(0, version.size() + 1), version + "|");
  // Separators on both sides make the renderer a complete inner field of the id.
  EXPECT_NE(id.find(std::string("|") + qzgl_gl_renderer() + "|"), std::string::npos);
  EXPECT_EQ(qzgl_gl_border_native(), 1);  // desktop GL has border clamping
}

// The capabilities follow the version rule and then every listed extension the driver reports.
TEST_F(GlLoad, CapabilitiesFollowTheVersionAndTheExtensions) {
  // Folds the version into one number for comparing, so 3.3 becomes 33 and 4.6 becomes 46.
  const int v = qzgl_gl_version_major() * 10 + qzgl_gl_version_minor();
  const char* forced = getenv("MESA_GL_VERSION_OVERRIDE");
  // Only the exact text "3.3" pins the version; with any other value, or none, 33 is just the
  // lower bound.
  if (forced && strcmp(forced, "3.3") == 0) EXPECT_EQ(v, 33);
  else EXPECT_GE(v, 33);
  const auto ext = extensions();
  struct Row {
    uint32_t bit;
    const char* name;
    int from_version;  // desktop version that sets it, 0 for none
    std::vector<const char*> exts;
  };
  // The row order matters: the text built below joins the names in this order and is compared
  // whole.
  const Row rows[] = {
      {kQzglCapBufferStorage, "buffer_storage", 44, {"GL_EXT_buffer_storage", "GL_ARB_buffer_storage"}},
      {kQzglCapFramebufferFetch, "framebuffer_fetch", 0,
       {"GL_EXT_shader_framebuffer_fetch", "GL_ARM_shader_framebuffer_fetch"}},
      {kQzglCapParallelCompile, "parallel_compile", 0,
       {"GL_KHR_parallel_shader_compile", "GL_ARB_parallel_shader_compile"}},
      {kQzglCapTimerQuery, "timer_query", 33, {"GL_EXT_disjoint_timer_query", "GL_ARB_timer_query"}},
      {kQzglCapMultiDraw, "multi_draw", 0,
       {"GL_EXT_multi_draw_arrays", "GL_ANGLE_multi_draw", "GL_EXT_multi_draw_indirect", "GL_ARB_multi_draw_indirect"}},
      {kQzglCapBaseVertex, "base_vertex", 32,
       {"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex", "GL_ARB_draw_elements_base_vertex"}},
      {kQzglCapProgramBinary, "program_binary", 41, {"GL_ARB_get_program_binary", "GL_OES_get_program_binary"}},
      {kQzglCapInvalidate, "invalidate", 43, {"GL_ARB_invalidate_subdata"}},
      {kQzglCapAstc, "astc", 0, {"GL_KHR_texture_compression_astc_ldr"}},
      {kQzglCapEtc2, "etc2", 43, {"GL_ARB_ES3_compatibility"}},
  };
  std::string text;
  for (const Row& r : rows) {
    // A from_version of 0 must short-circuit to false, as v >= 0 would otherwise hold for each
    // version. With v = 43, invalidate is wanted by version alone, while buffer_storage (44) still
    // needs one of its extensions.
    bool want = r.from_version && v >= r.from_version;
    for (const char* e : r.exts) want = want || ext.count(e);
    EXPECT_EQ((qzgl_gl_caps() & r.bit) != 0, want) << r.name;
    text += std::string(" ") + r.name + "=" + (want ? "1" : "0");
  }
  // The expected text has a space before each name, the first included, as in " buffer_storage=0
  // framebuffer_fetch=0".
  EXPECT_EQ(text, qzgl_gl_features_text());
  // Every 3.3 context has these two.
  EXPECT_NE(qzgl_gl_caps() & kQzglCapBaseVertex, 0u);
  EXPECT_NE(qzgl_gl_caps() & kQzglCapTimerQuery, 0u);
}

TEST_F(GlLoad, WhileDrawingIsOffClearsDoNothingButOtherCallsStillReachGl) {
  // Red 200 differs from the green clear colour in both channels checked later, so a pixel shows
  // whether a clear got through.
  gl_test_fill_target(200, 0, 0);
  qzgl_gl_set_draw(0);
  EXPECT_EQ(qzgl_gl_draw_enabled(), 0);
  // This call is not gated. The colour set here is what the last clear of the test uses, so the
  // final 255 in green also proves that it reached GL while drawing was off.
  qzgl_glClearColor(0, 1, 0, 1);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  qzgl_glViewport(1, 2, 30, 40);
  GLint vp[4] = {};
  qzgl_glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 1);
  EXPECT_EQ(vp[3], 40);
  qzgl_gl_set_draw(1);
  uint8_t px[640 * 448 * 4];
  ASSERT_EQ(qzgl_readback_rgba(640, 448, px), 0);
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[1], 0);
  // A suppressed span gates the same way, one deep; closing it draws again.
  qzgl_gl_suppress_draw(1);
  // The second request does not add a level: the single release further down is enough to let the
  // clear through.
  qzgl_gl_suppress_draw(1);
  // Undoes the small viewport set above. glClear ignores the viewport, so this has no effect on
  // the pixels checked next.
  qzgl_glViewport(0, 0, 640, 448);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(qzgl_readback_rgba(640, 448, px), 0);
  EXPECT_EQ(px[0], 200);
  qzgl_gl_suppress_draw(0);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(qzgl_readback_rgba(640, 448, px), 0);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
}

// The three draw calls are gated with the clear: while drawing is off none of them reaches the
// target, and each draws again once drawing is back on.
GLuint compile(GLenum kind, const char* text) {
  const GLuint s = qzgl_glCreateShader(kind);
  qzgl_glShaderSource(s, 1, &text, nullptr);
  qzgl_glCompileShader(s);
  GLint ok = 0;
  qzgl_glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  // Zero is never a valid shader name, so callers can test the result against it to catch a failed
  // compile.
  return ok ? s : 0;
}

TEST_F(GlLoad, WhileDrawingIsOffDrawCallsDoNothingAndDrawAgainOnceItIsOn) {
  // Makes one triangle that covers the whole target without any vertex attributes. Vertex ids 0, 1
  // and 2 give p = (0,0), (2,0) and (0,2), which become the clip positions (-1,-1), (3,-1) and
  // (-1,3).
  const GLuint vs = compile(GL_VERTEX_SHADER,
                            "#version 330 core\nvoid main() {\n"
                            "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                            "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n");
  const GLuint fs = compile(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(0, 1, 0, 1); }\n");
  ASSERT_NE(vs, 0u);
  ASSERT_NE(fs, 0u);
  const GLuint program = qzgl_glCreateProgram();
  qzgl_glAttachShader(program, vs);
  qzgl_glAttachShader(program, fs);
  qzgl_glLinkProgram(program);
  // Deleting an attached shader only marks it; GL keeps it until the program that holds it is
  // deleted.
  qzgl_glDeleteShader(vs);
  qzgl_glDeleteShader(fs);
  GLuint vao = 0, indices = 0;
  qzgl_glGenVertexArrays(1, &vao);
  // The vertex array has to be bound before the index buffer, because the element array binding is
  // stored in it. Binding it again in the loop brings the indices back, and a core profile cannot
  // draw without one.
  qzgl_glBindVertexArray(vao);
  qzgl_glGenBuffers(1, &indices);
  qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
  // Indices 0, 1, 2 give the indexed draw the same vertex ids as the array draws, so one shader
  // and one expected colour serve all three rows.
  const uint16_t tri[3] = {0, 1, 2};
  qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
  struct Row {
    const char* name;
    void (*draw)();
  } rows[] = {
      {"glDrawArrays", [] { qzgl_glDrawArrays(GL_TRIANGLES, 0, 3); }},
      {"glDrawArraysInstanced", [] { qzgl_glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1); }},
      {"glDrawElements", [] { qzgl_glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr); }},
  };
  std::vector<uint8_t> px(640 * 448 * 4);
  auto centre = [&] {
    EXPECT_EQ(qzgl_readback_rgba(640, 448, px.data()), 0);
    // Row 224, column 320 of a 640-wide image with four bytes per pixel: (224 * 640 + 320) * 4 =
    // 574720.
    const size_t at = (224 * 640 + 320) * 4;
    // Red and green are joined as single characters, since a zero byte is a legal value here and
    // would end a C string.
    return std::string(1, char(px[at])) + char(px[at + 1]);
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The target is filled again for both passes, so the green of one draw cannot be mistaken for
    // the result of the next.
    for (const int on : {0, 1}) {
      gl_test_fill_target(200, 0, 0);
      // Blending, depth testing or culling left on could alter or drop the triangle, and that
      // would look like the gate at work.
      qzgl_glDisable(GL_BLEND);
      qzgl_glDisable(GL_DEPTH_TEST);
      qzgl_glDisable(GL_CULL_FACE);
      qzgl_glUseProgram(program);
      qzgl_glBindVertexArray(vao);
      qzgl_gl_set_draw(on);
      r.draw();
      qzgl_gl_set_draw(1);
      // The explicit length of 2 keeps the zero bytes; without it the first literal would give an
      // empty string. Drawn is red 0 and green 255, not drawn is the fill's red 200 (0xc8) and
      // green 0.
      EXPECT_EQ(centre(), on ? std::string("\0\xff", 2) : std::string("\xc8\0", 2)) << "drawing " << on;
    }
  }
  qzgl_glUseProgram(0);
  qzgl_glBindVertexArray(0);
  qzgl_glDeleteBuffers(1, &indices);
  qzgl_glDeleteVertexArrays(1, &vao);
  qzgl_glDeleteProgram(program);
}

// A context of a chosen desktop version whose extension list is empty: its capabilities are the
// version rule's alone.
const char* sFakeVersion = nullptr;
// The driver's own functions are kept apart from the table, because after a load through
// versioned_loader the table holds the wrappers, and a wrapper calling through it would call
// itself without end.
decltype(qzgl_glGetString) sRealGetString = nullptr;
decltype(qzgl_glGetIntegerv) sRealGetIntegerv = nullptr;
// Reads sFakeVersion at the time of the call, so it must be set before the load. Other names, such
// as the renderer, still get the driver's answer.
const GLubyte* APIENTRY versioned_get_string(GLenum name) {
  return name == GL_VERSION ? reinterpret_cast<const GLubyte*>(sFakeVersion) : sRealGetString(name);
}
// A count of zero leaves nothing to walk with glGetStringi. Other queries, numeric version ones
// included, still get the real context's values, so the capabilities expected below depend on the
// version string being read.
void APIENTRY versioned_get_integerv(GLenum name, GLint* out) {
  if (name == GL_NUM_EXTENSIONS) *out = 0;
  else sRealGetIntegerv(name, out);
}
void* versioned_loader(const char* name) {
  if (strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(versioned_get_string);
  if (strcmp(name, "glGetIntegerv") == 0) return reinterpret_cast<void*>(versioned_get_integerv);
  return qz_sdl_gl_proc_address(name);
}

TEST_F(GlLoad, ADesktopVersionAloneGivesItsCapabilities) {
  sRealGetString = reinterpret_cast<decltype(sRealGetString)>(qz_sdl_gl_proc_address("glGetString"));
  sRealGetIntegerv = reinterpret_cast<decltype(sRealGetIntegerv)>(qz_sdl_gl_proc_address("glGetIntegerv"));
  ASSERT_NE(sRealGetString, nullptr);
  ASSERT_NE(sRealGetIntegerv, nullptr);
  // Being a destructor, this also runs when an assertion in the loop returns early. The loader is
  // reset before the load; in the other order the table would be filled with the wrappers again.
  struct Reload {  // the delivered context's own load again, whatever the rows found
    ~Reload() {
      qzgl_gl_set_loader(nullptr);
      testing::internal::CaptureStderr();
      EXPECT_EQ(qzgl_gl_load(), 0);
      testing::internal::GetCapturedStderr();
    }
  } reload;
  const uint32_t bv = kQzglCapBaseVertex, tq = kQzglCapTimerQuery, pb = kQzglCapProgramBinary;
  // Invalidate and ETC2 share one name because both arrive with 4.3.
  const uint32_t inv = kQzglCapInvalidate | kQzglCapEtc2, bs = kQzglCapBufferStorage;
  struct Row {
    const char* version;
    uint32_t caps;
  } rows[] = {
      {"3.1 Mesa", 0},
      {"3.2 (Core Profile) Mesa", bv},
      {"3.3 (Core Profile) Mesa", bv | tq},
      {"4.0 (Core Profile) Mesa", bv | tq},
      {"4.1 (Core Profile) Mesa", bv | tq | pb},
      {"4.2 (Core Profile) Mesa", bv | tq | pb},
      {"4.3 (Core Profile) Mesa", bv | tq | pb | inv},
      {"4.4 (Core Profile) Mesa", bv | tq | pb | inv | bs},
      {"4.6 (Core Profile) Mesa", bv | tq | pb | inv | bs},
  };
  qzgl_gl_set_loader(versioned_loader);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.version);
    // Has to come before the load, which asks for the version through the wrapper.
    sFakeVersion = r.version;
    testing::internal::CaptureStderr();
    ASSERT_EQ(qzgl_gl_load(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qzgl_gl_is_es(), 0);
    // The whole mask is compared, so a capability that only an extension can give, such as
    // multi_draw, fails the row if it appears. Versions 4.0 and 4.2 add nothing to the one before.
    EXPECT_EQ(qzgl_gl_caps(), r.caps);
    // Only the 3.3 and 4.0 rows have this mask, so one fixed log line fits both.
    if (r.caps == (bv | tq)) {
      EXPECT_NE(err.find("qzgl: optional features: buffer_storage=0 framebuffer_fetch=0 parallel_compile=0 "
                         "timer_query=1 multi_draw=0 base_vertex=1 program_binary=0 invalidate=0 astc=0 etc2=0\n"),
                std::string::npos)
          << err;
    }
  }
}

TEST_F(GlLoad, OptInAndFeatureSwitches) {
  setenv("QZPC_TEST_SWITCH", "1yes", 1);
  EXPECT_TRUE(qzgl_gl_opt_in("QZPC_TEST_SWITCH"));
  EXPECT_TRUE(qzgl_gl_feature("QZPC_TEST_SWITCH"));
  setenv("QZPC_TEST_SWITCH", "0", 1);
  EXPECT_FALSE(qzgl_gl_opt_in("QZPC_TEST_SWITCH"));
  EXPECT_FALSE(qzgl_gl_feature("QZPC_TEST_SWITCH"));
  setenv("QZPC_TEST_SWITCH", "", 1);
  EXPECT_FALSE(qzgl_gl_opt_in("QZPC_TEST_SWITCH"));
  EXPECT_TRUE(qzgl_gl_feature("QZPC_TEST_SWITCH"));
  unsetenv("QZPC_TEST_SWITCH");
  // The two readers part ways here: with the variable unset an opt-in stays off while a feature
  // stays on. A leading 1 or a plain 0 decides both alike.
  EXPECT_FALSE(qzgl_gl_opt_in("QZPC_TEST_SWITCH"));
  EXPECT_TRUE(qzgl_gl_feature("QZPC_TEST_SWITCH"));
}

// A loader that hides two entry points, one required and the optional one.
const char* hidden = nullptr;
// With hidden set to "required" three names come back null; with hidden null only
// glDeleteVertexArrays does, which is withheld in either mode.
void* hiding_loader(const char* name) {
  if (strcmp(name, "glBlitFramebuffer") == 0 && hidden && strcmp(hidden, "required") == 0) return nullptr;
  if (strcmp(name, "glCreateShader") == 0 && hidden && strcmp(hidden, "required") == 0) return nullptr;
  if (strcmp(name, "glDeleteVertexArrays") == 0) return nullptr;
  return qz_sdl_gl_proc_address(name);
}

// Two required entries are hidden at once, so finding both names in the output shows that the load
// does not stop at the first gap.
TEST_F(GlLoad, AMissingRequiredEntryFailsTheLoadAfterNamingEachMissingOne) {
  qzgl_gl_set_loader(hiding_loader);
  hidden = "required";
  testing::internal::CaptureStderr();
  const int rc = qzgl_gl_load();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(rc, 0);
  EXPECT_NE(err.find("qzgl: GL entry point glCreateShader not available\n"), std::string::npos) << err;
  EXPECT_NE(err.find("qzgl: GL entry point glBlitFramebuffer not available\n"), std::string::npos) << err;
  // Without the optional entry point the load succeeds and leaves it empty.
  hidden = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_gl_load(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(qzgl_glDeleteVertexArrays, nullptr);
  // Loads once more through the default loader, so that the tests after this one get a full table.
  qzgl_gl_set_loader(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_gl_load(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(qzgl_glDeleteVertexArrays, nullptr);
}

TEST(CiGate, OnlyExactLlvmpipeInSoftwareReferenceModeOrAHardwareRenderer) {
  struct Case {
    const char* mode;
    const char* hardware;
    const char* wanted;
    const char* renderer;
    int passes;
  };
  // In software-reference mode a hardware flag or a wanted name fails the case even for llvmpipe,
  // and "llvmpipex" fails despite the shared prefix. In hardware mode the flag must be set,
  // llvmpipe is refused in any letter case, and a wanted name has to occur in the renderer:
  // "radeon" fits "AMD Radeon RX 6600", "nvidia" does not.
  const Case cases[] = {
      {"software-reference", nullptr, nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", 1},
      {"software-reference", nullptr, nullptr, "llvmpipe", 1},
      {"software-reference", nullptr, nullptr, "llvmpipex", 0},
      {"software-reference", nullptr, nullptr, "softpipe", 0},
      {"software-reference", "1", nullptr, "llvmpipe", 0},
      {"software-reference", nullptr, "llvm", "llvmpipe", 0},
      {"hardware", "1", nullptr, "AMD Radeon RX 6600", 1},
      {nullptr, "1", nullptr, "AMD Radeon RX 6600", 1},
      {"", "1", "radeon", "AMD Radeon RX 6600", 1},
      {"hardware", "1", "nvidia", "AMD Radeon RX 6600", 0},
      {"hardware", "1", nullptr, "LLVMPIPE (LLVM 15)", 0},
      {"hardware", nullptr, nullptr, "AMD Radeon RX 6600", 0},
      {"hardware", "1", nullptr, "", 0},
  };
  for (const Case& c : cases) {
    // A null value removes the variable, so nothing carries over from the row before.
    auto put = [](const char* name, const char* value) {
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    };
    put("QZPC_CI_GL_MODE", c.mode);
    put("QZPC_CI_HARDWARE_GL", c.hardware);
    put("QZPC_CI_GL_RENDERER", c.wanted);
    EXPECT_EQ(qzgl_gl_ci_gate_passes(c.renderer), c.passes)
        << (c.mode ? c.mode : "unset") << " " << (c.hardware ? c.hardware : "-") << " " << c.renderer;
  }
  // Whatever these variables held before the test is not restored; later code in the process sees
  // software-reference mode with the other two unset.
  setenv("QZPC_CI_GL_MODE", "software-reference", 1);
  unsetenv("QZPC_CI_HARDWARE_GL");
  unsetenv("QZPC_CI_GL_RENDERER");
}

// The reference gate: a list of renderer names, exact in length, any letter case.
TEST(ReferenceGateDeathTest, AnotherRendererExitsWith77) {
  FreshProcess fresh;
  // The block runs in a child process, so its environment change and exit do not touch this one.
  // Reaching exit(0), because the context did not open or the gate let the renderer through, fails
  // the test, since 77 is expected. The bar is escaped because the expected output is a regular
  // expression.
  EXPECT_EXIT(
      {
        setenv("QZPC_GATE_RENDERER", "nothing|llvmpipe", 1);  // contains it, but not exactly
        if (gl_test_open_context()) qzgl_gl_load();
        exit(0);
      },
      testing::ExitedWithCode(77), "qzgl: reference renderer mismatch: requires 'nothing\\|llvmpipe', got 'llvmpipe");
}

TEST_F(GlLoad, AReferenceGateListingTheRendererInAnyCasePasses) {
  std::string upper = qzgl_gl_renderer();
  for (char& c : upper) c = char(toupper(c));
  // The match is the second name in the list, so the gate has to look past the first. The context
  // is already open, so the load below is what meets this value.
  setenv("QZPC_GATE_RENDERER", ("other|" + upper).c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_gl_load(), 0);
  testing::internal::GetCapturedStderr();
  unsetenv("QZPC_GATE_RENDERER");
}

TEST_F(GlLoad, GateLimitsComeFromTheFileForAMatchingRenderer) {
  const TempDir dir;  // the case's own folder, not the working folder
  const std::string file = dir.file("gate_limits.txt");
  const char* path = file.c_str();
  FILE* f = fopen(path, "w");
  // The radeon line does not fit the renderer and is passed over, the LLVMPIPE line matches
  // regardless of case and gives 42, and the 7 after it shows that the first match wins. Text
  // after a # is ignored, also behind a limit.
  fputs("# gate renderer limit\nshadow radeon 9\nshadow LLVMPIPE 42 # software\nshadow llvmpipe 7\n", f);
  fclose(f);
  setenv("QZPC_TEST_LIMIT", "3", 1);
  setenv("QZPC_GATE_LIMITS", path, 1);
  setenv("QZPC_GATE_NAME", "shadow", 1);
  testing::internal::CaptureStderr();
  EXPECT_STREQ(qzgl_gate_limit("QZPC_TEST_LIMIT"), "42");
  const std::string err = testing::internal::GetCapturedStderr();
  // The message quotes the pattern as spelled in the file, not the renderer's own name.
  EXPECT_EQ(err, "qzgl: gate shadow: limit 42 for a renderer matching 'LLVMPIPE' (the ctest limit is 3)\n");
  // The file has no line for this gate, so the limit falls back to the variable's own value, 3.
  setenv("QZPC_GATE_NAME", "other", 1);
  EXPECT_STREQ(qzgl_gate_limit("QZPC_TEST_LIMIT"), "3");
  unsetenv("QZPC_GATE_LIMITS");
  EXPECT_STREQ(qzgl_gate_limit("QZPC_TEST_LIMIT"), "3");
  unsetenv("QZPC_GATE_NAME");
  unsetenv("QZPC_TEST_LIMIT");
}

}  // namespace

namespace {

// The OpenGL ES 3.0 road, offscreen: in a process of its own with QZPC_GL_API=gles (its entry's,
// or a child's in a whole run).
TEST(GlLoadEs, AnEsContextIsIdentifiedAndReportsTheEsFeatures) {
  if (!case_runs_here({{"QZPC_GL_API", "gles"}, {"QZPC_OFFSCREEN", "1"}, {"SDL_VIDEODRIVER", "offscreen"}},
                      {"DISPLAY", "QZPC_PRESENT", "QZPC_PRESENT_FIT"}))
    return;
  // Opened here and not by a fixture, whose SetUp would open a context before the check above had
  // settled where the case runs.
  ASSERT_TRUE(gl_test_open_context());
  ASSERT_EQ(qzgl_gl_is_es(), 1) << qzgl_gl_driver_id();
  const char* version = reinterpret_cast<const char*>(qzgl_glGetString(GL_VERSION));
  ASSERT_EQ(strncmp(version, "OpenGL ES ", 10), 0);
  int major = 0, minor = 0;
  // The prefix "OpenGL ES " is ten characters long, so the number starts at version + 10; "OpenGL
  // ES 3.2" gives 3 and 2.
  ASSERT_EQ(sscanf(version + 10, "%d.%d", &major, &minor), 2);
  EXPECT_EQ(qzgl_gl_version_major(), major);
  EXPECT_EQ(qzgl_gl_version_minor(), minor);
  EXPECT_GE(major * 10 + minor, 30);
  const uint32_t es30 = kQzglCapProgramBinary | kQzglCapInvalidate | kQzglCapEtc2;
  // Masking first leaves other capabilities free to be on or off. Desktop GL needs 4.1 or 4.3 for
  // these three, ES has them from 3.0.
  EXPECT_EQ(qzgl_gl_caps() & es30, es30);
  // Below ES 3.2 these two depend on extensions, so nothing is expected of them there.
  if (major * 10 + minor >= 32) {
    EXPECT_NE(qzgl_gl_caps() & kQzglCapBaseVertex, 0u);
    EXPECT_NE(qzgl_gl_caps() & kQzglCapAstc, 0u);
  }
  // The frame target works on ES as on desktop GL.
  gl_test_fill_target(0, 255, 0);
  uint8_t px[640 * 448 * 4];
  ASSERT_EQ(qzgl_readback_rgba(640, 448, px), 0);
  EXPECT_EQ(px[1], 255);
}

}  // namespace
