// Particle-tank drawing on GL: the tank's arrays and constants read straight from guest memory,
// one quad per particle built on the CPU into reused host buffers, one draw call per tank.
#include "platform/gl/ptank.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/gl/camera.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "sg/sg_camera.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_ptank.h"
#include "sg/sg_texture.h"

namespace {

// Turns a particle tank into triangles: each active particle takes its centre, two half axes,
// colours and texture coordinates from the tank's arrays or, where an array is absent, from its
// constants. Centre and axes are combined in view space into four corners, which are then
// projected and handed to the clipping draw. All tanks share one set of buffers that is
// overwritten by each draw, so draws must not overlap. A count outside the tank's range ends with
// 1 and nothing drawn, while a tank that cannot be drawn gives 0.
struct Buffers {
  std::vector<QzglIm3dVertex> vertices;  // four a particle
  std::vector<uint32_t> indices;         // six a particle
  size_t capacity = 0;                   // in particles; only grows
};
Buffers& buffers() {
  static Buffers b;
  return b;
}
// The platform flags last reported as unsupported, so a tank refused every frame prints its
// message once and not each time.
uint32_t last_refused = 0xFFFFFFFFu;
// Null when nobody is recording. The target belongs to the caller and must outlive the draws made
// while it is set.
QzglPtankLastDraw* capture = nullptr;

// Mended: the buffers of 160n and 24n bytes are sized in size_t.
bool grow(size_t n) {
  Buffers& b = buffers();
  if (n <= b.capacity) return true;
  try {
    b.vertices.resize(n * 4);
    b.indices.resize(n * 6);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set only after both resizes succeed. If the second one throws, the old capacity stands and the
  // next call tries again.
  b.capacity = n;
  return true;
}

// Null means that the tank has no such array, which callers take as the sign to use the constant.
// The stride is in bytes.
const uint8_t* element(const SgPTankDescriptor& d, int32_t i) {
  return d.data ? static_cast<const uint8_t*>(qz_g2h(d.data)) + size_t(i) * d.stride : nullptr;
}
// Copies bytes instead of casting the pointer, so the guest data needs no float alignment. The
// count is in floats.
void floats(const uint8_t* p, float* out, int n) { std::memcpy(out, p, size_t(n) * 4); }

// Corner signs (a, b).
constexpr float kCornerA[4] = {-1, 1, 1, -1};
// Together with the A signs this walks round the quad: (-1, 1), (1, 1), (1, -1), (-1, -1). Colours
// and texture coordinates follow the same order.
constexpr float kCornerB[4] = {1, 1, -1, -1};

}  // namespace

void qzgl_ptank_capture(QzglPtankLastDraw* out) { capture = out; }
void qzgl_ptank_reset_refusal() { last_refused = 0xFFFFFFFFu; }

int qzgl_ptank_draw(void* atomic_host) {
  if (!atomic_host) return 0;
  const auto* atomic = static_cast<const SgpAtomic*>(atomic_host);
  const SgpPTankRecord* t = sg_ptank_record(atomic);
  if (!t) return 0;
  const int32_t n = t->activeParticles;
  if (n < 1 || n > t->maxParticles) return 1;
  void* camera = qzgl_camera_current();
  if (!camera) {
    std::fputs("qzgl_ptank: PTank drawn outside a camera update\n", stderr);
    return 0;
  }
  const bool const_matrix = t->dataFlags & kPTankConstMatrix;
  const SgPTankDescriptor& pos = t->arrays[kPTankArrPositions];
  const SgPTankDescriptor& mat = t->arrays[kPTankArrMatrices];
  if (!const_matrix) {
    if (t->platformFlags != 2 && !mat.data) {
      if (t->platformFlags != last_refused) {
        std::fprintf(stderr,
                     "qzgl_ptank: platFlags 0x%x without a matrix is the screen-space generator; PTank skipped\n",
                     t->platformFlags);
        last_refused = t->platformFlags;
      }
      return 0;
    }
    // Without a constant matrix, something has to place the particles: the positions or the
    // matrices.
    if (!pos.data && !mat.data) return 0;
  }
  const void* world = atomic->frame ? static_cast<const uint8_t*>(qz_g2h(atomic->frame)) + kSgFrameLtm : nullptr;
  float view[16], clip[16];
  QzglCameraProjection P{};
  if (!qzgl_camera_object_matrix(world, camera, view, clip) || !qzgl_camera_projection(camera, &P)) return 0;
  // Six indices a particle must stay countable in an int for the draw.
  if (n > 0x7FFFFFFF / 6 || !grow(size_t(n))) {
    std::fprintf(stderr, "qzgl_ptank: cannot allocate %d particles\n", n);
    return 0;
  }

  QzglDrawMaterial m{};
  // White stays in force when the atomic has no geometry or no first material. Only the first
  // material of the list is used.
  m.colour[0] = m.colour[1] = m.colour[2] = m.colour[3] = 1.0f;
  if (atomic->geometry) {
    const auto* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
    const GuestAddress ma = g->matList.count > 0 && g->matList.materials ? qz_guest_read32(g->matList.materials) : 0;
    if (ma) {
      const auto* material = qz_guest_ptr<SgpMaterial>(ma);
      for (int k = 0; k < 4; ++k) m.colour[k] = float(material->colour[k]) / 255.0f;
      if (material->texture) m.raster = qz_guest_ptr<SgTexture>(material->texture)->raster;
    }
  }

  const float* M = view;  // rows of four: m0..m11
  Buffers& b = buffers();
  for (int32_t i = 0; i < n; ++i) {
    float T[16];
    const float* Tp = nullptr;
    if (const uint8_t* e = element(mat, i)) {
      floats(e, T, 16);
      Tp = T;
    } else if (const_matrix) {
      Tp = t->constMatrix;
    }
    float p[3] = {0, 0, 0};
    // A position array wins over the matrix's own translation in elements 12 to 14. With neither,
    // the particle sits at the object's origin.
    if (const uint8_t* e = element(pos, i)) floats(e, p, 3);
    else if (Tp) p[0] = Tp[12], p[1] = Tp[13], p[2] = Tp[14];
    const float c[3] = {M[0] * p[0] + M[1] * p[1] + M[2] * p[2] + M[3], M[4] * p[0] + M[5] * p[1] + M[6] * p[2] + M[7],
                        M[8] * p[0] + M[9] * p[1] + M[10] * p[2] + M[11]};
    float R[3], U[3];
    if (Tp) {
      for (int row = 0; row < 3; ++row) {
        // The matrix rows hold full widths and corners lie at plus and minus one axis, hence the
        // half: a row of (4, 0, 0) under an identity view gives 2, and the quad is 4 wide.
        R[row] = (M[4 * row] * Tp[0] + M[4 * row + 1] * Tp[1] + M[4 * row + 2] * Tp[2]) / 2;
        U[row] = (M[4 * row] * Tp[4] + M[4 * row + 1] * Tp[5] + M[4 * row + 2] * Tp[6]) / 2;
      }
    } else {
      float size[2] = {t->constSize[0], t->constSize[1]};
      if (const uint8_t* e = element(t->arrays[kPTankArrSizes], i)) floats(e, size, 2);
      float rot = t->constRotation;
      if (const uint8_t* e = element(t->arrays[kPTankArrRotations], i)) floats(e, &rot, 1);
      float s = 0, k = 1;
      // A rotation of zero skips both calls and keeps 0 and 1, while a NaN still goes through
      // them.
      if (rot != 0 || rot != rot) {
        s = func_0052e878(rot);
        k = func_0052e6d8(rot);
      }
      // The axes are set directly in view space with no depth, so the quad faces the camera. Size
      // 2 by 4 without rotation gives R = (-1, 0, 0) and U = (0, 2, 0).
      R[0] = -k * size[0] / 2, R[1] = s * size[0] / 2, R[2] = 0;
      U[0] = s * size[1] / 2, U[1] = k * size[1] / 2, U[2] = 0;
    }
    uint8_t colours[4][4];
    // One colour per particle comes first, then four per particle, then the four constant ones,
    // then the single constant.
    if (const uint8_t* e = element(t->arrays[kPTankArrColours], i)) {
      for (auto& cc : colours) std::memcpy(cc, e, 4);
    } else if (const uint8_t* e2 = element(t->arrays[kPTankArrVertexColours], i)) {
      std::memcpy(colours, e2, 16);
    } else if (t->dataFlags & kPTankConstVertexColours) {
      std::memcpy(colours, t->constVertexColours, 16);
    } else {
      for (auto& cc : colours) std::memcpy(cc, t->constColour, 4);
    }
    float uvs[4][2];
    if (const uint8_t* e = element(t->arrays[kPTankArrFourUVs], i)) {
      floats(e, &uvs[0][0], 8);
    } else {
      float q[4];
      if (const uint8_t* e2 = element(t->arrays[kPTankArrTwoUVs], i)) floats(e2, q, 4);
      else std::memcpy(q, t->constUVs, 16);
      // Two coordinate pairs are opposite corners: 0, 0, 1, 1 spreads to (0, 0), (1, 0), (1, 1),
      // (0, 1).
      const float corner[4][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[0], q[3]}};
      std::memcpy(uvs, corner, sizeof corner);
    }
    QzglIm3dVertex* v = &b.vertices[size_t(i) * 4];
    for (int k = 0; k < 4; ++k) {
      const float a = kCornerA[k], bb = kCornerB[k];
      const float qx = c[0] + a * R[0] + bb * U[0], qy = c[1] + a * R[1] + bb * U[1], qz = c[2] + a * R[2] + bb * U[2];
      // The shifts are multiplied by the depth so that they become constant offsets once x and y
      // are divided by it.
      v[k] = QzglIm3dVertex{P.scale_x * qx + P.shift_x * qz,
                            P.scale_y * qy + P.shift_y * qz,
                            P.z_scale * qz + P.z_shift,
                            qz,
                            float(colours[k][0]) / 255.0f,
                            float(colours[k][1]) / 255.0f,
                            float(colours[k][2]) / 255.0f,
                            float(colours[k][3]) / 255.0f,
                            uvs[k][0],
                            uvs[k][1]};
    }
    const uint32_t base = uint32_t(4 * i);
    uint32_t* idx = &b.indices[size_t(i) * 6];
    // The camera-facing branch has its R axis along negative x, which reverses the corner walk.
    // Swapping two indices in each triangle gives it the same winding as a matrix with axes along
    // positive x and y.
    if (Tp) idx[0] = base, idx[1] = base + 1, idx[2] = base + 2, idx[3] = base, idx[4] = base + 2, idx[5] = base + 3;
    else idx[0] = base, idx[1] = base + 2, idx[2] = base + 1, idx[3] = base, idx[4] = base + 3, idx[5] = base + 2;
  }

  if (t->instanceBlock) {
    const auto* ib = qz_guest_ptr<SgPTankInstanceBlock>(t->instanceBlock);
    // The block's states are taken over only if alpha uses no bits besides 0-7 and 32-39 and test
    // fits in 19 bits. Otherwise own_states stays 0.
    if (!(ib->alpha & ~uint64_t{0xFF000000FF}) && ib->test < 0x80000) {
      m.own_states = 1;
      m.blend = t->blendFlag != 0;
      m.alpha = ib->alpha;
      m.test = uint32_t(ib->test);
      // Below 0x80000, the comparison means that bit 18 is set, and bit 16 is needed as well:
      // 0x50000 turns the test on, 0x40000 does not.
      m.z_test = ib->test >= 0x40000 && (ib->test & 0x10000);
      m.z_write = (ib->test & 0x300F) != 0x1001 && qzgl_render_state(8) != 0;
    }
  }
  if (capture) {
    // Copies only this tank's part, since the shared buffers may still hold more from a larger
    // one.
    capture->vertices.assign(b.vertices.begin(), b.vertices.begin() + ptrdiff_t(n) * 4);
    capture->indices.assign(b.indices.begin(), b.indices.begin() + ptrdiff_t(n) * 6);
    capture->material = m;
  }
  return qzgl_clip_draw_triangles(b.vertices.data(), 4 * n, b.indices.data(), 6 * n, &m);
}
