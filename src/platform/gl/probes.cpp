// Start-up probes: whether the GPU rounds colour output, whether pixels on a triangle edge fall as
// the GS's top-left rule has them, and whether the window framebuffer encodes sRGB; cached per
// driver so that later starts skip the measurements.
#include "platform/gl/probes.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/programs.h"
#include "platform/os/files.h"
#include "platform/sdl/sdl.h"

namespace {

// The record that is cached, 32 bytes as stored. The bias and sRGB values below are the ones in
// effect, which an environment switch can make differ from it.
QzglProbeRecord sProbe = {};
// Hit means the record came from the file and nothing is measured; use means the cache may be read
// and written in this run.
uint8_t sProbeHit = 0;
uint8_t sProbeUse = 0;
uint64_t sProbeNs = 0;
char sProbePath[900] = "";
uint64_t sProbeKey[2] = {};
int sRoundBias = 0, sTieBias = 0, sWindowSrgb = 0;
int sWindowSrgbWas = 0;
int sWindowSrgbFirst[2] = {-1, -1};
char sEdgePicture[24] = "";

// One triangle built from gl_VertexID alone, with corners at -1,-1, 3,-1 and -1,3, which covers
// the whole target.
const char kRoundVertex[] =
    "void main() {\n    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n    gl_Position = "
    "vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
// 127.6 lies between two byte values: it is stored as 128 if the output rounds and as 127 if it
// truncates.
const char kRoundFragment[] = "out vec4 o;\nvoid main() {\n    o = vec4(vec3(127.6 / 255.0), 1.0);\n}\n";
// The half pixel added puts the quad's edges at 1.5 and 3.5 of the 4 x 4 target, exactly through
// pixel centres, where only the tie rule decides coverage.
const char kEdgeVertex[] =
    "const vec2 kP[6] = vec2[6](vec2(1.0, 1.0), vec2(3.0, 1.0), vec2(1.0, 3.0), vec2(3.0, 1.0), vec2(3.0, 3.0), "
    "vec2(1.0, 3.0));\nvoid main() {\n    vec2 p = kP[gl_VertexID];\n    gl_Position = vec4((p.x + 0.5) / 4.0 * 2.0 - "
    "1.0, 1.0 - (p.y + 0.5) / 4.0 * 2.0, 0.0, 1.0);\n}\n";
const char kEdgeFragment[] = "out vec4 o;\nvoid main() {\n    o = vec4(1.0);\n}\n";

constexpr const char* kSoftware[] = {"llvmpipe", "softpipe", "swiftshader", "warp",
                                     "software", "basic render", "gdi generic"};

bool contains_nocase(const char* hay, const char* needle) {
  const size_t n = strlen(needle);
  for (const char* p = hay; *p; ++p)
    if (strncasecmp(p, needle, n) == 0) return true;
  return false;
}

bool env_starts_0(const char* name) {
  const char* v = getenv(name);
  return v && v[0] == '0';
}

using qzgl_le::get32;
using qzgl_le::get64;
using qzgl_le::put32;
using qzgl_le::put64;

// One clear of framebuffer 0 to grey c/255 and its read-back at (0, 0); -1 after a GL error.
int clear_and_read(int c) {
  // The clear colour stays changed afterwards. Only red is returned, which is enough for a grey.
  qzgl_glClearColor(float(c) / 255.0f, float(c) / 255.0f, float(c) / 255.0f, 1.0f);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  uint8_t px[4] = {};
  qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qzgl_glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return qzgl_glGetError() != GL_NO_ERROR ? -1 : px[0];
}

// Linear 25 and 128 become about 88 and 188 when encoded as sRGB; a tolerance of 4 is allowed
// either way. A failed read of -1 lies outside both ranges and counts as not encoded.
bool encodes(int a, int b) { return a >= 84 && a <= 92 && b >= 184 && b <= 192; }

// A 4 x 4 RGBA8 target for a probe: the program drawn into it and its pixels read back (GL's
// bottom row first). False when the program or a complete framebuffer cannot be had.
bool probe_draw(const char* vs, const char* fs, const char* name, int vertices, bool clear, uint8_t out[64]) {
  // Built before any state is saved, so this early return has nothing to undo. The output is not
  // written when the function returns false.
  const GLuint program = qzgl_gl_build_program(vs, fs, name);
  if (!program) return false;
  GLint old_fb = 0, vp[4] = {};
  qzgl_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old_fb);
  qzgl_glGetIntegerv(GL_VIEWPORT, vp);
  GLuint tex = 0, fb = 0, vao = 0;
  qzgl_glGenTextures(1, &tex);
  qzgl_glBindTexture(GL_TEXTURE_2D, tex);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzgl_glGenFramebuffers(1, &fb);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, fb);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  const bool complete = qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    const int pass = qzgl_gl_pass_begin();
    qzgl_glViewport(0, 0, 4, 4);
    // Needed when the shape leaves pixels uncovered: a new texture's contents are undefined and
    // could pass for drawn ones.
    if (clear) {
      qzgl_glClearColor(0, 0, 0, 0);
      qzgl_glClear(GL_COLOR_BUFFER_BIT);
    }
    // The shaders take no attributes, but a core profile still refuses to draw without a vertex
    // array bound.
    qzgl_glGenVertexArrays(1, &vao);
    qzgl_glBindVertexArray(vao);
    qzgl_glUseProgram(program);
    qzgl_glDrawArrays(GL_TRIANGLES, 0, vertices);
    qzgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    qzgl_glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, out);
    qzgl_glUseProgram(0);
    qzgl_glBindVertexArray(0);
    if (qzgl_glDeleteVertexArrays) qzgl_glDeleteVertexArrays(1, &vao);
    if (pass) qzgl_gl_pass_end();
  }
  // The old framebuffer and viewport are put back on the incomplete path too.
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, GLuint(old_fb));
  qzgl_glDeleteFramebuffers(1, &fb);
  qzgl_glDeleteTextures(1, &tex);
  qzgl_glDeleteProgram(program);
  qzgl_glViewport(vp[0], vp[1], vp[2], vp[3]);
  return complete;
}

}  // namespace

// Matches any of the names anywhere in the renderer string, whatever the case.
int qzgl_is_software_renderer(const char* renderer) {
  for (const char* s : kSoftware)
    if (contains_nocase(renderer, s)) return 1;
  return 0;
}

// Millisecond ticks scaled to nanoseconds, so measured times move in steps of 1000 us.
uint64_t probe_now() { return qz_sdl_ticks_ms() * 1000000ull; }

// Must run before the three probes, which look at sProbeHit, and they before probe_cache_end,
// which stores what they measured. An early return before sProbeUse is set leaves the probes
// measuring with nothing stored.
void probe_cache_begin() {
  sProbe = {};
  sProbeHit = 0;
  sProbeUse = 0;
  sProbeNs = 0;
  sProbePath[0] = 0;
  sRoundBias = sTieBias = 0;
  if (env_starts_0("QZPC_PROGCACHE") || env_starts_0("QZPC_GLPROBE_CACHE")) return;
  const char* id = qzgl_gl_driver_id();
  if (!id[0]) return;
  // Merely setting one of these, even to empty text, turns the cache off, so a forced result is
  // neither stored nor hidden by a stored one.
  for (const char* v : {"QZPC_CI_GL_MODE", "QZPC_CI_HARDWARE_GL", "QZPC_CI_GL_RENDERER", "QZPC_GATE_RENDERER",
                        "QZPC_OUTPUT_ROUNDING", "QZPC_WINDOW_SRGB"})
    if (getenv(v)) return;
  if (qzgl_is_software_renderer(qzgl_gl_renderer())) return;
  char dir[600];
  if (!qzgl_cache_folder(dir, sizeof dir)) return;
  char prefix[9];
  qzgl_driver_prefix(id, prefix);
  snprintf(sProbePath, sizeof sProbePath, "%s%s-probes.bin", dir, prefix);
  QzglKey key;
  key.begin();
  key.item(id, strlen(id));
  const char* api = qzgl_gl_is_es() ? "es" : "gl";
  key.item(api, 2);
  // The shader texts are part of the key, so editing a probe makes old files stale. The
  // terminating zero is included to keep neighbouring texts apart.
  for (const char* text : {kRoundVertex, kRoundFragment, kEdgeVertex, kEdgeFragment})
    key.item(text, strlen(text) + 1);
  sProbeKey[0] = key.lane1;
  sProbeKey[1] = key.lane2;
  // Set before the file is read: with a missing or bad file the probes measure and probe_cache_end
  // writes a new one.
  sProbeUse = 1;
  std::vector<uint8_t> file;
  if (!qzgl_read_file(sProbePath, file)) return;
  // Layout: magic at 0, version at 4, record tag at 8, record length at 12, two key halves at 16
  // and 24, record hash at 32 and the record from 48, 80 bytes in all.
  bool good = file.size() >= 48 && memcmp(file.data(), "QZPB", 4) == 0 && get32(&file[4]) == 1;
  if (good) {
    const uint32_t length = get32(&file[12]);
    // The order of the tests guards the reads: the length is matched to the file size before the
    // hash runs over it, and known to be 32 before the field at offset 28 of the record is read.
    good = length != 0 && length == file.size() - 48 && get64(&file[16]) == sProbeKey[0] &&
           get64(&file[24]) == sProbeKey[1] && get64(&file[32]) == qzgl_fnv1a64(&file[48], length) &&
           length == 32 && memcmp(&file[8], "1BRP", 4) == 0 && get32(&file[48 + 28]) == 7;
  }
  if (!good) {
    qz_os_remove_utf8(sProbePath);
    return;
  }
  memcpy(&sProbe, &file[48], 32);
  sProbeHit = 1;
}

// Measures the window twice, before and after switching GL_FRAMEBUFFER_SRGB off. Reads of 88 and
// 188, then 25 and 128, mean it did encode and no longer does, so the present needs no decoding.
void probe_window_srgb() {
  sWindowSrgb = 0;
  qzgl_present_program_reset();
  const char* mode = getenv("QZPC_WINDOW_SRGB");
  if (mode && strcmp(mode, "off") == 0) return;
  if (sProbeHit) {
    sWindowSrgbWas = sProbe.window_encoded;
    sWindowSrgb = sProbe.window_still;
    sWindowSrgbFirst[0] = sProbe.first25;
    sWindowSrgbFirst[1] = sProbe.first128;
    // The switch is state of the context and not of the file, so a cached run has to make it
    // again.
    if (sProbe.srgb_off) qzgl_glDisable(GL_FRAMEBUFFER_SRGB);
  } else {
    // An error left by earlier calls would make the first clear_and_read report a failure.
    while (qzgl_glGetError() != GL_NO_ERROR) {
    }
    // The probe reads the window's framebuffer; the framebuffers bound for drawing and reading
    // when it began are bound again after it.
    GLint was_draw = 0, was_read = 0;
    qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &was_draw);
    qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &was_read);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const int a = clear_and_read(25), b = clear_and_read(128);
    sWindowSrgbWas = encodes(a, b);
    sWindowSrgbFirst[0] = a;
    sWindowSrgbFirst[1] = b;
    int off = 0;
    // OpenGL ES has this switch only through the extension; without it the second pair of reads
    // repeats the first.
    if (!qzgl_gl_is_es() || qzgl_gl_has_extension("GL_EXT_sRGB_write_control")) {
      qzgl_glDisable(GL_FRAMEBUFFER_SRGB);
      off = 1;
    }
    const int c = clear_and_read(25), d = clear_and_read(128);
    sWindowSrgb = encodes(c, d);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(was_draw));
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(was_read));
    sProbe.window_encoded = sWindowSrgbWas;
    sProbe.window_still = sWindowSrgb;
    sProbe.first25 = a;
    sProbe.first128 = b;
    sProbe.srgb_off = off;
    // One failed read keeps the bit clear, and without all three bits nothing is cached.
    if (a >= 0 && b >= 0 && c >= 0 && d >= 0) sProbe.valid |= 1;
  }
  // Applied after the record is filled, so the forced value does not enter it.
  if (mode && strcmp(mode, "decode") == 0) sWindowSrgb = 1;
  if (sWindowSrgbWas || sWindowSrgb)
    fprintf(stderr, "qzgl: the window framebuffer encoded sRGB on write (25/255 stored as %d, 128/255 as %d); %s\n",
            sWindowSrgbFirst[0], sWindowSrgbFirst[1],
            sWindowSrgb ? "it still does after GL_FRAMEBUFFER_SRGB was switched off, the present blit decodes"
                        : "GL_FRAMEBUFFER_SRGB is off now (25/255 stored as it is)");
}

void probe_output_rounding() {
  sRoundBias = 0;
  const char* forced = getenv("QZPC_OUTPUT_ROUNDING");
  if (forced && *forced) {
    // Any other non-empty text, not just a name for truncation, gives 0.
    sRoundBias = strcmp(forced, "nearest") == 0;
    return;
  }
  if (sProbeHit) {
    sRoundBias = sProbe.round;
    return;
  }
  const uint64_t t0 = probe_now();
  uint8_t px[64] = {};
  if (probe_draw(kRoundVertex, kRoundFragment, "output rounding probe", 3, false, px)) {
    // Red of the pixel at column 1, row 1, which is byte 20.
    const uint8_t red = px[(1 * 4 + 1) * 4];
    sRoundBias = red >= 128;
    sProbe.round = sRoundBias;
    sProbe.valid |= 2;
    fprintf(stderr, "qzgl: colour output %s (127.6/255 reads back as %u)\n",
            sRoundBias ? "rounds, shaders truncate as the GS does" : "truncates", red);
  }
  sProbeNs += probe_now() - t0;
}

// Compares the drawn quad with the GS's rule: centres on the left and top edges are inside, those
// on the right and bottom are not. The expected rows are "....", ".##.", ".##.", "....", and one
// differing pixel sets the bias.
void probe_edge_rule() {
  sTieBias = 0;
  if (sProbeHit) {
    sTieBias = sProbe.edge;
    return;
  }
  const uint64_t t0 = probe_now();
  uint8_t px[64] = {};
  if (probe_draw(kEdgeVertex, kEdgeFragment, "edge rule probe", 6, true, px)) {
    bool expected = true;
    char rows[4][5] = {};
    for (int row = 0; row < 4; ++row) {
      const int gl_row = 3 - row;  // GL reads the bottom row first
      for (int col = 0; col < 4; ++col) {
        const bool covered = px[(gl_row * 4 + col) * 4] != 0;
        rows[row][col] = covered ? '#' : '.';
        const bool want = row >= 1 && row <= 2 && col >= 1 && col <= 2;
        if (covered != want) expected = false;
      }
    }
    snprintf(sEdgePicture, sizeof sEdgePicture, "%s %s %s %s", rows[0], rows[1], rows[2], rows[3]);
    // If the draw failed this is not reached: the bias stays 0 and the missing bit keeps the
    // record out of the cache.
    sTieBias = !expected;
    sProbe.edge = sTieBias;
    sProbe.valid |= 4;
    fprintf(stderr, "qzgl: edge rule probe, image rows top to bottom: %s %s %s %s\n", rows[0], rows[1], rows[2],
            rows[3]);
    fprintf(stderr, "qzgl: a pixel centre on a quad's edge %s\n",
            sTieBias ? "falls on the other side than the GS's (vertices move 1/128 pixel up and left)"
                     : "falls as the GS's top-left rule has it");
  }
  sProbeNs += probe_now() - t0;
}

void probe_cache_end() {
  // The time covers the rounding and edge probes only, and the values are the record's, so a
  // forced setting does not show here.
  fprintf(stderr, "qzgl: startup probes %s in %u us (round %d, edge %d, window %d)\n",
          sProbeHit ? "from the cache" : "measured", unsigned(sProbeNs / 1000), sProbe.round, sProbe.edge,
          sProbe.window_still);
  // Written only after a full measurement: a hit is already on disk, and 7 is the window, rounding
  // and edge bits (1, 2 and 4) together.
  if (!sProbeUse || sProbeHit || sProbe.valid != 7) return;
  uint8_t file[80] = {};
  memcpy(&file[0], "QZPB", 4);
  put32(&file[4], 1);
  memcpy(&file[8], "1BRP", 4);
  put32(&file[12], 32);
  put64(&file[16], sProbeKey[0]);
  put64(&file[24], sProbeKey[1]);
  memcpy(&file[48], &sProbe, 32);
  // Hashed after the record is copied in, since the hash is taken over the file's own bytes.
  put64(&file[32], qzgl_fnv1a64(&file[48], 32));
  qzgl_write_replace(sProbePath, file, sizeof file);
}

// For this and the next two, 0 means no correction is needed, and is also what a probe that could
// not run leaves behind.
int qzgl_gl_round_bias() { return sRoundBias; }
int qzgl_gl_tie_bias() { return sTieBias; }
int qzgl_gl_window_srgb() { return sWindowSrgb; }
int qzgl_probe_hit() { return sProbeHit; }
int qzgl_probe_use() { return sProbeUse; }
const char* qzgl_probe_path() { return sProbePath; }
const QzglProbeRecord& qzgl_probe_record() { return sProbe; }
const char* qzgl_probe_edge_picture() { return sEdgePicture; }
