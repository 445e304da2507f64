// Logical cells: rectangle detection on the 1/16 grid, the cell transport with its runs, the
// exact context and the instance buffer.
#include "platform/gl/im2d_cells.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "sg/sg.h"
#include "sg/sg_mesh.h"

namespace {

// A host array grown by doubling from 16.
template <class T>
struct Grow {
  // Elements are moved by realloc, so T must be plain data, and a pointer into data is good only
  // until the next reserve that grows it.
  T* data = nullptr;
  int32_t count = 0, capacity = 0;
  // Makes room only, and the caller raises count itself. Capacity 16 with need 17 gives 32, and
  // the last doubling is cut to limit. On failure the old block and capacity stay as they were.
  bool reserve(int64_t need, int64_t limit) {
    if (need <= capacity) return true;
    if (need > limit) return false;
    int64_t cap = capacity ? capacity : 16;
    while (cap < need) cap *= 2;
    if (cap > limit) cap = limit;
    T* p = static_cast<T*>(std::realloc(data, size_t(cap) * sizeof(T)));
    if (!p) return false;
    data = p;
    capacity = int32_t(cap);
    return true;
  }
};

Grow<QzglCell> sCells;
Grow<uint32_t> sCellIndices;
Grow<QzglCellRun> sCellRuns;
constexpr int64_t kMaxCellIndices = 2147483644;
// Both limits fit in 31 bits, so capacity can be narrowed to int32_t without loss.
constexpr int64_t kMaxItems = 0x7FFFFFF0 / int64_t(sizeof(QzglCell));

QzglCellContext sCellCtx{};
// -1 means the switch has not been read yet.
int sExactSwitch = -1;

GLuint sCellVao = 0, sCellVbo = 0, sCellEbo = 0;
// The cell that the attribute pointers of sCellVao currently start at, or -1 when they must be set
// again.
int32_t sCellBase = -1;

// Floors rather than rounds: 10.49 becomes 167/16 = 10.4375, and -0.01 becomes -0.0625. Sixteenths
// are exact in float at ordinary coordinates, which lets cell_rectangle compare edges with ==.
float snap(float v) { return std::floor(v * 16.0f) / 16.0f; }
// Mend: a denormal q is 1, as on the plain path's GPU, which flushes denormals to 0.
float q_of(const SgIm2DVertex& v) { return v.recipZ >= FLT_MIN ? v.recipZ : 1.0f; }

// Vertex index of corner k (0..2) of triangle t.
uint32_t tri_vertex(int32_t mode, const uint32_t* indices, int32_t t, int k) {
  // Strip triangles are taken as t, t+1, t+2 without swapping the odd ones, so their winding
  // alternates. A fan's triangle t is 0, t+1, t+2. Nothing is bounds-checked here; t must stay
  // below the triangle count from cell_build.
  uint32_t n;
  if (mode == int32_t(kSgPrimTriList)) n = uint32_t(3 * t + k);
  else if (mode == int32_t(kSgPrimTriFan)) n = k == 0 ? 0 : uint32_t(t + k);
  else n = uint32_t(t + k);
  return indices ? indices[n] : n;
}

// Position is left out because the caller has already matched the corner. A NaN in a compared
// float makes the vertices differ, which keeps the pair as triangles.
bool same_attributes(const SgIm2DVertex& a, const SgIm2DVertex& b) {
  return a.z == b.z && a.u == b.u && a.v == b.v && q_of(a) == q_of(b) && a.r == b.r && a.g == b.g &&
         a.b == b.b && a.a == b.a;
}

void report_growth_failure() { std::fputs("qzgl: cannot allocate logical-cell rectangle transport\n", stderr); }

// Run.first counts indices for kind 0 and cells for the other kinds. Only the last run can be
// extended, which keeps drawing order: two plain triangles give {0, 0, 6}, while a rectangle
// between them gives three runs.
int append_run(int32_t kind, int32_t first, int32_t count) {
  if (sCellRuns.count > 0) {
    QzglCellRun& last = sCellRuns.data[sCellRuns.count - 1];
    if (last.kind == kind && last.first + last.count == first) {
      last.count += count;
      return 1;
    }
  }
  if (!sCellRuns.reserve(int64_t(sCellRuns.count) + 1, kMaxItems)) return 0;
  sCellRuns.data[sCellRuns.count++] = {kind, first, count};
  return 1;
}

// A virtual coordinate's pixel-centre edge through the canvas onto the native grid.
float native_x(float x, uint32_t virtual_w, uint32_t native_w, const float* canvas) {
  // The 1/128 bias is finer than the 1/16 grid, so at a 1:1 scale no snapped edge falls exactly on
  // a cell centre. With 640 virtual and native columns and an identity canvas, x = 10 maps to
  // about 10.492, just before the centre of cell 10.
  const float ndc = (x + 0.5f - 1.0f / 128.0f) / float(virtual_w) * 2.0f - 1.0f;
  return (ndc * canvas[0] + canvas[2] + 1.0f) * 0.5f * float(native_w);
}
float native_y(float y, uint32_t virtual_h, uint32_t native_h, const float* canvas) {
  // NDC y points up while both grids count downwards, so y is flipped before the canvas is applied
  // and flipped back after it.
  const float ndc = 1.0f - (y + 0.5f - 1.0f / 128.0f) / float(virtual_h) * 2.0f;
  return (1.0f - (ndc * canvas[1] + canvas[3])) * 0.5f * float(native_h);
}

}  // namespace

const QzglCellContext& qzgl_cell_context() { return sCellCtx; }

const QzglCellTransport& qzgl_cell_transport() {
  // One shared object, refilled on each call. Its pointers are those of the growing arrays, so
  // fetch it again after the next cell_build.
  static QzglCellTransport t;
  t = {sCells.data, sCells.count, sCellIndices.data, sCellIndices.count, sCellRuns.data, sCellRuns.count};
  return t;
}

// Tests whether triangles i and i + 1 form one axis-aligned rectangle. The caller guarantees that
// i + 1 exists. *cell is written only after every test has passed, so a 0 leaves it untouched.
int cell_rectangle(int32_t mode, const SgIm2DVertex* vertices, const uint32_t* indices, int32_t i, QzglCell* cell) {
  uint32_t idx[2][3];
  float sx[2][3], sy[2][3];
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 3; ++k) {
      idx[t][k] = tri_vertex(mode, indices, i + t, k);
      sx[t][k] = snap(vertices[idx[t][k]].x);
      sy[t][k] = snap(vertices[idx[t][k]].y);
      if (t == 0 && k == 0) {
        x0 = x1 = sx[0][0];
        y0 = y1 = sy[0][0];
      }
      x0 = std::fmin(x0, sx[t][k]);
      x1 = std::fmax(x1, sx[t][k]);
      y0 = std::fmin(y0, sy[t][k]);
      y1 = std::fmax(y1, sy[t][k]);
    }
  // Phrased as a negation so that NaN bounds are refused along with zero width or height.
  if (!(x1 > x0 && y1 > y0)) return 0;
  int corner[2][3];
  unsigned used[2] = {0, 0};
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 3; ++k) {
      const bool left = sx[t][k] == x0, right = sx[t][k] == x1;
      const bool top = sy[t][k] == y0, bottom = sy[t][k] == y1;
      // Each vertex must sit on a corner of the common bounding box, or the pair is not a
      // rectangle.
      if (!(left || right) || !(top || bottom)) return 0;
      // Corners are numbered 0 top left, 1 top right, 2 bottom left, 3 bottom right.
      corner[t][k] = (right ? 1 : 0) + (bottom ? 2 : 0);
      if (used[t] & (1u << corner[t][k])) return 0;  // three different corners per triangle
      used[t] |= 1u << corner[t][k];
    }
  if ((used[0] | used[1]) != 0xF) return 0;
  // The two shared corners must be a diagonal: 0x9 is corners 0 and 3, 0x6 is corners 1 and 2.
  // Triangles 0,1,2 and 1,2,3 give 0x7 & 0xE = 0x6 and pass; 0,1,2 and 0,1,3 share the top edge
  // (0x3), overlap, and are refused.
  const unsigned shared = used[0] & used[1];
  if (shared != 0x9 && shared != 0x6) return 0;
  // The vertex of each corner, and equal attributes where both triangles use one.
  const SgIm2DVertex* at[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 3; ++k) {
      const SgIm2DVertex& v = vertices[idx[t][k]];
      const int c = corner[t][k];
      if (at[c] && !same_attributes(*at[c], v)) return 0;
      if (!at[c]) at[c] = &v;
    }
  cell->rect[0] = x0;
  cell->rect[1] = y0;
  cell->rect[2] = x1;
  cell->rect[3] = y1;
  bool one_colour = true, flat = true;
  for (int c = 0; c < 4; ++c) {
    const SgIm2DVertex& v = *at[c];
    cell->color[c][0] = v.r;
    cell->color[c][1] = v.g;
    cell->color[c][2] = v.b;
    cell->color[c][3] = v.a;
    // Mend: u and v premultiplied by q, as the plain path's vertices carry them, so that the
    // fragment's divide by the interpolated q gives the vertex's own u and v back (plain u and v
    // drew a sprite of q 0.05 in a twentieth of its rectangle at every size but 640 x 448).
    const float q = q_of(v);
    cell->uvq[c][0] = v.u * q;
    cell->uvq[c][1] = v.v * q;
    cell->uvq[c][2] = q;
    cell->depth[c] = v.z;
    if (std::memcmp(cell->color[c], cell->color[0], sizeof cell->color[0]) != 0) one_colour = false;
    if (v.z != at[0]->z) flat = false;
  }
  // The flag bits travel as a float because the cell is uploaded as float attributes; such small
  // integers convert back exactly in qzgl_cell_kind.
  cell->flags = float((shared == 0x9 ? kCellDiagonal : 0) | (flat ? kCellFlatDepth : 0) |
                      (one_colour ? kCellOneColour : 0));
  return 1;
}

void qzgl_cell_range(const float rect[4], const uint32_t virtual_size[2], const uint32_t native_size[2],
                     const float canvas[4], int32_t first[2], int32_t end[2]) {
  const float ex0 = native_x(rect[0], virtual_size[0], native_size[0], canvas);
  const float ex1 = native_x(rect[2], virtual_size[0], native_size[0], canvas);
  const float ey0 = native_y(rect[1], virtual_size[1], native_size[1], canvas);
  const float ey1 = native_y(rect[3], virtual_size[1], native_size[1], canvas);
  // Cells whose centre lies in [edge0, edge1).
  first[0] = int32_t(std::ceil(std::fmin(ex0, ex1) - 0.5f));
  end[0] = int32_t(std::ceil(std::fmax(ex0, ex1) - 0.5f));
  first[1] = int32_t(std::ceil(std::fmin(ey0, ey1) - 0.5f));
  end[1] = int32_t(std::ceil(std::fmax(ey0, ey1) - 0.5f));
}

// Picks the run kind: 2 for varying depth, 1 when the exact context is off or the clip may cut the
// cells, 3 for one colour, 4 for differing corner colours. It reads sCellCtx, so
// im2d_exact_context must run before cell_build.
int32_t qzgl_cell_kind(const QzglCell& cell) {
  const uint32_t flags = uint32_t(cell.flags);
  if (!(flags & kCellFlatDepth)) return 2;
  if (!sCellCtx.enabled) return 1;
  if (sCellCtx.clip_on) {
    int32_t first[2], end[2];
    qzgl_cell_range(cell.rect, sCellCtx.virtual_size, sCellCtx.native_size, sCellCtx.canvas, first, end);
    if (first[0] >= end[0] || first[1] >= end[1]) return 1;
    const float nw = float(sCellCtx.native_size[0]), nh = float(sCellCtx.native_size[1]);
    const float* c = sCellCtx.clip;
    // The clip is an axis-aligned box, so testing the centres of the top-left and bottom-right
    // cells covers all those between. The 0.0001 margin sends borderline cases to kind 1.
    for (int k = 0; k < 2; ++k) {
      const int32_t cx = k ? end[0] - 1 : first[0], cy = k ? end[1] - 1 : first[1];
      const float x = (float(cx) + 0.5f) / nw * 2.0f - 1.0f;
      const float y = 1.0f - (float(cy) + 0.5f) / nh * 2.0f;
      if (!(x >= c[0] + 0.0001f && x <= c[2] - 0.0001f && y >= c[1] + 0.0001f && y <= c[3] - 0.0001f)) return 1;
    }
  }
  return flags & kCellOneColour ? 3 : 4;
}

// Indices refer to the vertex array given to cell_build, after any source index list has been
// resolved.
int cell_append_triangle(uint32_t a, uint32_t b, uint32_t c) {
  const int32_t first = sCellIndices.count;
  if (!sCellIndices.reserve(int64_t(first) + 3, kMaxCellIndices)) return 0;
  sCellIndices.data[first] = a;
  sCellIndices.data[first + 1] = b;
  sCellIndices.data[first + 2] = c;
  sCellIndices.count += 3;
  return append_run(0, first, 3);
}

int cell_append_rect(const QzglCell& cell, int32_t kind) {
  const int32_t first = sCells.count;
  if (!sCells.reserve(int64_t(first) + 1, kMaxItems)) return 0;
  sCells.data[first] = cell;
  sCells.count++;
  return append_run(kind, first, 1);
}

// Returns 1 when at least one rectangle was found, 0 when there was none and the transport is
// empty, and -1 when memory ran out, leaving the transport partly filled. Five listed triangles
// whose second and third pair up give runs of 3 indices, 1 cell and 6 indices.
int cell_build(int32_t mode, const SgIm2DVertex* vertices, const uint32_t* indices, int32_t count) {
  sCells.count = sCellIndices.count = sCellRuns.count = 0;
  if (!vertices || count < 3) return 0;
  // A list drops leftover vertices, so 8 make 2 triangles; in a strip or fan, 8 make 6.
  const int32_t triangles = mode == int32_t(kSgPrimTriList) ? count / 3 : count - 2;
  QzglCell cell;
  int32_t start = -1;
  // This search stores nothing, so a draw without rectangles leaves before any array grows.
  for (int32_t i = 0; i + 1 < triangles; ++i)
    if (cell_rectangle(mode, vertices, indices, i, &cell)) {
      start = i;
      break;
    }
  if (start < 0) return 0;
  auto triangle = [&](int32_t t) {
    return cell_append_triangle(tri_vertex(mode, indices, t, 0), tri_vertex(mode, indices, t, 1),
                                tri_vertex(mode, indices, t, 2));
  };
  for (int32_t t = 0; t < start; ++t)
    if (!triangle(t)) {
      report_growth_failure();
      return -1;
    }
  for (int32_t i = start; i < triangles;) {
    if (i + 1 < triangles && cell_rectangle(mode, vertices, indices, i, &cell)) {
      if (!cell_append_rect(cell, qzgl_cell_kind(cell))) {
        report_growth_failure();
        return -1;
      }
      // A rectangle uses up both triangles. After a miss the scan advances by one, so a pair
      // starting at the next triangle is still found.
      i += 2;
    } else {
      if (!triangle(i)) {
        report_growth_failure();
        return -1;
      }
      i += 1;
    }
  }
  return 1;
}

void im2d_exact_context(uint32_t virtual_w, uint32_t virtual_h, uint32_t pixel_w, uint32_t pixel_h,
                        uint32_t native_w, uint32_t native_h, const float canvas[4], const float clip[4],
                        int32_t clip_on, const QzglIm2dTextureInfo* texture) {
  if (sExactSwitch < 0) sExactSwitch = qzgl_gl_feature("QZPC_IM2D_EXACT");
  QzglCellContext& c = sCellCtx;
  // Starts from a cleared context, so no clip, texture or scale of the previous draw survives when
  // this one omits it.
  c = QzglCellContext{};
  c.virtual_size[0] = virtual_w;
  c.virtual_size[1] = virtual_h;
  c.pixel_size[0] = pixel_w;
  c.pixel_size[1] = pixel_h;
  c.native_size[0] = native_w;
  c.native_size[1] = native_h;
  std::memcpy(c.canvas, canvas, sizeof c.canvas);
  if (clip_on && clip) std::memcpy(c.clip, clip, sizeof c.clip);
  c.clip_on = clip_on;
  if (texture) c.texture = *texture;
  // The bound covers native and pixel size together: at 640 native columns the factor is 1288, so
  // pixel_w may reach 12422. The products are widened to 64 bits before multiplying.
  c.enabled = sExactSwitch && native_w > 0 && native_h > 0 &&
              (uint64_t(native_w) + 4) * 2 * pixel_w < 16000000u && (uint64_t(native_h) + 4) * 2 * pixel_h < 16000000u;
  // Testing enabled first also keeps a zero native size out of the modulo. Both axes must be whole
  // multiples, though the factors may differ: 1920 x 1344 over 640 x 448 gives 3 and 3.
  if (c.enabled && pixel_w % native_w == 0 && pixel_h % native_h == 0 && pixel_w / native_w <= 64 &&
      pixel_h / native_h <= 64 && pixel_w >= native_w && pixel_h >= native_h) {
    c.x_int = 1;
    c.xk[0] = int32_t(pixel_w / native_w);
    c.xk[1] = int32_t(pixel_h / native_h);
  }
}

void qzgl_cells_switches_reset() { sExactSwitch = -1; }

// Run after cell_build and before the runs are drawn, since they read these buffers. The previous
// contents are replaced whole.
int qzgl_cells_upload() {
  if (!sCellVao) {
    qzgl_glGenVertexArrays(1, &sCellVao);
    qzgl_glGenBuffers(1, &sCellVbo);
    sCellBase = -1;
  }
  qzgl_glBindVertexArray(sCellVao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, sCellVbo);
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sCells.count) * GLsizeiptr(sizeof(QzglCell)), sCells.data,
                    GL_STREAM_DRAW);
  sCellBase = -1;
  // The element buffer is made on the first draw that has loose triangles. Its binding belongs to
  // the bound vertex array, here sCellVao.
  if (sCellIndices.count) {
    if (!sCellEbo) qzgl_glGenBuffers(1, &sCellEbo);
    qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sCellEbo);
    qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sCellIndices.count) * GLsizeiptr(sizeof(uint32_t)),
                      sCellIndices.data, GL_STREAM_DRAW);
  }
  return sCellVao != 0;
}

// Binds no vertex array: the caller must have bound the one holding the vertices given to
// cell_build. The element buffer is attached to that array here, because the binding made during
// upload belongs to sCellVao.
void qzgl_cells_draw_triangle_run(const QzglCellRun& run) {
  if (run.kind != 0 || run.count <= 0 || !sCellEbo) return;
  qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sCellEbo);
  qzgl_glDrawElements(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                      reinterpret_cast<const void*>(size_t(run.first) * sizeof(uint32_t)));
}

// Selects the run's first cell by shifting the attribute pointers, since the instanced draw itself
// starts at instance 0. The vertex array remembers them, so a repeated first returns early.
void cell_bind(int32_t first) {
  qzgl_glBindVertexArray(sCellVao);
  if (first == sCellBase) return;
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, sCellVbo);
  const size_t base = size_t(first) * sizeof(QzglCell);
  struct Attr {
    GLint size;
    // Component counts and byte offsets must follow the layout of QzglCell; a field moved there
    // has to be moved here too.
    size_t offset;
  } attrs[11] = {{4, 0},   {4, 16},  {4, 32},  {4, 48},  {4, 64}, {3, 80},
                 {3, 92},  {3, 104}, {3, 116}, {4, 128}, {1, 144}};
  for (GLuint a = 0; a < 11; ++a) {
    qzgl_glEnableVertexAttribArray(a);
    qzgl_glVertexAttribPointer(a, attrs[a].size, GL_FLOAT, GL_FALSE, GLsizei(sizeof(QzglCell)),
                               reinterpret_cast<const void*>(base + attrs[a].offset));
    // A divisor of 1 advances each attribute once per cell, so all four strip vertices see the
    // same cell.
    qzgl_glVertexAttribDivisor(a, 1);
  }
  sCellBase = first;
}

namespace {

// QZPC_IM2D_CELLSTATS: cells (and physical megapixels) by kind and by case; sub-cases: a one-colour
// and b? gradient untextured flat cells, c depth-varying cells, d textured cells by colour
// (flat, varying) and by sampling (nearest, linear, continuous UV).
struct CellStats {
  // Slot 0 counts triangle runs, 1 to 4 the kinds and 5 to 12 the cases, so a new case needs both
  // arrays enlarged.
  unsigned long long count[13];
  double mpx[13];
  unsigned long long draws;
};
enum { kTriRuns = 0, kKind1 = 1, kCaseA = 5, kCaseB, kCaseC, kCaseDFlat, kCaseDv, kCaseDNearest, kCaseDLinear, kCaseDCont };
CellStats sStats{};
int sStatsSwitch = -1;

void stats_add(int slot, double mpx) {
  sStats.count[slot]++;
  sStats.mpx[slot] += mpx;
}

void stats_run(const QzglCellRun& run) {
  const QzglCellContext& c = sCellCtx;
  for (int32_t i = run.first; i < run.first + run.count; ++i) {
    const QzglCell& cell = sCells.data[i];
    int32_t first[2], end[2];
    double mpx = 0;
    if (c.native_size[0] && c.native_size[1]) {
      qzgl_cell_range(cell.rect, c.virtual_size, c.native_size, c.canvas, first, end);
      const double cells = double(end[0] > first[0] ? end[0] - first[0] : 0) * double(end[1] > first[1] ? end[1] - first[1] : 0);
      // Native cells scaled to physical pixels: 100 x 50 cells at 3 x 3 pixels each are 0.045
      // megapixels. Parts outside the target are counted too.
      mpx = cells * double(c.pixel_size[0]) / c.native_size[0] * double(c.pixel_size[1]) / c.native_size[1] / 1e6;
    }
    // A cell is counted in several slots: once by kind, then once by case, or by both colour and
    // sampling when textured. The slots therefore do not add up to a number of cells.
    stats_add(kKind1 + run.kind - 1, mpx);
    const uint32_t flags = uint32_t(cell.flags);
    if (run.kind == 2) stats_add(kCaseC, mpx);
    else if (!c.texture.textured) stats_add(flags & kCellOneColour ? kCaseA : kCaseB, mpx);
    else {
      stats_add(flags & kCellOneColour ? kCaseDFlat : kCaseDv, mpx);
      stats_add(c.texture.continuous_uv ? kCaseDCont : c.texture.nearest ? kCaseDNearest : kCaseDLinear, mpx);
    }
  }
  // Totals are printed at every 4000th rectangle run and keep accumulating afterwards.
  if (++sStats.draws % 4000 != 0) return;
  const CellStats& s = sStats;
  std::fprintf(stderr,
               "qzgl: im2d cells (rects, Mpx): tri-runs %llu | kind1 %llu %.2f kind2 %llu %.2f kind3 %llu %.2f kind4 "
               "%llu %.2f | a %llu %.2f b? %llu %.2f c %llu %.2f d-flat %llu %.2f dv %llu %.2f d-nearest %llu %.2f "
               "d-linear %llu %.2f d-cont %llu %.2f\n",
               s.count[kTriRuns], s.count[1], s.mpx[1], s.count[2], s.mpx[2], s.count[3], s.mpx[3], s.count[4], s.mpx[4],
               s.count[kCaseA], s.mpx[kCaseA], s.count[kCaseB], s.mpx[kCaseB], s.count[kCaseC], s.mpx[kCaseC],
               s.count[kCaseDFlat], s.mpx[kCaseDFlat], s.count[kCaseDv], s.mpx[kCaseDv], s.count[kCaseDNearest],
               s.mpx[kCaseDNearest], s.count[kCaseDLinear], s.mpx[kCaseDLinear], s.count[kCaseDCont], s.mpx[kCaseDCont]);
}

bool stats_on() {
  if (sStatsSwitch < 0) sStatsSwitch = qzgl_gl_opt_in("QZPC_IM2D_CELLSTATS");
  return sStatsSwitch != 0;
}

}  // namespace

void qzgl_cells_stats_reset() {
  sStats = CellStats{};
  sStatsSwitch = -1;
}

// Draws rectangle runs only; kind 0 is merely counted here and goes through
// qzgl_cells_draw_triangle_run. Each cell is one instance of a four-vertex strip.
void qzgl_cells_draw_run(const QzglCellRun& run) {
  if (run.kind == 0 && stats_on()) sStats.count[kTriRuns]++;
  if (run.kind < 1 || run.count <= 0) return;
  if (stats_on()) stats_run(run);
  cell_bind(run.first);
  qzgl_glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, run.count);
}

void qzgl_cells_context_lost() {
  // The names are dropped without deletion because they died with the context. Zero makes the next
  // upload create new ones, and the host arrays are kept.
  sCellVao = sCellVbo = sCellEbo = 0;
  sCellBase = -1;
}
