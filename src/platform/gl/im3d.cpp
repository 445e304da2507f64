// Immediate 3D on GL: CPU transform into clip space, the near-plane cut, thick lines on upscaled
// targets and the drawing core that particle tanks share.
#include "platform/gl/im3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/gl/camera.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gpu_trace.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/programs.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_bind.h"
#include "platform/runtime/guest_memory.h"

namespace {

// Takes engine vertices into clip space on the CPU and draws them with a small GL program.
// qzgl_im3d_transform fills one shared vertex array, the following qzgl_im3d_draw calls read it,
// and qzgl_im3d_end closes it. Those draws and qzgl_clip_draw_triangles both go through
// draw_cut_common, which may replace the triangles with cut ones, and end in draw_common, which
// uploads, binds, sets states and issues the passes. Buffers, GL names and flags live in one
// static State, so the calls belong on the thread of the GL context.
constexpr int64_t kMaxSegments = 357913941;  // six 32-bit indices each must fit in an int

struct State {
  std::vector<QzglIm3dVertex> vertices;  // grown to the largest count seen
  // Vertices of the open transform. The array above keeps its largest size, so this count, not the
  // array's size, bounds what a draw may read.
  int32_t count = 0;
  // True while vbo holds the open transform's vertices. Line quads, cut triangles and caller
  // vertices go into the same vbo, so uploading those clears it.
  bool uploaded = false;
  std::vector<QzglIm3dVertex> cut_v;
  std::vector<uint32_t> cut_i;
  std::vector<QzglIm3dVertex> line_v;
  std::vector<uint32_t> quad_i;  // static: 4k, 4k+2, 4k+1, 4k+1, 4k+2, 4k+3
  uint32_t quad_uploaded = 0;    // segments in the static index buffer
  // Held while cut_v and cut_i are being drawn. A draw_cut_common call made in that time skips the
  // cut, which would otherwise overwrite the arrays in use.
  bool cutting = false;
  GLuint program = 0, vao = 0, vbo = 0, ebo = 0, quad_ebo = 0;
  GLint loc[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Where the GL clamps to the border itself, the twin that samples in the shader, for rasters
  // whose image fills part of their texture; made at the first such draw.
  GLuint emu_program = 0;
  GLint emu_loc[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool built = false, failed = false, emu_failed = false;
  uint64_t vertex_uploads = 0;
};
State& st() {
  static State s;
  return s;
}
// Indices into kUniformNames and both loc arrays; the two lists must keep the same order.
enum { kTex, kTextured, kBorder, kMatColor, kAlphaFunc, kAlphaRef, kAlphaInvert, kImageSize };
const char* const kUniformNames[8] = {"uTex",       "uTextured", "uBorder",      "uMatColor",
                                      "uAlphaFunc", "uAlphaRef", "uAlphaInvert", "uImageSize"};

// Colour is sent multiplied by w, with w beside it. The GL's perspective interpolation then
// cancels when the fragment shader divides the two, leaving colour linear on screen. Halfway along
// an edge with colours 0 and 1 and w 1 and 3 this gives 0.5, where a plain varying would give
// 0.25. Texture coordinates stay perspective-correct.
const char kVertexText[] = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aCol;
layout(location = 2) in vec2 aUv;
out vec4 vCol;
out float vColorW;
out vec2 vUv;
void main() {
    gl_Position = aPos;
    vCol = aCol * aPos.w;
    vColorW = aPos.w;
    vUv = aUv;
}
)";
// Alpha functions 2 to 8 are compared here, and other values pass. The discard fires when the
// result equals uAlphaInvert: with 0 the failing fragments go, with 1 the passing ones, which is
// how the second pass of draw_common keeps just what the first dropped.
const char kFragmentText[] = R"(
in vec4 vCol;
in float vColorW;
in vec2 vUv;
uniform sampler2D uTex;
uniform int uTextured;
uniform int uBorder;
uniform vec2 uImageSize;
uniform vec4 uMatColor;
uniform int uAlphaFunc;
uniform float uAlphaRef;
uniform int uAlphaInvert;
layout(location = 0) out vec4 fragColor;
bool qzAlphaPass(float a) {
    float t = qzGsAlpha(a);
    if (uAlphaFunc == 2) return t < uAlphaRef;
    if (uAlphaFunc == 3) return t <= uAlphaRef;
    if (uAlphaFunc == 4) return t == uAlphaRef;
    if (uAlphaFunc == 5) return t >= uAlphaRef;
    if (uAlphaFunc == 6) return t > uAlphaRef;
    if (uAlphaFunc == 7) return t != uAlphaRef;
    if (uAlphaFunc == 8) return false;
    return true;
}
void main() {
    vec4 colour = (vCol / vColorW) * uMatColor;
#ifdef QZ_BORDER_HARDWARE
    if (uTextured != 0) colour *= texture(uTex, vUv);
#else
    if (uTextured != 0)
        colour *= uBorder != 0 ? qzSampleImage(uTex, vUv, uBorder, uImageSize.x > 0.0 ? ivec2(uImageSize) :
                                               textureSize(uTex, 0)) : texture(uTex, vUv);
#endif
    if (int(qzAlphaPass(colour.a)) == uAlphaInvert) discard;
#ifdef QZ_ROUND_BIAS
    fragColor = vec4(qzGsTruncate(colour.rgb), colour.a);
#else
    fragColor = colour;
#endif
}
)";

// Runs at the first draw and again after a lost context. A failed link is remembered, so it isn't
// retried on each draw; a GL that isn't loaded yet is not marked as failure and can succeed later.
bool build() {
  State& s = st();
  if (s.built) return true;
  if (s.failed || !qzgl_glCreateProgram) return false;
  // Where the GL clamps to the border itself, no draw has a border mode: no emulation to carry.
  const char* const hardware_border[1] = {"#define QZ_BORDER_HARDWARE 1\n"};
  s.program = qzgl_gl_build_program_defs(kVertexText, kFragmentText, "Im3D", hardware_border,
                                         qzgl_gl_border_native() ? 1 : 0);
  if (!s.program) {
    s.failed = true;
    return false;
  }
  qzgl_gl_uniform_locations(s.program, 8, kUniformNames, s.loc);
  qzgl_glGenVertexArrays(1, &s.vao);
  qzgl_glGenBuffers(1, &s.vbo);
  qzgl_glGenBuffers(1, &s.ebo);
  qzgl_glGenBuffers(1, &s.quad_ebo);
  qzgl_glBindVertexArray(s.vao);
  // glVertexAttribPointer stores the buffer bound at that moment in the vertex array object, so
  // vbo has to be bound before the loop. Later uploads refill the same buffer name and need no new
  // attribute setup.
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  // Float count and byte offset of position, colour and texture coordinates in QzglIm3dVertex.
  // They must follow the struct and the layout locations in kVertexText.
  const struct {
    GLint size;
    size_t offset;
  } attrs[3] = {{4, 0}, {4, 16}, {2, 32}};
  for (GLuint a = 0; a < 3; ++a) {
    qzgl_glEnableVertexAttribArray(a);
    qzgl_glVertexAttribPointer(a, attrs[a].size, GL_FLOAT, GL_FALSE, GLsizei(sizeof(QzglIm3dVertex)),
                               reinterpret_cast<const void*>(attrs[a].offset));
  }
  qzgl_glBindVertexArray(0);
  qzgl_glUseProgram(s.program);
  if (s.loc[kTex] >= 0) qzgl_glUniform1i(s.loc[kTex], 0);
  // The new quad_ebo is empty, so the next thick-line draw has to upload the indices again.
  s.quad_uploaded = 0;
  s.built = true;
  return true;
}

// The twin that samples in the shader (its uniforms as the first's); false when it cannot be had.
bool emu_build() {
  // Both programs share kVertexText and its fixed attribute locations, so the one vertex array
  // object serves either. Building without the define keeps the uBorder branch in the shader. The
  // first call leaves this program current, and draw_common selects its program afterwards.
  State& s = st();
  if (s.emu_program) return true;
  if (s.emu_failed) return false;
  s.emu_program = qzgl_gl_build_program_defs(kVertexText, kFragmentText, "Im3D image in part", nullptr, 0);
  if (!s.emu_program) {
    s.emu_failed = true;
    return false;
  }
  qzgl_gl_uniform_locations(s.emu_program, 8, kUniformNames, s.emu_loc);
  qzgl_glUseProgram(s.emu_program);
  if (s.emu_loc[kTex] >= 0) qzgl_glUniform1i(s.emu_loc[kTex], 0);
  return true;
}

// Read once per process; changing the setting after the first draw has no effect.
int near_switch() {
  static const int on = qzgl_gl_feature("QZPC_NEARPLANE");
  return on;
}
int passcull_switch() {
  static const int on = qzgl_gl_feature("QZPC_PASSCULL");
  return on;
}

// The GL near plane is z + w = 0. The lower limit on w also puts points at or behind the eye
// outside, and a NaN in z or w fails the comparisons and counts as outside too.
bool inside(const QzglIm3dVertex& v) { return v.w > 0.000001f && v.z + v.w >= 0.0f; }

// Treats the vertex as ten consecutive floats, x to v, so a field of another type in
// QzglIm3dVertex would break it. Blending before the perspective division is what makes a cut
// point lie on the original edge.
QzglIm3dVertex lerp(const QzglIm3dVertex& a, const QzglIm3dVertex& b, float t) {
  const float* pa = &a.x;
  const float* pb = &b.x;
  QzglIm3dVertex r;
  float* pr = &r.x;
  for (int k = 0; k < 10; ++k) pr[k] = pa[k] + (pb[k] - pa[k]) * t;
  return r;
}

// Vertex of draw position k: through the indices when present.
struct Refs {
  // The 32-bit indices win when both pointers are set; with neither, position k is vertex k.
  const uint16_t* i16;
  const uint32_t* i32;
  uint32_t at(int64_t k) const { return i32 ? i32[k] : i16 ? i16[k] : uint32_t(k); }
};

// Leftover positions are dropped, as GL does: 7 positions make 2 list triangles, while 5 make 3
// strip or fan triangles.
int64_t triangle_count(uint32_t mode, int32_t count) {
  if (mode == GL_TRIANGLES) return count / 3;
  return count >= 3 ? count - 2 : 0;
}
// The three positions of triangle j (winding kept for odd strip triangles).
void triangle(uint32_t mode, int64_t j, int64_t p[3]) {
  if (mode == GL_TRIANGLES) {
    p[0] = 3 * j, p[1] = 3 * j + 1, p[2] = 3 * j + 2;
  } else if (mode == GL_TRIANGLE_STRIP) {
    if (j % 2 == 0) p[0] = j, p[1] = j + 1, p[2] = j + 2;
    else p[0] = j + 1, p[1] = j, p[2] = j + 2;
  } else {
    p[0] = 0, p[1] = j + 1, p[2] = j + 2;
  }
}

// Clips each triangle against the near plane. A first pass over the referenced vertices returns 0
// before touching the outputs, so the usual draw that lies wholly in front costs no copy and can
// still use the uploaded array.
int cut(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const Refs& r, int32_t count,
        std::vector<QzglIm3dVertex>* out_v, std::vector<uint32_t>* out_i) {
  bool all = true;
  for (int32_t k = 0; k < count && all; ++k) {
    const uint32_t i = r.at(k);
    if (i < uint32_t(n) && !inside(v[i])) all = false;
  }
  if (all) return 0;
  const int64_t tris = triangle_count(mode, count);
  // The input vertices are copied first at their old positions, so original indices stay valid in
  // the output and cut points are appended behind them.
  out_v->assign(v, v + n);
  // A triangle crosses the plane on two edges at most, giving up to two new vertices and two
  // triangles.
  out_v->reserve(size_t(n) + size_t(2 * tris) + 16);
  out_i->clear();
  out_i->reserve(size_t(6 * tris) + 16);
  for (int64_t j = 0; j < tris; ++j) {
    int64_t p[3];
    triangle(mode, j, p);
    uint32_t i[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      i[k] = r.at(p[k]);
      ok = ok && i[k] < uint32_t(n);
    }
    // A triangle with an index past the vertices is left out, and the others are still cut.
    if (!ok) continue;
    const int ins = int(inside(v[i[0]])) + int(inside(v[i[1]])) + int(inside(v[i[2]]));
    if (ins == 0) continue;
    if (ins == 3) {
      out_i->insert(out_i->end(), {i[0], i[1], i[2]});
      continue;
    }
    // Walks the edges in order and collects the part in front, which keeps the winding. With
    // corners A and B inside and C outside, poly becomes A, B, the cut on BC and the cut on CA,
    // emitted as two triangles fanned from A. With one corner inside it has three entries.
    uint32_t poly[4];
    int m = 0;
    for (int e = 0; e < 3; ++e) {
      const QzglIm3dVertex& a = v[i[e]];
      const QzglIm3dVertex& b = v[i[(e + 1) % 3]];
      const bool ia = inside(a), ib = inside(b);
      if (ia) poly[m++] = i[e];
      if (ia != ib && m < 4) {
        // Distances to the near plane at both ends give the crossing. With z + w of 2 at one end
        // and -2 at the other, t is 2 / 4 = 0.5, where z + w is 0.
        const float d0 = a.z + a.w, d1 = b.z + b.w;
        out_v->push_back(lerp(a, b, d0 / (d0 - d1)));
        poly[m++] = uint32_t(out_v->size() - 1);
      }
    }
    if (m >= 3) out_i->insert(out_i->end(), {poly[0], poly[1], poly[2]});
    if (m == 4) out_i->insert(out_i->end(), {poly[0], poly[2], poly[3]});
  }
  return 1;
}

// Builds one quad per segment, a logical pixel wide, so lines keep their apparent thickness when
// the target has more pixels than its logical size. Segments that are off screen or have a bad
// index produce nothing, so the result can be below the segment count.
int64_t thick(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const Refs& r, int32_t count, uint32_t w, uint32_t h,
              std::vector<QzglIm3dVertex>* out) {
  const int64_t segments = mode == GL_LINES ? count / 2 : (count >= 2 ? count - 1 : 0);
  if (segments > kMaxSegments) return -1;
  out->clear();
  out->reserve(size_t(segments) * 4);
  for (int64_t k = 0; k < segments; ++k) {
    const int64_t p0 = mode == GL_LINES ? 2 * k : k;
    const uint32_t i0 = r.at(p0), i1 = r.at(p0 + 1);
    if (i0 >= uint32_t(n) || i1 >= uint32_t(n)) continue;
    const QzglIm3dVertex& a = v[i0];
    const QzglIm3dVertex& b = v[i1];
    // The visible part of the segment as a parameter range, narrowed by the six clip planes -w <=
    // x, y, z <= w. With w 1 at both ends and x going from -3 to 1, the first plane gives
    // distances -2 and 2 and raises u to 0.5, where x is -1. Clipping first keeps the divisions by
    // w below from using points behind the eye.
    float u = 0, e = 1;
    bool rejected = false;
    for (int plane = 0; plane < 6 && !rejected; ++plane) {
      const int axis = plane / 2;
      const float sign = plane % 2 ? -1.0f : 1.0f;
      const float d0 = a.w + sign * (&a.x)[axis], d1 = b.w + sign * (&b.x)[axis];
      if (d0 < 0 && d1 < 0) rejected = true;
      else if (d0 < 0) u = std::fmax(u, d0 / (d0 - d1));
      else if (d1 < 0) e = std::fmin(e, d0 / (d0 - d1));
    }
    if (rejected || u > e) continue;
    QzglIm3dVertex ends[2];
    const float ts[2] = {u, e};
    for (int q = 0; q < 2; ++q) {
      const float t = ts[q];
      QzglIm3dVertex c = lerp(a, b, t);
      const float wt = c.w;
      if (wt != 0) {
        float* pc = &c.r;
        const float* pa = &a.r;
        const float* pb = &b.r;
        // Redoes the colour that lerp blended in clip space, weighting by w to stay linear on
        // screen as the shader expects. With w 1 and 3 and t 0.5, wt is 2 and the colour is a
        // quarter of a and three quarters of b.
        for (int k2 = 0; k2 < 4; ++k2) pc[k2] = (pb[k2] * b.w * t + pa[k2] * a.w * (1 - t)) / wt;
      }
      ends[q] = c;
    }
    // Offset from the line's centre to a side, in normalised device units. A zero-length segment
    // keeps 0, and its quad covers no area.
    float ox = 0, oy = 0;
    if (ends[0].w > 0 && ends[1].w > 0) {
      const float dx = (ends[1].x / ends[1].w - ends[0].x / ends[0].w) * 0.5f * float(w);
      const float dy = (ends[1].y / ends[1].w - ends[0].y / ends[0].w) * 0.5f * float(h);
      const float len = std::sqrt(dx * dx + dy * dy);
      if (len > 0) {
        // The unit normal in logical pixels, scaled by half a pixel. The device range of 2 spans w
        // pixels, so half a pixel is 1 / w. A horizontal line on a 448-high target gets oy = 1 /
        // 448, which over both sides makes one logical pixel.
        ox = -dy / (len * float(w));
        oy = dx / (len * float(h));
      }
    }
    for (int q = 0; q < 2; ++q)
      for (int side = 0; side < 2; ++side) {
        QzglIm3dVertex c = ends[q];
        const float s = side ? -1.0f : 1.0f;
        // Multiplied by w because the GL divides by it later; without this the line would thin
        // with distance. The four corners come out as start plus, start minus, end plus, end
        // minus, the order the static quad indices rely on.
        c.x += s * c.w * ox;
        c.y += s * c.w * oy;
        out->push_back(c);
      }
  }
  return int64_t(out->size() / 4);
}

// Several draws of one transform share a single upload. Passing own_array for any other vertices
// would make later draws reuse the wrong contents.
void upload_vertices(const QzglIm3dVertex* v, int32_t n, bool own_array) {
  State& s = st();
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  if (own_array && s.uploaded) return;
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(n) * sizeof(QzglIm3dVertex)), v, GL_STREAM_DRAW);
  if (own_array) ++s.vertex_uploads;
  s.uploaded = own_array;
}

// Screen bounds (640x448) of the vertices with w > 0.0001, for the GS log.
void log_draw(const char* name, uint32_t mode, int32_t count, const QzglIm3dVertex* v, int32_t n,
              const QzglDrawMaterial& m, uint64_t alpha, uint32_t test, uint32_t zt, uint32_t zw) {
  // Starts inverted, so when no vertex qualifies the minimum stays above the maximum and the log
  // gets no box.
  float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (int32_t i = 0; i < n; ++i) {
    if (!(v[i].w > 0.0001f)) continue;
    const float x = (v[i].x / v[i].w * 0.5f + 0.5f) * 640.0f, y = (0.5f - v[i].y / v[i].w * 0.5f) * 448.0f;
    box[0] = std::fmin(box[0], x), box[1] = std::fmin(box[1], y);
    box[2] = std::fmax(box[2], x), box[3] = std::fmax(box[3], y);
  }
  const float rgba[4] = {m.colour[0] * 255, m.colour[1] * 255, m.colour[2] * 255, m.colour[3] * 255};
  qzgl_gs_log_draw(name, mode, count, box[0] <= box[2] ? box : nullptr, 0, rgba, m.raster, alpha, test, zt, zw);
}

// The drawing core: one draw of the vertices (own_array: the open transform's array).
int draw_common(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const Refs& r, int32_t ni,
                const QzglDrawMaterial& m, bool own_array) {
  // The result is 1 when the draw was issued or had nothing to do, and 0 when it could not be
  // made. Materials with own_states bring their own TEST word; others use the recorded one.
  const uint32_t test = m.own_states ? m.test : qzgl_sky_test_raw();
  int fail_func = 0;
  float fail_ref = 0;
  const int fail_mode = qzgl_gs_alpha_color_fail(test, &fail_func, &fail_ref);
  if (!qzgl_gl_prepare_draw()) return 1;
  qzgl_im2d_flush();
  if (qzgl_profile_pass) qzgl_profile_pass(1);
  if (!build()) return 0;
  State& s = st();
  // Number of draw positions: the indices when there are any, else the vertices.
  const int32_t count = (r.i16 || r.i32) ? ni : n;

  if (qzgl_gs_log_on()) {
    const uint64_t alpha = m.own_states ? m.alpha : qzgl_sky_alpha_raw();
    log_draw(m.own_states ? "ptank" : "im3d", mode, count, v, n, m, alpha, test,
             m.own_states ? uint32_t(m.z_test) : qzgl_render_state(6),
             m.own_states ? uint32_t(m.z_write) : qzgl_render_state(8));
  }
  if (qzgl_gs_skip()) return 1;
  if (qzgl_drawlog_wanted() && !qzgl_drawlog(m.own_states ? "ptank" : "im3d", int32_t(mode), count, nullptr, m.colour,
                                             nullptr))
    return 1;

  // Thick lines on an upscaled target.
  bool quads = false;
  // Lines are widened when the logical and pixel sizes differ; otherwise plain GL lines are drawn.
  // Both early returns come before the vertex array object is bound, so there is no state to undo.
  int64_t segments = 0;
  if (mode == GL_LINES || mode == GL_LINE_STRIP) {
    uint32_t lw = 0, lh = 0, pw = 0, ph = 0;
    const int have_l = qzgl_target_size(&lw, &lh), have_p = qzgl_target_pixel_size(&pw, &ph);
    if (have_l && have_p && (lw != pw || lh != ph)) {
      segments = thick(mode, v, n, r, count, lw, lh, &s.line_v);
      if (segments < 0) return 0;
      if (segments == 0) return 1;
      quads = true;
    }
  }

  qzgl_glBindVertexArray(s.vao);
  GLenum index_type = 0;
  if (quads) {
    upload_vertices(s.line_v.data(), int32_t(s.line_v.size()), false);
    // The element buffer binding belongs to the vertex array object, so it has to follow the bind
    // above.
    qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.quad_ebo);
    if (uint64_t(segments) > s.quad_uploaded) {
      // Grows at least twofold, so slowly rising line counts don't upload each time. With 100
      // segments present and 150 needed, 200 are written, or 1200 indices. The pattern doesn't
      // depend on the vertices, so smaller draws reuse it.
      const uint64_t cap = std::max<uint64_t>(2ull * s.quad_uploaded, uint64_t(segments));
      s.quad_i.resize(size_t(cap) * 6);
      for (uint64_t k = 0; k < cap; ++k) {
        const uint32_t b = uint32_t(4 * k);
        uint32_t* q = &s.quad_i[size_t(k) * 6];
        q[0] = b, q[1] = b + 2, q[2] = b + 1, q[3] = b + 1, q[4] = b + 2, q[5] = b + 3;
      }
      qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.quad_i.size() * 4), s.quad_i.data(), GL_STATIC_DRAW);
      s.quad_uploaded = uint32_t(cap);
    }
    index_type = GL_UNSIGNED_INT;
  } else {
    upload_vertices(v, n, own_array);
    if (r.i16 || r.i32) {
      qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ebo);
      const size_t width = r.i32 ? 4 : 2;
      qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(ni) * width),
                        r.i32 ? static_cast<const void*>(r.i32) : static_cast<const void*>(r.i16), GL_STREAM_DRAW);
      index_type = r.i32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    }
  }

  qzgl_glActiveTexture(GL_TEXTURE0);
  int textured = 0;
  uint32_t border = 0;
  // Zeros make the shader fall back to the texture's full size.
  int32_t image[2] = {0, 0};
  if (m.raster) {
    textured = qzgl_texture_bind(qz_g2h(m.raster)) ? 1 : 0;
    if (textured) border = qzgl_texture_border_mode();
    if (textured) qzgl_texture_image_size(&image[0], &image[1]);
  }
  const GLint* loc = s.loc;
  GLuint program = s.program;
  // The first program has no border code where the GL clamps to the border natively, so a texture
  // that still reports a border mode needs the twin. If the twin can't be built, the first program
  // samples plainly. Program and locations must change together.
  if (border && qzgl_gl_border_native() && emu_build()) program = s.emu_program, loc = s.emu_loc;
  qzgl_glUseProgram(program);
  qzgl_glUniform1i(loc[kTextured], textured);
  qzgl_glUniform1i(loc[kBorder], int(border));
  // The native-border program doesn't use this uniform, so its location can be -1.
  if (loc[kImageSize] >= 0) qzgl_glUniform2f(loc[kImageSize], float(image[0]), float(image[1]));
  qzgl_glUniform4f(loc[kMatColor], m.colour[0], m.colour[1], m.colour[2], m.colour[3]);

  int func, ref_i;
  float ref;
  // Func and ref come from the same source as blend and depth: the material's words, drawn without
  // culling, or the recorded render states.
  if (m.own_states) {
    if (m.blend) qzgl_gs_alpha_apply(m.alpha);
    else qzgl_glDisable(GL_BLEND);
    func = qzgl_gs_test_func(test);
    ref = qzgl_gs_test_ref(test);
    qzgl_depth_apply_values(m.z_test, m.z_write);
    qzgl_glDisable(GL_CULL_FACE);
  } else {
    qzgl_sky_apply_blend();
    func = qzgl_sky_alpha_func();
    ref = qzgl_sky_alpha_ref();
    qzgl_depth_apply();
    qzgl_cull_apply();
  }
  // The quads' winding depends on the line's direction, so culling would drop some of them.
  if (quads) qzgl_glDisable(GL_CULL_FACE);
  qzgl_frame_mask_apply();
  bool pass = true, fail = false;
  // A fail mode means fragments that fail the alpha test still write colour. The geometry is then
  // drawn twice with one comparison: passing fragments first with the normal states, then the
  // failing ones without depth writes.
  if (fail_mode) {
    fail = true;
    func = fail_func;
    ref = fail_ref;
  }
  if (func == 8 && passcull_switch()) {
    pass = false;
    if (fail) func = 0;
  }
  ref_i = int(ref);
  (void)ref_i;
  for (int p = 0; p < 2; ++p) {
    if (p == 0 && !pass) continue;
    if (p == 1 && !fail) continue;
    if (p == 1) {
      // Failing fragments leave depth alone, and mode 3 also limits the frame mask to RGB. The
      // restore calls after the loop undo both.
      qzgl_glDepthMask(GL_FALSE);
      if (fail_mode == 3) qzgl_frame_mask_rgb_only();
    }
    qzgl_glUniform1i(loc[kAlphaFunc], func);
    qzgl_glUniform1f(loc[kAlphaRef], ref);
    qzgl_glUniform1i(loc[kAlphaInvert], p == 1 && func ? 1 : 0);
    if (quads) qzgl_glDrawElements(GL_TRIANGLES, GLsizei(segments * 6), GL_UNSIGNED_INT, nullptr);
    else if (index_type) qzgl_glDrawElements(mode, ni, index_type, nullptr);
    else qzgl_glDrawArrays(mode, 0, n);
  }
  qzgl_glBindVertexArray(0);
  qzgl_frame_mask_restore();
  qzgl_depth_restore();
  return 1;
}

// Triangles, strips and fans go through the near-plane cut first.
int draw_cut_common(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const Refs& r, int32_t ni,
                    const QzglDrawMaterial& m, bool own_array) {
  State& s = st();
  const bool triangles = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
  // Lines have no near cut here, as thick clips them itself and GL clips the rest.
  if (!triangles || !near_switch() || s.cutting) return draw_common(mode, v, n, r, ni, m, own_array);
  const int32_t count = (r.i16 || r.i32) ? ni : n;
  int cut_result;
  try {
    cut_result = cut(mode, v, n, r, count, &s.cut_v, &s.cut_i);
  } catch (const std::bad_alloc&) {
    return draw_common(mode, v, n, r, ni, m, own_array);  // the buffers cannot grow: drawn uncut
  }
  if (!cut_result) return draw_common(mode, v, n, r, ni, m, own_array);
  // Every triangle was behind the near plane: nothing to draw, which is a success.
  if (s.cut_i.empty()) return 1;
  s.cutting = true;
  // Cut output is a plain triangle list, whatever mode came in. It isn't the transform's own
  // array, so it goes up as foreign vertices and the next uncut draw uploads the transform again.
  const int result =
      draw_common(GL_TRIANGLES, s.cut_v.data(), int32_t(s.cut_v.size()), Refs{nullptr, s.cut_i.data()},
                  int32_t(s.cut_i.size()), m, false);
  s.cutting = false;
  return result;
}

}  // namespace

uint32_t qzgl_im3d_gl_mode(int32_t type) {
  switch (type) {
    case 1: return GL_LINES;
    case 2: return GL_LINE_STRIP;
    case 3: return GL_TRIANGLES;
    case 4: return GL_TRIANGLE_STRIP;
    case 5: return GL_TRIANGLE_FAN;
    default: return 0;
  }
}

int qzgl_im3d_transform(const void* vertices, int32_t num_vertices, const void* matrix) {
  State& s = st();
  // Closed before any check, so a failed transform leaves no vertices from the previous one for
  // later draws.
  s.count = 0;
  s.uploaded = false;
  void* camera = qzgl_camera_current();
  if (!camera) {
    std::fputs("qzgl_im3d: SgIm3DTransform outside a camera update\n", stderr);
    return 0;
  }
  if (num_vertices <= 0) return 1;
  float view[16], M[16];
  if (!qzgl_camera_object_matrix(matrix, camera, view, M)) return 0;
  if (size_t(num_vertices) > s.vertices.size()) {
    try {
      s.vertices.resize(size_t(num_vertices));
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "qzgl_im3d: cannot allocate %u vertices\n", unsigned(num_vertices));
      return 0;
    }
  }
  const auto* in = static_cast<const uint8_t*>(vertices);
  for (int32_t i = 0; i < num_vertices; ++i) {
    // Source vertices are 36 bytes: position at 0, four colour bytes at 12 and texture coordinates
    // at 28. Bytes 16 to 27 aren't used here. The floats are copied with memcpy, so the source
    // needs no alignment.
    const uint8_t* p = in + size_t(i) * 36;
    float pos[3], uv[2];
    std::memcpy(pos, p, 12);
    std::memcpy(uv, p + 28, 8);
    QzglIm3dVertex& o = s.vertices[size_t(i)];
    // Writes x, y, z and w as one array. M is stored by columns with the translation in elements
    // 12 to 15, and the position's w is taken as 1.
    float* out = &o.x;
    for (int row = 0; row < 4; ++row)
      out[row] = M[row] * pos[0] + M[4 + row] * pos[1] + M[8 + row] * pos[2] + M[12 + row];
    o.r = float(p[12]) / 255.0f;
    o.g = float(p[13]) / 255.0f;
    o.b = float(p[14]) / 255.0f;
    o.a = float(p[15]) / 255.0f;
    o.u = uv[0];
    o.v = uv[1];
  }
  s.count = num_vertices;
  return 1;
}

// The array keeps its memory for the next transform. Until then an indexed draw is refused,
// because any index is out of range, and an unindexed one does nothing.
void qzgl_im3d_end() {
  st().count = 0;
  st().uploaded = false;
}

int qzgl_im3d_draw(int32_t type, const uint16_t* indices, int32_t num_indices) {
  const uint32_t mode = qzgl_im3d_gl_mode(type);
  if (!mode) return 0;
  State& s = st();
  if (indices) {
    if (num_indices <= 0) return 1;
    // All indices are checked before anything reaches the GL, which would otherwise fetch beyond
    // the uploaded vertices.
    for (int32_t k = 0; k < num_indices; ++k)
      if (indices[k] >= uint32_t(s.count)) {
        std::fprintf(stderr, "qzgl_im3d: index %u out of range (%u vertices)\n", unsigned(indices[k]),
                     unsigned(s.count));
        return 0;
      }
  } else if (s.count <= 0) {
    return 1;
  }
  // Zeroed, so own_states is 0 and draw_common follows the recorded render states; white leaves
  // the vertex colours unchanged.
  QzglDrawMaterial m{};
  m.raster = qzgl_render_state(1);
  m.colour[0] = m.colour[1] = m.colour[2] = m.colour[3] = 1.0f;
  return draw_cut_common(mode, s.vertices.data(), s.count, Refs{indices, nullptr}, num_indices, m, true);
}

int qzgl_clip_draw_triangles(const QzglIm3dVertex* vertices, int32_t num_vertices, const uint32_t* indices,
                             int32_t num_indices, const QzglDrawMaterial* material) {
  if (!vertices || num_vertices <= 0 || !indices || num_indices <= 0) return 1;
  for (int32_t k = 0; k < num_indices; ++k)
    if (indices[k] >= uint32_t(num_vertices)) {
      std::fprintf(stderr, "qzgl_clip_draw: index %u out of range (%u vertices)\n", unsigned(indices[k]),
                   unsigned(num_vertices));
      return 0;
    }
  // These vertices replace the transform's in the shared vbo.
  st().uploaded = false;
  static const QzglDrawMaterial kPlain{0, {1, 1, 1, 1}, 0, 0, 0, 0, 0, 0};
  return draw_cut_common(GL_TRIANGLES, vertices, num_vertices, Refs{nullptr, indices}, num_indices,
                         material ? *material : kPlain, false);
}

void qzgl_im3d_context_lost() {
  State& s = st();
  // The names died with the context, so they are dropped without deleting. Clearing the failure
  // flags lets the next draw build again, and the CPU vertices stay usable because they will be
  // uploaded anew.
  s.program = s.vao = s.vbo = s.ebo = s.quad_ebo = s.emu_program = 0;
  s.quad_uploaded = 0;
  s.built = s.failed = s.uploaded = s.emu_failed = false;
}

// The pointer holds until a later transform grows the array.
const QzglIm3dVertex* qzgl_im3d_vertices(int32_t* count) {
  if (count) *count = st().count;
  return st().vertices.data();
}

int qzgl_im3d_near_cut(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const uint32_t* idx, int32_t ni,
                       std::vector<QzglIm3dVertex>* out_v, std::vector<uint32_t>* out_i) {
  return cut(mode, v, n, Refs{nullptr, idx}, idx ? ni : n, out_v, out_i);
}

int64_t qzgl_im3d_thick_lines(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const uint32_t* idx, int32_t ni,
                              uint32_t w, uint32_t h, std::vector<QzglIm3dVertex>* out) {
  return thick(mode, v, n, Refs{nullptr, idx}, idx ? ni : n, w, h, out);
}

uint64_t qzgl_im3d_vertex_uploads() { return st().vertex_uploads; }
