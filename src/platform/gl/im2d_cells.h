// Logical cells of immediate 2D drawing: axis-aligned rectangles of a draw found on the GS's
// 1/16 grid and sent as one instance each, so that an upscaled target draws them as whole native
// cells; the rest of the draw stays triangles. CPU side: detection, the transport and the exact
// context; GL side: the instance buffer and its vertex array.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gl/texture_bind.h"

struct SgIm2DVertex;

// One rectangle instance (the GPU vertex format, little-endian floats).
struct QzglCell {
  float rect[4];      // x0, y0, x1, y1 in virtual pixels, on the 1/16 grid
  float color[4][4];  // corners 0 (x0,y0), 1 (x1,y0), 2 (x0,y1), 3 (x1,y1), RGBA 0..255
  float uvq[4][3];    // u q, v q, q (q = recipZ, or 1 when recipZ <= 0)
  float depth[4];
  float flags;        // kCellDiagonal | kCellFlatDepth | kCellOneColour
};
static_assert(sizeof(QzglCell) == 148 && offsetof(QzglCell, color) == 16 && offsetof(QzglCell, uvq) == 80 &&
              offsetof(QzglCell, depth) == 128 && offsetof(QzglCell, flags) == 144);
constexpr uint32_t kCellDiagonal = 1, kCellFlatDepth = 2, kCellOneColour = 4;

// Consecutive items of one kind: 0 triangles (first and count in indices), 1 to 4 cells.
struct QzglCellRun {
  int32_t kind, first, count;
};

// The exact-cell context of the current draw (im2d_exact_context).
struct QzglCellContext {
  int32_t enabled;
  int32_t x_int, xk[2];  // integer scale per axis
  int32_t clip_on;
  uint32_t virtual_size[2], pixel_size[2], native_size[2];
  float canvas[4], clip[4];
  QzglIm2dTextureInfo texture;
};

// The transport of the last cell_build.
struct QzglCellTransport {
  const QzglCell* cells;
  int32_t cell_count;
  const uint32_t* indices;
  int32_t index_count;
  const QzglCellRun* runs;
  int32_t run_count;
};
const QzglCellTransport& qzgl_cell_transport();
const QzglCellContext& qzgl_cell_context();

// Triangles i and i + 1 of a draw (mode: engine primitive 3 list, 4 strip, 5 fan; indices may be
// null) as one rectangle: 1 with the cell filled (kind not set), else 0.
int cell_rectangle(int32_t mode, const SgIm2DVertex* vertices, const uint32_t* indices, int32_t i, QzglCell* cell);
// Fills the transport: 1 with at least one cell, 0 when the draw holds no rectangle, -1 when
// memory ran out.
int cell_build(int32_t mode, const SgIm2DVertex* vertices, const uint32_t* indices, int32_t count);
// Appends one triangle (three vertex indices) / one cell of a kind to the runs; 0 when memory ran out.
int cell_append_triangle(uint32_t a, uint32_t b, uint32_t c);
int cell_append_rect(const QzglCell& cell, int32_t kind);
// The cell kind of a rectangle under the current exact context (1, 2, 3 or 4).
int32_t qzgl_cell_kind(const QzglCell& cell);
// The native cells [first, end) a rectangle covers per axis under a canvas (x then y).
void qzgl_cell_range(const float rect[4], const uint32_t virtual_size[2], const uint32_t native_size[2],
                     const float canvas[4], int32_t first[2], int32_t end[2]);

void im2d_exact_context(uint32_t virtual_w, uint32_t virtual_h, uint32_t pixel_w, uint32_t pixel_h,
                        uint32_t native_w, uint32_t native_h, const float canvas[4], const float clip[4],
                        int32_t clip_on, const QzglIm2dTextureInfo* texture);
// Forgets the switches (read again on next use).
void qzgl_cells_switches_reset();

// GL: uploads the transport's cells to the instance buffer and its triangle indices to the index
// buffer; binds the vertex array with its attributes at cell record `first`.
int qzgl_cells_upload();
void cell_bind(int32_t first);
// Draws one cell run with the current program (a triangle run is only counted: its caller
// draws it over the draw's own vertices).
void qzgl_cells_draw_run(const QzglCellRun& run);
// Draws a triangle run as 32-bit indexed triangles over the vertex array the caller has bound
// (the draw's own vertices, with the plain program current); binds the index buffer into it.
void qzgl_cells_draw_triangle_run(const QzglCellRun& run);
// Forgets the cell statistics and their switch.
void qzgl_cells_stats_reset();
// Forgets the GL names (a lost context).
void qzgl_cells_context_lost();
