// Card gloss mesh: a 68-vertex grid over a card's face whose vertex colours carry a specular and
// a diffuse term, relit every frame and drawn untextured over the card with one shared index list.
#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/gc_model.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"

// In the program's data, so it has a guest address through the image window.
uint16_t PscTileIndexTable[kPscTileIndices];

const SgV3d sGcModelWorldNormal = {0.0f, 0.0f, 1.0f};
const SgV3d sGcModelSpriteAxis = {0.0f, 1.0f, 0.0f};

namespace {

constexpr const char* kSource = "Main/Social/gc_model";
constexpr int32_t kTriList = 3;
constexpr uint32_t kTransformUvOpaque = 3;
constexpr uint32_t kRsTextureRaster = 1;

// First vertex of each grid row: even rows hold 8 vertices, odd rows 7.
constexpr int kRowStart[kPscTileRows] = {0, 8, 15, 23, 30, 38, 45, 53, 60};

PscModelMatrixBuilder sBuildMatrix = nullptr;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

SgV3d vsub(const SgV3d& a, const SgV3d& b) { return {sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)}; }
float dot(const SgV3d& a, const SgV3d& b) { return add(add(a.x * b.x, a.y * b.y), a.z * b.z); }

SgV3d normalised(const SgV3d& v) {
  SgV3d out = v;
  qzsg_SgV3dNormalize(&out, &out);
  return out;
}

// Column position of vertex j in a row of 8 (even rows) or 7 (odd rows).
float column(int r, int j) {
  if (r % 2) return static_cast<float>(j);
  if (j == 0) return 0.0f;
  if (j == 7) return 6.0f;
  return add(static_cast<float>(j - 1), 0.5f);
}
int row_length(int r) { return r % 2 ? 7 : 8; }

void push(int& n, int a, int b, int c) {
  for (int v : {a, b, c}) {
    if (v > kPscTileVertices - 1) Q_Assert(kSource, 0);
    // Mend: past the list's end the write is dropped (the count check below reports it).
    if (n < kPscTileIndices) PscTileIndexTable[n] = static_cast<uint16_t>(v);
    ++n;
  }
}

void build_matrix(SgMatrix* m, PscModel* model) { (sBuildMatrix ? sBuildMatrix : pscBuildModelMatrix)(m, model); }

}  // namespace

void pscTileUseModelMatrixBuilder(PscModelMatrixBuilder build) { sBuildMatrix = build; }

int func_0020c8d0() {
  // Departure: the console's own line is in its executable; this one says what is being built.
  qzpf_printf("gc_model: building the card gloss mesh's index list\n", 0);
  int n = 0;
  for (int r = 0; r < kPscTileRows - 1; ++r) {
    const int s = kRowStart[r];
    for (int j = 0; j < 7; ++j) {
      if (r % 2 == 0) {
        if (j > 0) push(n, s + j, s + 8 + j, s + 7 + j);
        push(n, s + j, s + j + 1, s + 8 + j);
      } else {
        push(n, s + j, s + j + 8, s + j + 7);
        if (j < 6) push(n, s + j, s + j + 1, s + j + 8);
      }
    }
  }
  if (n != kPscTileIndices) Q_Assert(kSource, 0);
  return 0;
}
QZ_NATIVE(0x20C8D0, func_0020c8d0, "i");

void func_0020cda0(PscTileMesh* mesh) {
  mesh->flags = 0;
  int k = 0;
  for (int r = 0; r < kPscTileRows; ++r) {
    const float y = sub(static_cast<float>(r) * 0.96f, 3.84f);
    for (int j = 0; j < row_length(r); ++j, ++k) {
      PscVertex& v = mesh->vertices[k];
      v.x = sub(column(r, j), 3.0f);
      v.y = y;
      v.z = 0.0f;
    }
  }
  if (k != kPscTileVertices) Q_Assert(kSource, 0);
  mesh->specularWeight = 0.5f;
  mesh->diffuseWeight = 0.375f;
}
QZ_NATIVE(0x20CDA0, func_0020cda0, "vp");

void func_0020cd50(PscModel* model, PscTileMesh* mesh) {
  func_0020cda0(mesh);
  model->glossMesh = qz_h2g(mesh);
  model->flags |= kPscModelGloss;
}
QZ_NATIVE(0x20CD50, func_0020cd50, "vpp");

void pscModelBuildTileVertices(PscTileMesh* mesh, PscModel* model) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // Mend: without a main camera (or its frame) there is no eye to light the card for.
  if (!camera || !camera->frame) return;
  const SgV3d eye = qz_guest_ptr<SgFrame>(camera->frame)->ltm.pos;

  SgMatrix* m = qzsg_SgMatrixCreate();
  if (!m) return;  // Mend: no matrix left in the engine's free list; the colours stay as they were
  build_matrix(m, model);

  SgV3d n;
  qzsg_SgV3dTransformVector(&n, &sGcModelWorldNormal, m);
  SgV3d p = {model->position[0], model->position[1], model->position[2]};
  if (model->parentFrame) qzsg_SgV3dTransformPoint(&p, &p, &qz_guest_ptr<SgFrame>(model->parentFrame)->ltm);

  mesh->flags &= ~kPscTileFlipped;
  if (dot(n, vsub(eye, p)) < 0.0f) {
    qzsg_SgMatrixRotate(m, &sGcModelSpriteAxis, 180.0f, CombinePreConcat);
    mesh->flags |= kPscTileFlipped;
  }
  SgV3d normal;
  qzsg_SgV3dTransformVector(&normal, &sGcModelWorldNormal, m);
  normal = normalised(normal);

  const SgV3d light = {mesh->light[0], mesh->light[1], mesh->light[2]};
  const SgV3d& z = sGcModelWorldNormal;
  const float alpha = static_cast<float>(model->color[3]);
  int k = 0;
  for (int r = 0; r < kPscTileRows; ++r) {
    const float y = sub(qzpc_ee_div(static_cast<float>(r), 8.0f), 0.5f) * 7.68f;
    for (int j = 0; j < row_length(r); ++j, ++k) {
      const SgV3d local = {sub(column(r, j), 3.0f), y, 0.0f};
      SgV3d w;
      qzsg_SgV3dTransformPoint(&w, &local, m);

      const SgV3d v = normalised(vsub(w, eye));
      const float vz2 = 2.0f * dot(v, z);
      const SgV3d reflect = {sub(vz2 * z.x, v.x), sub(vz2 * z.y, v.y), sub(vz2 * z.z, v.z)};
      const float rl = dot(reflect, normalised(vsub(w, light)));
      // Choice: the sixth power as successive products, left to right.
      const float specular = rl > 0.0f ? rl * rl * rl * rl * rl * rl : 0.0f;
      const float nl = dot(normalised(vsub(light, w)), normal);
      const float diffuse = nl > 0.0f ? nl : 0.0f;
      float intensity = add(specular * mesh->specularWeight, diffuse * mesh->diffuseWeight);
      if (intensity > 1.0f) intensity = 1.0f;

      const auto byte = static_cast<uint8_t>(qzpc_ee_ftoi(alpha * intensity));
      PscVertex& out = mesh->vertices[k];
      out.r = out.g = out.b = out.a = byte;
    }
  }
  qzsg_SgMatrixDestroy(m);
}

void pscModelDrawIndexedMesh(PscTileMesh* mesh, SgMatrix* matrix) {
  SgMatrix* use = matrix;
  SgMatrix* copy = nullptr;
  if (mesh->flags & kPscTileFlipped) {
    copy = qzsg_SgMatrixCreate();
    // Mend: with no matrix to copy into the mesh is drawn with the card's own matrix.
    if (copy) {
      std::memcpy(static_cast<void*>(copy), matrix, sizeof(SgMatrix));
      qzsg_SgMatrixRotate(copy, &sGcModelSpriteAxis, 180.0f, CombinePreConcat);
      use = copy;
    }
  }
  qzsg_SgIm3DTransform(mesh->vertices, kPscTileVertices, use, kTransformUvOpaque);
  kwln::set_render_state(kRsTextureRaster, 0);
  qzsg_SgIm3DRenderIndexedPrimitive(kTriList, PscTileIndexTable, kPscTileIndices);
  qzsg_SgIm3DEnd();
  if (copy) qzsg_SgMatrixDestroy(copy);
}
