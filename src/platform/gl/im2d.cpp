// The immediate 2D renderer: device functions, quad batching and the draw.
#include "platform/gl/im2d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/aspect.h"
#include "platform/gl/call_layer.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gpu_trace.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d_cells.h"
#include "platform/gl/im2d_programs.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/raster_upload.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_bind.h"
#include "platform/gl/vertex_ring.h"
#include "platform/gl/widescreen.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/settings/video.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

constexpr int32_t kGlLines = 1, kGlLineStrip = 3, kGlTriangles = 4, kGlStrip = 5, kGlFan = 6;
constexpr size_t kVertex = sizeof(SgIm2DVertex);

struct Box {
  float x0, y0, x1, y1;
};

struct Batch {
  int32_t quads;
  SgIm2DVertex vertices[kQzglIm2dBatchQuads * 6];
  Box boxes[kQzglIm2dBatchQuads];
  Box box;
  QzglStateSnapshot state;
  QzglLayoutState layout;
  uint32_t virtual_size[2], pixel_size[2];
};

Batch sOpenBatches[kQzglIm2dBatches];
int sOpenCount = 0;
bool sInFlush = false;

GLuint sVao = 0, sLineVao = 0, sVbo = 0, sEbo = 0;
GLuint sRingVao = 0, sRingVaoBuffer = 0;
int64_t sRingVaoBase = -1;
SgIm2DVertex* sLineVertices = nullptr;
int32_t sLineCapacity = 0;
bool sReady = false, sFailed = false;
int sBatchSwitch = -1, sPassCullSwitch = -1, sZeroAlphaSwitch = -1;

int switch_on(const char* name) {
  const char* v = std::getenv(name);
  return !(v && v[0] == '0');
}

GLenum gl_enum(int32_t mode) {
  switch (mode) {
    case kGlLines: return GL_LINES;
    case kGlLineStrip: return GL_LINE_STRIP;
    case kGlTriangles: return GL_TRIANGLES;
    case kGlStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}
// The engine primitive type of a GL triangle mode (the cell finder's numbering).
int32_t engine_type(int32_t mode) { return mode == kGlTriangles ? 3 : mode == kGlStrip ? 4 : 5; }

bool slot_written(uint32_t n) { return (qzgl_render_state_written() >> n) & 1; }
int depth_test_on() { return !slot_written(6) || qzgl_render_state(6) != 0; }
int depth_write_on() { return slot_written(8) && qzgl_render_state(8) != 0; }

void point_attributes(GLuint first_attribute, size_t base, GLsizei stride, GLuint divisor) {
  const struct {
    GLint size;
    size_t offset;
  } attrs[4] = {{3, 0}, {4, 32}, {2, 16}, {1, 24}};
  for (GLuint a = 0; a < 4; ++a) {
    qzgl_glEnableVertexAttribArray(first_attribute + a);
    qzgl_glVertexAttribPointer(first_attribute + a, attrs[a].size, GL_FLOAT, GL_FALSE, stride,
                               reinterpret_cast<const void*>(base + attrs[a].offset));
    qzgl_glVertexAttribDivisor(first_attribute + a, divisor);
  }
}

bool im2d_init() {
  if (sReady) return true;
  if (sFailed) return false;
  // The base programs: plain and AA line, each with and without the canvas clip.
  for (int clip = 0; clip < 2; ++clip)
    for (int line = 0; line < 2; ++line)
      if (!select_program(0, line, clip, 0)) {
        sFailed = true;
        return false;
      }
  qzgl_glGenBuffers(1, &sVbo);
  qzgl_glGenBuffers(1, &sEbo);
  qzgl_glGenVertexArrays(1, &sVao);
  qzgl_glGenVertexArrays(1, &sLineVao);
  qzgl_glBindVertexArray(sVao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, sVbo);
  point_attributes(0, 0, GLsizei(kVertex), 0);
  qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sEbo);
  qzgl_glBindVertexArray(sLineVao);
  point_attributes(0, 0, GLsizei(2 * kVertex), 1);
  point_attributes(4, kVertex, GLsizei(2 * kVertex), 1);
  qzgl_glBindVertexArray(0);
  sReady = true;
  return true;
}

// The vertex bounds of a draw (x0, y0, x1, y1).
Box vertex_box(const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni) {
  Box b{1e30f, 1e30f, -1e30f, -1e30f};
  const int32_t count = idx ? ni : n;
  for (int32_t i = 0; i < count; ++i) {
    const SgIm2DVertex& p = v[idx ? idx[i] : i];
    if (p.x < b.x0) b.x0 = p.x;
    if (p.y < b.y0) b.y0 = p.y;
    if (p.x > b.x1) b.x1 = p.x;
    if (p.y > b.y1) b.y1 = p.y;
  }
  return b;
}

// The quad as two triangles (list kept; strip 0,1,2 + 2,1,3; fan 0,1,2 + 0,2,3).
void nb_quad_to_tris(int32_t mode, const SgIm2DVertex* v, const uint16_t* idx, SgIm2DVertex out[6]) {
  static const int kStrip[6] = {0, 1, 2, 2, 1, 3}, kFan[6] = {0, 1, 2, 0, 2, 3}, kList[6] = {0, 1, 2, 3, 4, 5};
  const int* order = mode == kGlStrip ? kStrip : mode == kGlFan ? kFan : kList;
  for (int i = 0; i < 6; ++i) out[i] = v[idx ? idx[order[i]] : order[i]];
}

Box nb_tris_box(const SgIm2DVertex t[6]) { return vertex_box(t, 6, nullptr, 0); }

bool disjoint(const Box& a, const Box& b) {
  return a.x0 >= b.x1 + 1 || a.x1 + 1 <= b.x0 || a.y0 >= b.y1 + 1 || a.y1 + 1 <= b.y0;
}

bool same_layout(const QzglLayoutState& a, const QzglLayoutState& b) {
  return a.layout == b.layout && a.key == b.key && a.command == b.command && a.model_fit == b.model_fit &&
         a.movie_fit == b.movie_fit;
}

bool batch_matches(const Batch& b, const QzglStateSnapshot& s, const QzglLayoutState& l, const uint32_t vs[2],
                   const uint32_t ps[2]) {
  return b.virtual_size[0] == vs[0] && b.virtual_size[1] == vs[1] && b.pixel_size[0] == ps[0] &&
         b.pixel_size[1] == ps[1] && same_layout(b.layout, l) && std::memcmp(&b.state, &s, sizeof s) == 0;
}

void nb_open_batch_push(const SgIm2DVertex tris[6], const Box& box, const QzglStateSnapshot& s,
                        const uint32_t vs[2], const uint32_t ps[2]) {
  const QzglLayoutState l = qzgl_layout_state_save();
  Batch* taker = nullptr;
  for (int i = sOpenCount - 1; i >= 0; --i) {
    Batch& b = sOpenBatches[i];
    if (batch_matches(b, s, l, vs, ps)) {
      if (b.quads < kQzglIm2dBatchQuads) taker = &b;
      break;
    }
    if (disjoint(box, b.box)) continue;
    bool overlap = false;
    for (int32_t q = 0; q < b.quads && !overlap; ++q) overlap = !disjoint(box, b.boxes[q]);
    if (overlap) break;
  }
  if (!taker) {
    if (sOpenCount == kQzglIm2dBatches) qzgl_im2d_flush();
    taker = &sOpenBatches[sOpenCount++];
    taker->quads = 0;
    taker->state = s;
    taker->layout = l;
    std::memcpy(taker->virtual_size, vs, sizeof taker->virtual_size);
    std::memcpy(taker->pixel_size, ps, sizeof taker->pixel_size);
    taker->box = box;
  }
  std::memcpy(&taker->vertices[taker->quads * 6], tris, 6 * kVertex);
  taker->boxes[taker->quads++] = box;
  Box& t = taker->box;
  if (box.x0 < t.x0) t.x0 = box.x0;
  if (box.y0 < t.y0) t.y0 = box.y0;
  if (box.x1 > t.x1) t.x1 = box.x1;
  if (box.y1 > t.y1) t.y1 = box.y1;
}

bool bound_raster_unbatchable() {
  const GuestAddress raster = qzgl_render_state(1);
  if (!raster) return false;
  if (qzgl_raster_is_frame(raster)) return true;
  return (static_cast<const SgRaster*>(qz_g2h(raster))->type & 7) == kQzglRasterCameraTexture;
}

// The virtual target size of the next draw (0 when it cannot be had).
bool virtual_size(uint32_t out[2]) {
  uint32_t w = 0, h = 0;
  if (!qzgl_target_size(&w, &h)) return false;
  out[0] = w ? w : 640;
  out[1] = h ? h : 448;
  return true;
}

// Whether a draw must go at once instead of into a batch.
bool must_draw_now(int32_t mode, int32_t count) {
  if (sInFlush) return true;
  if (sBatchSwitch < 0) sBatchSwitch = switch_on("QZPC_IM2D_BATCH");
  if (!sBatchSwitch) return true;
  const bool quad = (mode == kGlTriangles && count == 6) || ((mode == kGlStrip || mode == kGlFan) && count == 4);
  if (!quad) return true;
  if (qzgl_drawlog_wanted() || qzgl_gs_log_on()) return true;
  const uint32_t alpha = qzgl_sky_alpha_raw() & 0xFF;
  const uint32_t mask = qzgl_frame_mask_get();
  if (alpha == 0x54 || (alpha == 0x44 && mask == 0xFFFFFF)) return true;
  if (bound_raster_unbatchable()) return true;
  if (qzgl_sky_date()) return true;
  const QzglLayoutState layout = qzgl_layout_state_save();
  if (layout.movie_fit >= 0) return true;
  if (qzgl_aspect_width != 1.0f) return true;
  if (depth_write_on() && !qzgl_render_state(1) && mask == 0) return true;
  int fail_func = 0;
  if (qzgl_gs_alpha_color_fail(qzgl_sky_test_raw(), &fail_func, nullptr) && fail_func != 8) return true;
  if (qzgl_layout_last() == kLayoutTv || qzgl_layout_last() == kLayoutParty) return true;
  return false;
}

// Uploads the draw's vertices (and indices) for the plain path and binds the vertex array; the
// first vertex and the byte offset of the indices in the element buffer.
void plain_upload(const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni, GLint* first,
                  size_t* index_offset) {
  *first = 0;
  *index_offset = 0;
  if (qzgl_ring_usable()) {
    const int64_t voff = qzgl_ring_put_aligned(v, size_t(n) * kVertex, kVertex);
    const int64_t ioff = voff >= 0 && idx ? qzgl_ring_put(idx, size_t(ni) * 2) : 0;
    if (voff >= 0 && ioff >= 0) {
      const GLuint buffer = qzgl_ring_buffer();
      if (buffer != sRingVaoBuffer || !sRingVao) {
        qzgl_glGenVertexArrays(1, &sRingVao);
        sRingVaoBuffer = buffer;
        sRingVaoBase = -1;
        qzgl_glBindVertexArray(sRingVao);
        qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
      } else {
        qzgl_glBindVertexArray(sRingVao);
      }
      const int64_t base = idx ? voff : 0;
      if (base != sRingVaoBase) {
        qzgl_glBindBuffer(GL_ARRAY_BUFFER, buffer);
        point_attributes(0, size_t(base), GLsizei(kVertex), 0);
        sRingVaoBase = base;
      }
      if (idx)
        *index_offset = size_t(ioff);
      else
        *first = GLint(voff / int64_t(kVertex));
      return;
    }
  }
  qzgl_glBindVertexArray(sVao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, sVbo);
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(n) * kVertex), v, GL_STREAM_DRAW);
  // The cell triangle runs put their own index buffer into this array: point it back.
  qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sEbo);
  if (idx) qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(ni) * 2), idx, GL_STREAM_DRAW);
}

// Uploads the line vertices (gathered by index when there are indices) and binds sLineVao;
// the number of segments, -1 when memory ran out.
int32_t line_upload(int32_t mode, const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni) {
  const int32_t count = idx ? ni : n;
  const int32_t segments = mode == kGlLines ? count / 2 : count - 1;
  const SgIm2DVertex* data = v;
  if (idx) {
    if (count > sLineCapacity) {
      int32_t cap = sLineCapacity ? sLineCapacity : 64;
      while (cap < count) cap *= 2;
      auto* grown = static_cast<SgIm2DVertex*>(std::realloc(sLineVertices, size_t(cap) * kVertex));
      if (!grown) return -1;
      sLineVertices = grown;
      sLineCapacity = cap;
    }
    for (int32_t i = 0; i < count; ++i) sLineVertices[i] = v[idx[i]];
    data = sLineVertices;
  }
  qzgl_glBindVertexArray(sLineVao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, sVbo);
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * kVertex), data, GL_STREAM_DRAW);
  const GLsizei stride = GLsizei(mode == kGlLines ? 2 * kVertex : kVertex);
  point_attributes(0, 0, stride, 1);
  point_attributes(4, kVertex, stride, 1);
  return segments;
}

// Which alpha-test passes a draw needs (pass culling included).
struct Passes {
  int func, ref;
  bool pass, fail, fail_rgb_only;
};

// Whether a draw's triangles cover each pixel once at most: one triangle, or a strip or fan of
// four vertices whose two triangles lie on either side of their shared edge (a convex quad).
bool single_layer(int32_t mode, const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni) {
  const int32_t count = idx ? ni : n;
  auto at = [&](int32_t i) -> const SgIm2DVertex& { return v[idx ? idx[i] : i]; };
  if (count == 3) return true;
  if (count != 4 || (mode != kGlStrip && mode != kGlFan)) return false;
  // The strip's triangles are (0,1,2) and (1,2,3), sharing 1-2; the fan's (0,1,2) and (0,2,3),
  // sharing 0-2. The two vertices off the shared edge must lie strictly on opposite sides.
  auto side = [&](int32_t a, int32_t b, int32_t c) {
    const float d = (at(b).x - at(a).x) * (at(c).y - at(a).y) - (at(b).y - at(a).y) * (at(c).x - at(a).x);
    return d > 0 ? 1 : d < 0 ? -1 : 0;
  };
  return mode == kGlStrip ? side(1, 2, 0) * side(1, 2, 3) == -1 : side(0, 2, 1) * side(0, 2, 3) == -1;
}

Passes alpha_passes(int32_t mode, const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni, bool line,
                    bool cells, const QzglIm2dTextureInfo& tex) {
  Passes p{};
  const uint32_t test = qzgl_sky_test_raw();
  float ref = 0;
  int func = 0;
  const int fail_mode = qzgl_gs_alpha_color_fail(test, &func, &ref);
  if (fail_mode) {
    p.fail = true;
    p.fail_rgb_only = fail_mode == 3;
  } else {
    func = qzgl_gs_test_func(test);
    ref = qzgl_gs_test_ref(test);
  }
  p.func = func;
  p.ref = int(ref);
  p.pass = true;
  // Depth-writing untextured draws with all vertex alphas below 0.5 keep their depth.
  if (!line && !tex.textured && depth_write_on() && qzgl_frame_mask_get() == 0) {
    bool all_low = true;
    for (int32_t i = 0; i < (idx ? ni : n) && all_low; ++i) all_low = v[idx ? idx[i] : i].a < 0.5f;
    if (all_low) return Passes{0, 0, true, false, false};
  }
  if (!func) return p;
  if (sPassCullSwitch < 0) sPassCullSwitch = switch_on("QZPC_PASSCULL");
  if (!sPassCullSwitch) return p;
  // A failed fragment that writes the frame only (FB_ONLY) is written as a passing one when the
  // draw writes no depth: the test then changes nothing, and one pass without it draws the same
  // picture, provided no two of the draw's fragments fall on one pixel (the two passes would
  // blend them in another order).
  if (fail_mode == 1 && !line && !depth_write_on() && single_layer(mode, v, n, idx, ni)) {
    p.fail = false;
    p.func = 0;
    return p;
  }
  // NEVER: the passing pass draws nothing; the fail pass, if any, draws every fragment.
  if (func == 8) {
    p.pass = false;
    if (p.fail) p.func = 0;
    return p;
  }
  if (line || cells || func < 2 || func == 4 || func > 6) return p;
  float vlo = 255, vhi = 0;
  for (int32_t i = 0; i < (idx ? ni : n); ++i) {
    const float a = v[idx ? idx[i] : i].a;
    if (!(a >= 0 && a <= 255)) return p;
    if (a < vlo) vlo = a;
    if (a > vhi) vhi = a;
  }
  float tlo = 255, thi = 255;
  if (tex.textured) {
    if (tex.textured != 1 || tex.border_mode || qzgl_texture_samples_border()) return p;
    uint8_t lo = 0, hi = 0;
    if (!qzgl_raster_alpha_range(qz_g2h(qzgl_render_state(1)), &lo, &hi)) return p;
    tlo = lo;
    thi = hi;
  }
  const float low = vlo / 255 * tlo / 255 * 128 * 0.9999f - 0.02f;
  const float high = vhi / 255 * thi / 255 * 128 * 1.0001f + 0.02f;
  auto passes = [&](float a) {
    switch (func) {
      case 2: return a < ref;
      case 3: return a <= ref;
      case 5: return a >= ref;
      default: return a > ref;
    }
  };
  const bool all_pass = passes(low) && passes(high), all_fail = !passes(low) && !passes(high);
  if (all_pass) {
    p.fail = false;
    p.func = 0;
  } else if (all_fail) {
    p.pass = false;
    p.func = 0;
  }
  return p;
}

// Layers that write only a zero alpha. A source-alpha blend (0x44), or a source-alpha add (0x48),
// whose vertex alphas are all 0 writes As = 0 (its texels are modulated by it) and keeps the
// frame's colour (the source's share is below half a step of the 8-bit target): on a target whose
// alpha is already 0 everywhere it changes nothing. The title fades its layers out this way, a
// dozen of them over the whole screen, after a full-screen quad of the same kind has zeroed the
// alpha. Such a quad (two triangles of one rectangle covering the target, every fragment written)
// marks the target's alpha as zero until any other write through the GL (the state cache's write
// serial moves), another flip or another target; the zero-alpha layers drawn meanwhile are
// skipped. QZPC_ZEROALPHA=0 draws them all.
struct ZeroAlpha {
  bool known = false;  // the target's alpha is 0 everywhere
  uint32_t flip = 0;
  uint64_t serial = 0;
  uint32_t width = 0, height = 0;
  bool half = false;  // a first triangle of a possible full-target quad
  uint32_t half_flip = 0;
  uint64_t half_serial = 0;
  float half_xy[6] = {};
};
ZeroAlpha sZero;

bool zero_alpha_on() {
  if (sZeroAlphaSwitch < 0) sZeroAlphaSwitch = switch_on("QZPC_ZEROALPHA");
  return sZeroAlphaSwitch && qzgl_gl_state_cache_installed();
}

// Whether the draw writes nothing but a zero alpha (or nothing at all).
bool writes_zero_alpha_only(const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni, bool line) {
  const uint32_t sel = qzgl_sky_alpha_raw() & 0xFF;
  if (line || (sel != 0x44 && sel != 0x48) || depth_write_on() || qzgl_sky_date()) return false;
  for (int32_t i = 0; i < (idx ? ni : n); ++i)
    if (v[idx ? idx[i] : i].a != 0.0f) return false;
  return true;
}

bool same_target(uint32_t w, uint32_t h) {
  return !qzgl_target_override_active() && w == sZero.width && h == sZero.height;
}

// Whether six corner points (two triangles) are one axis-aligned rectangle, split along a diagonal,
// that holds [0, w] x [0, h].
bool covers_target(const float* xy, uint32_t w, uint32_t h) {
  float xs[2], ys[2];
  int nx = 0, ny = 0;
  for (int i = 0; i < 6; ++i) {
    const float x = xy[2 * i], y = xy[2 * i + 1];
    if (!(nx > 0 && x == xs[0]) && !(nx > 1 && x == xs[1])) {
      if (nx == 2) return false;
      xs[nx++] = x;
    }
    if (!(ny > 0 && y == ys[0]) && !(ny > 1 && y == ys[1])) {
      if (ny == 2) return false;
      ys[ny++] = y;
    }
  }
  if (nx != 2 || ny != 2) return false;
  // Each triangle has three distinct corners, and together they have all four.
  bool seen[4] = {};
  for (int t = 0; t < 2; ++t) {
    int corners = 0;
    bool mine[4] = {};
    for (int i = 0; i < 3; ++i) {
      const float* p = xy + 2 * (3 * t + i);
      const int c = (p[0] == xs[1] ? 1 : 0) + (p[1] == ys[1] ? 2 : 0);
      if (!mine[c]) ++corners;
      mine[c] = seen[c] = true;
    }
    if (corners != 3) return false;
  }
  if (!(seen[0] && seen[1] && seen[2] && seen[3])) return false;
  const float x0 = xs[0] < xs[1] ? xs[0] : xs[1], x1 = xs[0] < xs[1] ? xs[1] : xs[0];
  const float y0 = ys[0] < ys[1] ? ys[0] : ys[1], y1 = ys[0] < ys[1] ? ys[1] : ys[0];
  return x0 <= 0 && y0 <= 0 && x1 >= float(w) && y1 >= float(h);
}

// After a zero-alpha draw in the target's own space that wrote every fragment: the quad it makes
// (with the triangle before it, or alone with six vertices) may cover the target.
void zero_alpha_drawn(const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni, uint64_t before,
                      uint32_t w, uint32_t h) {
  const int32_t count = idx ? ni : n;
  const uint32_t flip = qzpc_flip_count();
  const uint64_t after = qzgl_gl_write_serial();
  float xy[12];
  auto put = [&](int at, int32_t i) {
    const SgIm2DVertex& p = v[idx ? idx[i] : i];
    // The vertex stage places a vertex at its position on a 1/16-pixel grid.
    xy[2 * at] = floorf(p.x * 16.0f) / 16.0f;
    xy[2 * at + 1] = floorf(p.y * 16.0f) / 16.0f;
  };
  bool quad = false;
  if (count == 6) {
    for (int i = 0; i < 6; ++i) put(i, i);
    quad = true;
    sZero.half = false;
  } else if (count == 3) {
    for (int i = 0; i < 3; ++i) put(3 + i, i);
    if (sZero.half && sZero.half_flip == flip && sZero.half_serial == before && w == sZero.width &&
        h == sZero.height) {
      for (int i = 0; i < 6; ++i) xy[i] = sZero.half_xy[i];
      quad = true;
    }
    sZero.half = true;
    sZero.half_flip = flip;
    sZero.half_serial = after;
    for (int i = 0; i < 6; ++i) sZero.half_xy[i] = xy[6 + i];
  } else {
    sZero.half = false;
  }
  sZero.width = w;
  sZero.height = h;
  if (quad && covers_target(xy, w, h)) {
    sZero.known = true;
    sZero.flip = flip;
    sZero.serial = after;
  }
}

}  // namespace

int im2d_draw(int32_t mode, const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni) {
  if (!qzgl_gl_prepare_draw()) return 1;
  const QzglLayoutState layout = qzgl_layout_state_save();
  const GuestAddress raster = qzgl_render_state(1);
  if (qzgl_profile_pass) qzgl_profile_pass(layout.movie_fit >= 0 ? 5 : raster && qzgl_raster_is_frame(raster) ? 2 : 3);
  if (!im2d_init()) return 0;
  uint32_t vs[2];
  if (!virtual_size(vs)) return 0;
  const bool line = mode == kGlLines || mode == kGlLineStrip;
  const int32_t count = idx ? ni : n;
  const Box box = vertex_box(v, n, idx, ni);
  if (qzgl_gs_log_on()) {
    const float b[4] = {box.x0, box.y0, box.x1, box.y1};
    const float* c = &v[idx ? idx[0] : 0].r;
    qzgl_gs_log_draw("im2d", uint32_t(mode), count, b, 0, c, raster, qzgl_sky_alpha_raw(), qzgl_sky_test_raw(),
                     qzgl_render_state(6), qzgl_render_state(8));
  }
  if (qzgl_gs_skip()) return 1;
  if (line && (mode == kGlLines ? count / 2 : count - 1) <= 0) return 1;
  if (qzgl_drawlog_wanted()) {
    const float b[4] = {box.x0, box.y0, box.x1, box.y1};
    if (!qzgl_drawlog("im2d", mode, count, b, &v[idx ? idx[count - 1] : n - 1].r, nullptr)) return 1;
  }
  const bool zero_only = zero_alpha_on() && writes_zero_alpha_only(v, n, idx, ni, line);
  uint32_t target[2] = {vs[0], vs[1]};
  qzgl_target_pixel_size(&target[0], &target[1]);
  if (zero_only && sZero.known && sZero.flip == qzpc_flip_count() && sZero.serial == qzgl_gl_write_serial() &&
      same_target(target[0], target[1]))
    return 1;  // the target's alpha is 0 already: nothing to write
  float canvas[4], clip[4];
  const int clip_on = im2d_canvas(v, n, vs[0], vs[1], canvas, clip);
  if (qzgl_aspect_width != 1.0f) layout_log(qzgl_layout_last(), clip_on, v, n, raster);
  if (vs[0] == 640 && vs[1] == 448) {
    if (qzgl_layout_last() == kLayoutTv) v = tv_warp_vertices(v, n);
    else if (qzgl_layout_last() == kLayoutParty) v = party_warp_vertices(v, n);
  }
  uint32_t ps[2] = {vs[0], vs[1]};
  qzgl_target_pixel_size(&ps[0], &ps[1]);
  uint32_t ns[2] = {vs[0], vs[1]};
  if (vs[0] == 640 && vs[1] == 448 && !qzgl_target_override_active()) ns[0] = qzgl_aspect_native_width;

  QzglIm2dTextureInfo tex{};
  if (raster && !im2d_prepare_texture(&tex)) return 0;

  // Logical cells when the pixel grid is not the native one.
  bool cells = false;
  std::vector<uint32_t> idx32;
  if (!line && (ps[0] != ns[0] || ps[1] != ns[1])) {
    im2d_exact_context(vs[0], vs[1], ps[0], ps[1], ns[0], ns[1], canvas, clip, clip_on, &tex);
    if (idx) idx32.assign(idx, idx + ni);
    const int built = cell_build(engine_type(mode), v, idx ? idx32.data() : nullptr, count);
    if (built < 0) return 0;
    cells = built > 0;
    if (cells) qzgl_cells_upload();
  }

  // Blending, with the integer (ZF) blend where the draw allows it.
  qzgl_sky_apply_blend();
  const uint32_t alpha_word = qzgl_sky_alpha_raw();
  const uint32_t sel = alpha_word & 0xFF, fix = alpha_word >> 24;
  int zf = 0;
  if (!line && n > 2 && (qzgl_frame_mask_get() & 0xFFFFFF) != 0xFFFFFF) {
    if (sel == 0x48) zf = 1;
    else if (sel == 0x42) zf = 2;
    else if (sel == 0x68 && (fix & 0x7F)) zf = 3;
    else if (sel == 0x62 && (fix & 0x7F)) zf = 4;
  }
  qzgl_im2d_set_zf(zf, float(fix));
  if (qzgl_im2d_zf()) {
    qzgl_glEnable(GL_BLEND);
    // Mended: the alpha equation stays additive (ONE, ZERO writes As, as the console does).
    qzgl_glBlendEquationSeparate(zf == 2 || zf == 4 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD, GL_FUNC_ADD);
    qzgl_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
  }
  if (qzgl_sky_date()) qzgl_dest_alpha_snapshot(ps[0], ps[1]);

  const int write = line ? 0 : depth_write_on();
  qzgl_depth_apply_values(depth_test_on(), write);
  qzgl_glDisable(GL_CULL_FACE);
  qzgl_frame_mask_apply();

  const Passes passes = alpha_passes(mode, v, n, idx, ni, line, cells, tex);
  // A draw that can mark the target's alpha zero: in the target's own space (no canvas, clip,
  // cells or other target), one pass without a test, nothing held back by depth or the mask.
  const bool identity = canvas[0] == 1 && canvas[1] == 1 && canvas[2] == 0 && canvas[3] == 0;
  // Mend: a draw that never reaches the target (drawing suppressed) marks nothing.
  const bool zero_marks = zero_only && mode == kGlTriangles && identity && !clip_on && !cells &&
                          qzgl_gl_draws_reach_target() &&
                          !qzgl_target_override_active() && target[0] == vs[0] && target[1] == vs[1] &&
                          passes.pass != passes.fail && passes.func == 0 && !passes.fail_rgb_only &&
                          !depth_test_on() && (qzgl_frame_mask_get() >> 24) == 0;
  const uint64_t serial_before = qzgl_gl_write_serial();
  int32_t segments = 0;
  GLint first = 0;
  size_t index_offset = 0;
  if (line) {
    segments = line_upload(mode, v, n, idx, ni);
    if (segments < 0) {
      qzgl_frame_mask_restore();
      qzgl_depth_restore();
      qzgl_im2d_set_zf(0, 0);
      return 0;
    }
  } else if (!cells) {
    plain_upload(v, n, idx, ni, &first, &index_offset);
  }
  int result = 1;
  for (int pass = 0; pass < 2 && result; ++pass) {
    if (pass == 0 && !passes.pass) continue;
    if (pass == 1 && !passes.fail) continue;
    if (pass == 1) {
      qzgl_glDepthMask(GL_FALSE);
      if (passes.fail_rgb_only) qzgl_frame_mask_rgb_only();
    }
    const int func = passes.func;
    auto material = [&](int kind) {
      if (!im2d_material(vs[0], vs[1], ps[0], ps[1], ns[0], ns[1], canvas, clip, clip_on, line, kind, func,
                         passes.ref, &tex))
        return false;
      // The fail pass keeps the fragments the test refuses (none to refuse once culled to no test).
      if (pass == 1 && func) {
        const GLint loc = qzgl_glGetUniformLocation(qzgl_im2d_current_program(), "uAlphaInvert");
        if (loc >= 0) qzgl_glUniform1i(loc, 1);
      }
      return true;
    };
    if (line) {
      if (!material(0)) { result = 0; break; }
      qzgl_glBindVertexArray(sLineVao);
      qzgl_glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, segments);
    } else if (cells) {
      const QzglCellTransport& t = qzgl_cell_transport();
      for (int32_t r = 0; r < t.run_count && result; ++r) {
        if (t.runs[r].kind == 0) {
          // The triangle runs index from vertex 0 of the draw's own array (buffer upload).
          qzgl_glBindVertexArray(sVao);
          qzgl_glBindBuffer(GL_ARRAY_BUFFER, sVbo);
          qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(n) * kVertex), v, GL_STREAM_DRAW);
          if (!material(0)) { result = 0; break; }
          qzgl_cells_draw_triangle_run(t.runs[r]);
          continue;
        }
        if (!material(t.runs[r].kind)) { result = 0; break; }
        qzgl_cells_draw_run(t.runs[r]);
      }
    } else {
      if (!material(0)) { result = 0; break; }
      if (idx)
        qzgl_glDrawElements(gl_enum(mode), ni, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(index_offset));
      else
        qzgl_glDrawArrays(gl_enum(mode), first, n);
    }
  }
  qzgl_frame_mask_restore();
  qzgl_depth_restore();
  qzgl_im2d_set_zf(0, 0);
  if (zero_marks && result) zero_alpha_drawn(v, n, idx, ni, serial_before, target[0], target[1]);
  return result;
}

int im2d_submit(int32_t mode, const SgIm2DVertex* v, int32_t n, const uint16_t* idx, int32_t ni) {
  const int32_t count = idx ? ni : n;
  uint32_t vs[2] = {0, 0}, ps[2] = {0, 0};
  if (must_draw_now(mode, count) || sFailed || !virtual_size(vs)) {
    qzgl_im2d_flush();
    return im2d_draw(mode, v, n, idx, ni);
  }
  if (!qzgl_gl_prepare_draw()) return 1;
  ps[0] = vs[0];
  ps[1] = vs[1];
  qzgl_target_pixel_size(&ps[0], &ps[1]);
  SgIm2DVertex tris[6];
  nb_quad_to_tris(mode, v, idx, tris);
  float canvas[4], clip[4];
  const int clip_on = im2d_canvas(tris, 6, vs[0], vs[1], canvas, clip);
  const Box box = nb_tris_box(tris);
  const bool identity = canvas[0] == 1 && canvas[1] == 1 && canvas[2] == 0 && canvas[3] == 0 && !clip_on;
  const bool native_narrow =
      !(vs[0] == 640 && vs[1] == 448 && !qzgl_target_override_active()) || qzgl_aspect_native_width <= 640;
  if (identity && native_narrow &&
      (box.x1 <= -1 || box.x0 >= float(vs[0]) + 1 || box.y1 <= -1 || box.y0 >= float(vs[1]) + 1))
    return 1;
  QzglStateSnapshot s{};
  qzgl_state_save(&s);
  nb_open_batch_push(tris, box, s, vs, ps);
  return 1;
}

void qzgl_im2d_flush() {
  if (sInFlush || !sOpenCount) return;
  sInFlush = true;
  const int count = sOpenCount;
  sOpenCount = 0;
  QzglStateSnapshot saved{};
  qzgl_state_save(&saved);
  const QzglLayoutState saved_layout = qzgl_layout_state_save();
  for (int i = 0; i < count; ++i) {
    Batch& b = sOpenBatches[i];
    if (!b.quads) continue;
    qzgl_state_restore(&b.state);
    qzgl_layout_state_restore(b.layout);
    im2d_draw(kGlTriangles, b.vertices, b.quads * 6, nullptr, 0);
    b.quads = 0;
  }
  qzgl_state_restore(&saved);
  qzgl_layout_state_restore(saved_layout);
  sInFlush = false;
}

void qzgl_im2d_context_lost() {
  sZero = ZeroAlpha{};
  sVao = sLineVao = sVbo = sEbo = 0;
  sRingVao = sRingVaoBuffer = 0;
  sRingVaoBase = -1;
  sOpenCount = 0;
  sInFlush = false;
  std::free(sLineVertices);
  sLineVertices = nullptr;
  sLineCapacity = 0;
  sReady = sFailed = false;
  qzgl_im2d_programs_reset();
  qzgl_cells_context_lost();
  qzgl_dest_alpha_context_lost();
}

void qzgl_im2d_zero_alpha_forget() { sZero = ZeroAlpha{}; }

int qzgl_im2d_open_batches() { return sOpenCount; }
int qzgl_im2d_batch_quads(int batch) { return batch >= 0 && batch < sOpenCount ? sOpenBatches[batch].quads : 0; }
int qzgl_im2d_ready() { return sReady; }
void qzgl_im2d_switches_reset() {
  sBatchSwitch = sPassCullSwitch = sZeroAlphaSwitch = -1;
  qzgl_im2d_zero_alpha_forget();
}

int qzgl_movie_draw(int32_t type, const SgIm2DVertex* vertices, int32_t num_vertices) {
  static const int32_t kModes[6] = {0, kGlLines, kGlLineStrip, kGlTriangles, kGlStrip, kGlFan};
  if (type < 1 || type > 5 || !vertices || num_vertices <= 0) return 0;
  const QzglLayoutState saved = qzgl_layout_state_save();
  QzglLayoutState movie = saved;
  movie.layout = kLayoutCenter;
  movie.model_fit = 0;
  const VideoSettings* video = qzcfg_video();
  movie.movie_fit = video ? video->movie_fit : 0;
  qzgl_layout_state_restore(movie);
  const int r = im2d_submit(kModes[type], vertices, num_vertices, nullptr, 0);
  qzgl_layout_state_restore(saved);
  return r;
}

// ---- Device functions ----

namespace {

const int32_t kModeOfType[6] = {0, kGlLines, kGlLineStrip, kGlTriangles, kGlStrip, kGlFan};

// Mended: the vertex (and index) arrays must lie in guest memory before anything reads them.
bool in_guest(const void* p, int64_t bytes) { return qz_guest_asset_buffer_contains(p, size_t(bytes)); }

bool vertices_ok(const void* vertices, int32_t n) {
  return vertices && n >= 1 && n <= kQzglIm2dMaxCount && in_guest(vertices, int64_t(n) * int64_t(kVertex));
}

bool type_ok(int32_t type) {
  if (type >= 1 && type <= 5) return true;
  std::fprintf(stderr, "qzgl: Im2D primitive type %d not supported\n", type);
  return false;
}

}  // namespace

int func_004eca60(void* vertices, int32_t n, int32_t i1, int32_t i2) {
  // Mended: indices compare unsigned, so a negative one is refused.
  if (!vertices_ok(vertices, n) || uint32_t(i1) >= uint32_t(n) || uint32_t(i2) >= uint32_t(n)) return 0;
  qzgl_im2d_flush();
  const uint16_t idx[2] = {uint16_t(i1), uint16_t(i2)};
  return im2d_draw(kGlLines, static_cast<const SgIm2DVertex*>(vertices), n, idx, 2);
}
QZ_HOSTFN(func_004eca60, "ipiii");

int func_004ecce0(void* vertices, int32_t n, int32_t i1, int32_t i2, int32_t i3) {
  if (!vertices_ok(vertices, n) || uint32_t(i1) >= uint32_t(n) || uint32_t(i2) >= uint32_t(n) ||
      uint32_t(i3) >= uint32_t(n))
    return 0;
  const uint16_t idx[3] = {uint16_t(i1), uint16_t(i2), uint16_t(i3)};
  return im2d_submit(kGlTriangles, static_cast<const SgIm2DVertex*>(vertices), n, idx, 3);
}
QZ_HOSTFN(func_004ecce0, "ipiiii");

int func_004edba0(int32_t type, void* vertices, int32_t n) {
  if (!type_ok(type)) return 0;
  // Mended: at most 65,536 vertices, as the line function takes.
  if (!vertices_ok(vertices, n)) return 0;
  return im2d_submit(kModeOfType[type], static_cast<const SgIm2DVertex*>(vertices), n, nullptr, 0);
}
QZ_HOSTFN(func_004edba0, "iipi");

int func_004eeb50(int32_t type, void* vertices, int32_t n, void* indices, int32_t ni) {
  if (!type_ok(type)) return 0;
  // Mended: at most 65,536 indices, and the index array must lie in guest memory.
  if (!vertices_ok(vertices, n) || !indices || ni <= 0 || ni > kQzglIm2dMaxCount ||
      !in_guest(indices, int64_t(ni) * 2))
    return 0;
  const uint16_t* idx = static_cast<const uint16_t*>(indices);
  for (int32_t i = 0; i < ni; ++i)
    if (idx[i] >= uint32_t(n)) {
      std::fprintf(stderr, "qzgl: Im2D index %u out of range (%d vertices)\n", unsigned(idx[i]), n);
      return 0;
    }
  return im2d_submit(kModeOfType[type], static_cast<const SgIm2DVertex*>(vertices), n, idx, ni);
}
QZ_HOSTFN(func_004eeb50, "iipipi");

void qzgl_im2d_install(void* device_record) {
  if (!device_record) return;
  auto* record = static_cast<uint8_t*>(device_record);
  const GuestAddress handles[4] = {
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004eca60), "ipiii"),
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004ecce0), "ipiiii"),
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi"),
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004eeb50), "iipipi"),
  };
  const int offsets[4] = {kQzglDeviceIm2dLine, kQzglDeviceIm2dTriangle, kQzglDeviceIm2dPrimitive,
                          kQzglDeviceIm2dIndexed};
  for (int i = 0; i < 4; ++i) std::memcpy(record + offsets[i], &handles[i], 4);
}
