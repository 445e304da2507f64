// Shader programs and the program cache on real GL, and the start-up probes with their cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/probes.h"
#include "platform/gl/programs.h"
#include "platform/sdl/sdl.h"

namespace fs = std::filesystem;

namespace {

const char kProgramVertex[] =
    "void main() {\n    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
const char kProgramFragment[] =
    "out vec4 o;\nvoid main() {\n    ivec2 t = ivec2(gl_FragCoord.xy);\n"
    "    o = vec4(float(t.x) * 0.25, float(t.y) * 0.25, qzGsAlpha(0.5) / 255.0, 1.0);\n}\n";

std::set<std::string> cache_files(const std::string& dir = qzgl_progcache_dir()) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

std::vector<uint8_t> draw_with(uint32_t program) {
  GLuint vao = 0;
  qzgl_glGenVertexArrays(1, &vao);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, 4, 4);
  qzgl_glDisable(GL_BLEND);
  qzgl_glDisable(GL_DEPTH_TEST);
  qzgl_glUseProgram(program);
  qzgl_glBindVertexArray(vao);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 3);
  std::vector<uint8_t> px(64);
  qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzgl_glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  qzgl_glUseProgram(0);
  qzgl_glBindVertexArray(0);
  qzgl_glDeleteVertexArrays(1, &vao);
  return px;
}

// Builds the program and tells where it came from.
uint32_t build(const char* vs, const char* fs, std::string* log) {
  testing::internal::CaptureStderr();
  const uint32_t p = qzgl_gl_build_program(vs, fs, "cache test");
  *log = testing::internal::GetCapturedStderr();
  return p;
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    unsetenv("QZPC_PROGCACHE");
    qzgl_progcache_undecided();
    // Each case starts from an empty cache folder, whatever the tests before it built or wrote.
    char dir[600];
    if (qzgl_cache_folder(dir, sizeof dir)) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    }
  }
  void TearDown() override {
    unsetenv("QZPC_PROGCACHE");
    qzgl_progcache_undecided();
    // A load run again here measures the window's sRGB on the default framebuffer and leaves it
    // bound; the tests after these draw into the frame target, bound as a frame leaves it.
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  }
};

TEST_F(Programs, BuiltProgramsAreCachedAndReloadedWithTheSamePixels) {
  std::string log;
  // The folder as the probes' programs left it: the file this build adds is its own.
  qzgl_glDeleteProgram(build(kProgramVertex, "out vec4 o;\nvoid main() { o = vec4(1.0); }\n", &log));
  const auto probes_only = cache_files();
  const uint32_t a = build(kProgramVertex, kProgramFragment, &log);
  ASSERT_NE(a, 0u);
  const std::vector<uint8_t> first = draw_with(a);
  // The driver may truncate or round its output (the probe tells which): within one byte.
  EXPECT_EQ(first[0], 0);                               // pixel (0, 0)
  EXPECT_NEAR(first[(1 * 4 + 2) * 4 + 0], 127.5, 0.5);  // x = 2: 0.5
  EXPECT_NEAR(first[(1 * 4 + 2) * 4 + 1], 63.75, 0.75);  // y = 1: 0.25
  EXPECT_NEAR(first[2], 63.5, 0.5);                     // qzGsAlpha(0.5) = 64
  qzgl_glDeleteProgram(a);
  GLint formats = 0;
  qzgl_glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats < 1) {
    // This driver keeps no binaries: the cache stays off and the folder empty.
    EXPECT_EQ(qzgl_progcache_state(), 0);
    GTEST_SKIP() << "the driver reports no program binary formats";
  }
  ASSERT_EQ(qzgl_progcache_state(), 1);
  const std::string prefix = qzgl_progcache_prefix();
  ASSERT_EQ(prefix.size(), 8u);
  const auto files = cache_files();
  std::string name;
  for (const auto& f : files)
    if (!probes_only.count(f)) name = f;
  ASSERT_EQ(files.size(), probes_only.size() + 1);
  ASSERT_EQ(name.size(), 8u + 1 + 32 + 4) << name;
  EXPECT_EQ(name.compare(0, 9, prefix + "-"), 0) << name;
  const std::string dir = qzgl_progcache_dir();
  // The same texts on the same driver: the same file, loaded from it, the same pixels.
  const uint32_t b = build(kProgramVertex, kProgramFragment, &log);
  ASSERT_NE(b, 0u);
  EXPECT_NE(log.find("qzgl: cache test program loaded from the binary cache in "), std::string::npos) << log;
  EXPECT_EQ(draw_with(b), first);
  qzgl_glDeleteProgram(b);
  EXPECT_EQ(cache_files(), files);
  // A wrong checksum: the file is deleted, the program built from source and written again.
  const std::string path = std::string(qzgl_progcache_dir()) + name;
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 48u);
  bytes[32] ^= 1;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  const uint32_t c = build(kProgramVertex, kProgramFragment, &log);
  ASSERT_NE(c, 0u);
  EXPECT_NE(log.find("program built from source"), std::string::npos) << log;
  EXPECT_EQ(draw_with(c), first);
  qzgl_glDeleteProgram(c);
  std::vector<char> rewritten;
  {
    std::ifstream in(path, std::ios::binary);
    rewritten.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Written again whole, for the same key, with its own checksum: the driver's binary itself need
  // not be the first's byte for byte (Mesa hands back another when its own shader cache, which the
  // suite keeps between runs, holds the program by then). The next build loads it, with the same
  // pixels.
  ASSERT_GT(rewritten.size(), 48u);
  EXPECT_EQ(std::string(rewritten.begin(), rewritten.begin() + 8), std::string(bytes.begin(), bytes.begin() + 8));
  EXPECT_EQ(std::string(rewritten.begin() + 16, rewritten.begin() + 32), std::string(bytes.begin() + 16, bytes.begin() + 32));
  uint64_t sum = 0;
  std::memcpy(&sum, &rewritten[32], sizeof sum);
  EXPECT_EQ(sum, qzgl_fnv1a64(&rewritten[48], rewritten.size() - 48));
  const uint32_t reloaded = build(kProgramVertex, kProgramFragment, &log);
  ASSERT_NE(reloaded, 0u);
  EXPECT_NE(log.find("qzgl: cache test program loaded from the binary cache in "), std::string::npos) << log;
  EXPECT_EQ(draw_with(reloaded), first);
  qzgl_glDeleteProgram(reloaded);
  // One character more in a source: another file.
  std::string other = kProgramFragment;
  other += " ";
  const uint32_t d = build(kProgramVertex, other.c_str(), &log);
  ASSERT_NE(d, 0u);
  qzgl_glDeleteProgram(d);
  EXPECT_EQ(cache_files().size(), files.size() + 1);
  // QZPC_PROGCACHE=0 builds from source, with the same pixels, and leaves the folder alone.
  setenv("QZPC_PROGCACHE", "0", 1);
  qzgl_progcache_undecided();
  const auto before = cache_files(dir);
  std::string third = kProgramFragment;
  third += "\n\n";
  const uint32_t e = build(kProgramVertex, third.c_str(), &log);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(qzgl_progcache_state(), 0);
  EXPECT_NE(log.find("program built from source"), std::string::npos);
  EXPECT_EQ(draw_with(e), first);
  qzgl_glDeleteProgram(e);
  EXPECT_EQ(cache_files(dir), before);
}

TEST_F(Programs, AFolderOverfullWithThisDriversFilesIsEmptiedAtTheFirstBuild) {
  std::string log;
  qzgl_glDeleteProgram(build(kProgramVertex, kProgramFragment, &log));
  if (qzgl_progcache_state() != 1) GTEST_SKIP() << "no program cache on this driver";
  const std::string dir = qzgl_progcache_dir(), prefix = qzgl_progcache_prefix();
  for (int i = 0; i < 97; ++i) std::ofstream(dir + prefix + "-junk" + std::to_string(i) + ".bin") << "x";
  std::ofstream(dir + "0000zzzz-other.bin") << "x";
  qzgl_progcache_undecided();
  qzgl_glDeleteProgram(build(kProgramVertex, kProgramFragment, &log));
  // Everything went, then this build wrote its own file again.
  const auto files = cache_files();
  EXPECT_EQ(files.size(), 1u);
  for (const auto& f : files) EXPECT_EQ(f.compare(0, 8, prefix), 0) << f;
  // A small folder keeps this driver's files and loses another driver's.
  std::ofstream(dir + "0000zzzz-other.bin") << "x";
  std::ofstream(dir + prefix + "-keep.bin") << "x";
  qzgl_progcache_undecided();
  qzgl_glDeleteProgram(build(kProgramVertex, kProgramFragment, &log));
  EXPECT_EQ(cache_files().count("0000zzzz-other.bin"), 0u);
  EXPECT_EQ(cache_files().count(prefix + "-keep.bin"), 1u);
}

// A driver that reports no binary formats: the table's integer query answers 0 for them.
void(APIENTRY* sRealGetIntegerv)(GLenum, GLint*) = nullptr;
void APIENTRY no_formats(GLenum name, GLint* out) {
  sRealGetIntegerv(name, out);
  if (name == GL_NUM_PROGRAM_BINARY_FORMATS) *out = 0;
}

TEST_F(Programs, ADriverWithoutBinaryFormatsNeverWritesCacheFiles) {
  std::string log;
  qzgl_glDeleteProgram(build(kProgramVertex, kProgramFragment, &log));  // decides the folder
  sRealGetIntegerv = qzgl_glGetIntegerv;
  qzgl_glGetIntegerv = no_formats;
  qzgl_progcache_undecided();
  std::string fresh = kProgramFragment;
  fresh += "// no formats\n";
  const uint32_t p = build(kProgramVertex, fresh.c_str(), &log);
  qzgl_glGetIntegerv = sRealGetIntegerv;
  ASSERT_NE(p, 0u);
  EXPECT_EQ(qzgl_progcache_state(), 0);
  EXPECT_NE(log.find("program built from source"), std::string::npos);
  qzgl_glDeleteProgram(p);
  qzgl_progcache_undecided();
  // Built again with the cache on, it is a new file: nothing was written before.
  const uint32_t q = build(kProgramVertex, fresh.c_str(), &log);
  qzgl_glDeleteProgram(q);
  if (qzgl_progcache_state() == 1) {
    EXPECT_NE(log.find("program built from source"), std::string::npos);
  }
}

TEST_F(Programs, CompileFailuresAndExtraPieces) {
  std::string log;
  EXPECT_EQ(build(kProgramVertex, "out vec4 o;\nvoid main() { o = undefined_thing; }\n", &log), 0u);
  EXPECT_NE(log.find("qzgl: cache test shader compile failed: "), std::string::npos) << log;
  // Extra fragment pieces come before the caller's text.
  const char* defs[] = {"#define QZ_TEST_GREEN 0.5\n"};
  const uint32_t p = qzgl_gl_build_program_defs(
      kProgramVertex, "out vec4 o;\nvoid main() { o = vec4(0.0, QZ_TEST_GREEN, 0.0, 1.0); }\n", "defs", defs, 1);
  ASSERT_NE(p, 0u);
  const auto px = draw_with(p);
  EXPECT_NEAR(px[1], 127.5, 0.5);
  qzgl_glDeleteProgram(p);
  // Without them the define is gone again.
  EXPECT_EQ(build(kProgramVertex, "out vec4 o;\nvoid main() { o = vec4(QZ_TEST_GREEN); }\n", &log), 0u);
}

// ---- Start-up probes ----

TEST_F(Programs, OnLlvmpipeTheProbesRunEveryStartAndKeepNoCache) {
  const QzglProbeRecord& r = qzgl_probe_record();
  EXPECT_EQ(qzgl_probe_use(), 0);
  EXPECT_EQ(qzgl_probe_hit(), 0);
  EXPECT_NE(r.valid & 2, 0);
  EXPECT_NE(r.valid & 4, 0);
  EXPECT_EQ(qzgl_gl_round_bias(), r.round);
  EXPECT_EQ(qzgl_gl_tie_bias(), r.edge);
  // The edge picture is a 2 x 2 square; the GS's rule puts it at rows and columns 1-2 from the top.
  const std::string pic = qzgl_probe_edge_picture();
  ASSERT_EQ(pic.size(), 19u) << pic;
  EXPECT_EQ(std::count(pic.begin(), pic.end(), '#'), 4) << pic;
  EXPECT_EQ(qzgl_gl_tie_bias(), pic != ".... .##. .##. ....") << pic;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(qzgl_progcache_dir(), ec))
    EXPECT_EQ(e.path().filename().string().find("-probes.bin"), std::string::npos);
  // What llvmpipe answers: colour output truncates (127.6/255 reads back as 127), a pixel centre
  // on a quad's edge falls on the other side than the GS's (the square lands one row lower, so
  // vertices move), and the window framebuffer does not encode sRGB: the clears of 25/255 and
  // 128/255, made in the console's toward-zero float mode, are stored truncated as 24 and 127.
  ASSERT_NE(std::string(qzgl_gl_renderer()).find("llvmpipe"), std::string::npos) << qzgl_gl_renderer();
  EXPECT_EQ(r.round, 0);
  EXPECT_EQ(r.edge, 1);
  EXPECT_EQ(pic, ".... .... .##. .##.");
  EXPECT_EQ(r.window_encoded, 0);
  EXPECT_EQ(r.window_still, 0);
  EXPECT_EQ(r.first25, 24);
  EXPECT_EQ(r.first128, 127);
  EXPECT_EQ(r.srgb_off, 1);
  EXPECT_EQ(r.valid, 7);
  EXPECT_EQ(qzgl_gl_window_srgb(), 0);
  EXPECT_TRUE(qzgl_is_software_renderer("Google SwiftShader"));
  EXPECT_TRUE(qzgl_is_software_renderer("SWIFTSHADER Device"));
  EXPECT_FALSE(qzgl_is_software_renderer("AMD Radeon RX 6600"));
}

// A loader that names the renderer as a hardware GPU, so that the probe cache is used.
const GLubyte*(APIENTRY* sRealGetString)(GLenum) = nullptr;
const char* sFakeVersion = nullptr;
const GLubyte* APIENTRY fake_get_string(GLenum name) {
  if (name == GL_RENDERER) return reinterpret_cast<const GLubyte*>("Test GPU 9000");
  if (name == GL_VERSION && sFakeVersion) return reinterpret_cast<const GLubyte*>(sFakeVersion);
  return sRealGetString(name);
}
void* fake_loader(const char* name) {
  if (strcmp(name, "glGetString") == 0) {
    sRealGetString = reinterpret_cast<decltype(sRealGetString)>(qz_sdl_gl_proc_address(name));
    return reinterpret_cast<void*>(&fake_get_string);
  }
  return qz_sdl_gl_proc_address(name);
}

TEST_F(Programs, OnAHardwareRendererTheProbeCacheIsWrittenReadAndReplacedWhenBroken) {
  const std::string mode = getenv("QZPC_CI_GL_MODE") ? getenv("QZPC_CI_GL_MODE") : "";
  unsetenv("QZPC_CI_GL_MODE");
  qzgl_gl_set_loader(fake_loader);
  const QzglProbeRecord measured_on_llvmpipe = qzgl_probe_record();
  testing::internal::CaptureStderr();
  ASSERT_EQ(qzgl_gl_load(), 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qzgl_probe_use(), 1);
  EXPECT_EQ(qzgl_probe_hit(), 0);
  const std::string path = qzgl_probe_path();
  const bool complete = qzgl_probe_record().valid == 7;
  EXPECT_EQ(fs::exists(path), complete) << log;
  if (complete) {
    EXPECT_EQ(fs::file_size(path), 80u);
    EXPECT_NE(log.find("qzgl: startup probes measured in "), std::string::npos);
    // The next start takes the results from the file.
    testing::internal::CaptureStderr();
    ASSERT_EQ(qzgl_gl_load(), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qzgl_probe_hit(), 1);
    EXPECT_NE(log.find("qzgl: startup probes from the cache in "), std::string::npos);
    EXPECT_EQ(qzgl_probe_record().round, measured_on_llvmpipe.round);
    EXPECT_EQ(qzgl_probe_record().edge, measured_on_llvmpipe.edge);
    EXPECT_EQ(qzgl_gl_tie_bias(), measured_on_llvmpipe.edge);
    // A truncated file and one of a foreign kind are deleted and measured again.
    for (int broken = 0; broken < 2; ++broken) {
      std::vector<char> bytes;
      {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
      if (broken == 0) bytes.resize(60);
      else bytes[8] = 'X';
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
      }
      testing::internal::CaptureStderr();
      ASSERT_EQ(qzgl_gl_load(), 0);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(qzgl_probe_hit(), 0);
      EXPECT_EQ(fs::file_size(path), 80u);
    }
    // Another driver version: another key and file.
    sFakeVersion = "4.5 (Core Profile) Mesa 99.0.0";
    testing::internal::CaptureStderr();
    ASSERT_EQ(qzgl_gl_load(), 0);
    testing::internal::GetCapturedStderr();
    sFakeVersion = nullptr;
    EXPECT_EQ(qzgl_probe_hit(), 0);
    EXPECT_NE(std::string(qzgl_probe_path()), path);
  }
  qzgl_gl_set_loader(nullptr);
  if (!mode.empty()) setenv("QZPC_CI_GL_MODE", mode.c_str(), 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(qzgl_gl_load(), 0);
  testing::internal::GetCapturedStderr();
  qzgl_gl_context_reset();
}

}  // namespace
