// Particle-tank drawing: every active particle of a tank atomic becomes a quad of four clip-space
// vertices on the CPU (camera-facing, sized and rotated, or oriented by a matrix), drawn as
// indexed triangles through the immediate 3D core with the tank's texture and states.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gl/im3d.h"

// Draws one tank atomic (host pointer into guest memory) for the camera whose update is open.
int qzgl_ptank_draw(void* atomic);

// ---- For tests and tools ----
// What the last draw handed to the drawing core (vertices, indices and material).
struct QzglPtankLastDraw {
  std::vector<QzglIm3dVertex> vertices;
  std::vector<uint32_t> indices;
  QzglDrawMaterial material;
};
// Keeps a copy of every draw's quads in `out` (null stops).
void qzgl_ptank_capture(QzglPtankLastDraw* out);
// Forgets the remembered platform-flags value of the refusal line.
void qzgl_ptank_reset_refusal();
