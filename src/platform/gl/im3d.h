// Immediate 3D on GL: the engine's immediate 3D vertices transformed on the CPU into clip space,
// triangles cut at the near plane, lines widened into quads on upscaled targets, and one small
// program with the console's screen-affine colour. Particle tanks draw through the same core.
#pragma once
#include <cstdint>
#include <vector>

// The transformed vertex: the GL vertex buffer's format (stride 40).
struct QzglIm3dVertex {
  float x, y, z, w;
  float r, g, b, a;  // 0..1
  float u, v;
};
static_assert(sizeof(QzglIm3dVertex) == 40);

// What a caller draws with.
struct QzglDrawMaterial {
  uint32_t raster;   // guest address of the engine raster, 0 for none
  float colour[4];   // multiplied into every fragment
  int own_states;    // the fields below replace the recorded render states
  int blend;
  uint64_t alpha;    // GS ALPHA
  uint32_t test;     // GS TEST flags
  int z_test, z_write;
};

// Immediate 3D (declared with the other renderer services too).
int qzgl_im3d_transform(const void* vertices, int32_t num_vertices, const void* matrix);
void qzgl_im3d_end();
int qzgl_im3d_draw(int32_t type, const uint16_t* indices, int32_t num_indices);
void qzgl_im3d_context_lost();
// Draws caller-transformed vertices as triangles with 32-bit indices through the near-plane cut.
int qzgl_clip_draw_triangles(const QzglIm3dVertex* vertices, int32_t num_vertices, const uint32_t* indices,
                             int32_t num_indices, const QzglDrawMaterial* material);

// ---- For tests and tools ----
// The open transform's vertices and their count.
const QzglIm3dVertex* qzgl_im3d_vertices(int32_t* count);
// GL primitive of a type 1..5 (lines, line strip, triangles, strip, fan), 0 for other types.
uint32_t qzgl_im3d_gl_mode(int32_t type);
// The near-plane cut of a triangle list, strip or fan (GL mode) over n vertices and optional
// indices: 0 when every referenced vertex is inside (nothing written), 1 with the cut triangles.
int qzgl_im3d_near_cut(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const uint32_t* idx, int32_t ni,
                       std::vector<QzglIm3dVertex>* out_v, std::vector<uint32_t>* out_i);
// The quads of lines or a line strip on a logical target of w x h: four vertices per surviving
// segment (indices 4k, 4k+2, 4k+1, 4k+1, 4k+2, 4k+3); the segment count, -1 when too many.
int64_t qzgl_im3d_thick_lines(uint32_t mode, const QzglIm3dVertex* v, int32_t n, const uint32_t* idx, int32_t ni,
                              uint32_t w, uint32_t h, std::vector<QzglIm3dVertex>* out);
// Uploads of the transformed vertex array since start (a draw that finds it uploaded adds none).
uint64_t qzgl_im3d_vertex_uploads();
