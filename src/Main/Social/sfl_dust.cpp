// Card table dust: creation of the particle tank, the per-frame wrap of the motes around the
// point in front of the camera with their distance fades, the draw and the teardown.
#include "Main/Social/sfl_dust.h"

#include <cstring>

#include "Graphics/Model/mdl_effect_list.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_ptank.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

constexpr int kMotes = 128;
constexpr uint32_t kActive = 1u << 0;
// Per-particle positions and colours, constant two-corner texture coordinates, one structure per particle.
constexpr uint32_t kTankFlags = kPTankPositions | kPTankColours | kPTankConstTwoUVs | kPTankInterleaved;
constexpr uint32_t kRsFilter = 9, kRsZTest = 6, kRsZWrite = 8, kRsCull = 20;
constexpr float kHalf = 150.0f, kSpan = 300.0f, kAhead = 100.0f;

SgpAtomic* tank_create(int32_t max, uint32_t flags, uint32_t platform) { return qzsg_func_003a2340(max, flags, platform); }
int32_t tank_lock(SgpAtomic* a, void* lock, uint32_t component, uint32_t lock_flags) {
  return qzsg_func_003a2770(a, static_cast<SgPTankDescriptor*>(lock), component, lock_flags);
}
void frame_translate(void* frame, const SgV3d* v, int32_t combine) {
  qzsg_SgFrameTranslate(static_cast<SgFrame*>(frame), v, combine);
}
void material_texture(SgpAtomic* atomic, GuestAddress texture) {
  if (!atomic || !atomic->geometry) return;
  const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  if (g->matList.count < 1 || !g->matList.materials) return;
  if (const GuestAddress m = qz_guest_read32(g->matList.materials))
    qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(m), texture ? qz_g2h(texture) : nullptr);
}
void set_frame(SgpAtomic* atomic, void* frame) { qzsg_SgpAtomicSetFrame(atomic, frame); }
const SgMatrix* camera_ltm() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  return camera && camera->frame ? qzsg_SgFrameGetLTM(qz_g2h(camera->frame)) : nullptr;
}
void matrix_destroy(SgMatrix* m) { qzsg_SgMatrixDestroy(m); }
void render(SgpAtomic* atomic) {
  if (atomic->renderCallBack)
    qz_fn_call_target<GuestAddress(GuestAddress)>(atomic->renderCallBack, qz_fn_sig_parse("ii"))(qz_h2g(atomic));
}

const SflDustCalls kOwnCalls = {tank_create,      tank_lock,        qzsg_func_003a2920, qzsg_func_003c02e0,
                                sg_ptank_record,  set_frame,        qzsg_SgFrameCreate, qzsg_SgFrameDestroy,
                                frame_translate,  mdlEffectGetTexture, material_texture, qzsg_SgpRandom,
                                camera_ltm,       qzsg_SgMatrixCreate, matrix_destroy,  qzsg_SgMatrixInvert,
                                qzsg_SgV3dTransformPoint, kwln::set_render_state,
                                render};
const SflDustCalls* sCalls = &kOwnCalls;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

SgpAtomic* tank_of(const SflEffWork* d) { return d->tank ? qz_guest_ptr<SgpAtomic>(d->tank) : nullptr; }

SgV3d transform(const SgMatrix& m, const SgV3d& p) {
  SgV3d out{};
  sCalls->transform_point(&out, &p, &m);
  return out;
}

// A mote's fade by its place in camera space: nothing near the camera, ramping in from depth 40
// to 100, then full inside a sphere of radius 100 around the cube's centre and gone by 150.
float fade_of(const SgV3d& v) {
  if (v.z < 40.0f) return 0.0f;
  if (v.z < kAhead) return div(sub(v.z, 40.0f), 60.0f);
  const float dz = sub(v.z, kAhead);
  const float r = func_0052c398(add(add(v.x * v.x, v.y * v.y), dz * dz));
  if (r < 100.0f) return 1.0f;
  if (r >= 150.0f) return 0.0f;
  return sub(1.0f, div(sub(r, 100.0f), 50.0f));
}

float wrap(float f) {
  if (f < -kHalf) return add(f, kSpan);
  if (f > kHalf) return sub(f, kSpan);
  return f;
}

uint8_t* element(const SgPTankDescriptor& lock, int i) {
  return static_cast<uint8_t*>(qz_g2h(lock.data)) + size_t(i) * lock.stride;
}

}  // namespace

void sflDustUseCalls(const SflDustCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

void func_00249680(SflEffWork* dust) { dust->flags = 0; }

void func_002496e0(SflEffWork* dust) {
  SgpAtomic* atomic = sCalls->tank_create(kMotes, kTankFlags, 0);
  // Mend: a tank that could not be made leaves the dust inactive rather than writing through null.
  if (!atomic) return;
  void* frame = sCalls->frame_create();
  if (frame) sCalls->set_frame(atomic, frame);
  SgpPTankRecord* t = sCalls->tank_record(atomic);
  // Mend: an atomic without its tank record (the plug-in not attached) is given back; the dust stays inactive.
  if (!t) {
    if (frame) sCalls->frame_destroy(frame);
    sCalls->atomic_destroy(atomic);
    return;
  }
  dust->tank = qz_h2g(atomic);

  // The texture inset by one texel on each side.
  const GuestAddress texture = sCalls->effect_texture(1);
  const SgTexture* tex = texture ? qz_guest_ptr<SgTexture>(texture) : nullptr;
  if (tex && tex->raster) {
    const SgRaster* raster = qz_guest_ptr<SgRaster>(tex->raster);
    const float w = static_cast<float>(raster->width), h = static_cast<float>(raster->height);
    t->constUVs[0][0] = div(1.0f, w);
    t->constUVs[0][1] = div(1.0f, h);
    t->constUVs[1][0] = div(sub(w, 1.0f), w);
    t->constUVs[1][1] = div(sub(h, 1.0f), h);
    t->changedFlags |= kPTankConstTwoUVs;
  }
  t->constSize[0] = t->constSize[1] = 20.0f;
  t->changedFlags |= kPTankSizes;
  sCalls->material_texture(atomic, texture);
  for (auto& c : t->constVertexColours) c[0] = c[1] = c[2] = c[3] = 255;
  t->changedFlags |= kPTankVertexColours;
  qzpf_printf("sfl_eff: max %d\n", 0, t->maxParticles);
  t->activeParticles = kMotes;
  t->blendFlag = 1;
  t->srcBlend = 3;
  t->dstBlend = 9;

  SgPTankDescriptor colours{}, positions{};
  // Mend: a lock that gives no data is not written through (the motes' offsets are still drawn).
  if (sCalls->tank_lock(atomic, &colours, kPTankColours, kPTankLockWrite) && colours.data)
    for (int i = 0; i < kMotes; ++i) {
      uint8_t* c = element(colours, i);
      c[0] = c[1] = c[2] = 255, c[3] = 128;
    }
  const bool placed = sCalls->tank_lock(atomic, &positions, kPTankPositions, kPTankLockWrite) && positions.data;
  for (int i = 0; i < kMotes; ++i) {
    float* p = placed ? reinterpret_cast<float*>(element(positions, i)) : nullptr;
    for (int k = 0; k < 3; ++k) {
      const float r = static_cast<float>(sCalls->random() & 0xFFFu);
      dust->offsets[i][k] = sub(div(r, 4095.0f) * kSpan, kHalf);
      if (p) p[k] = dust->offsets[i][k];
    }
  }
  sCalls->tank_unlock(atomic);

  const SgV3d ahead{0.0f, 0.0f, kAhead};
  const SgMatrix* m = sCalls->camera_ltm();
  // Mend: without a camera the anchor stays at the world origin's front point.
  const SgV3d a = m ? transform(*m, ahead) : ahead;
  dust->anchor[0] = a.x, dust->anchor[1] = a.y, dust->anchor[2] = a.z;
  dust->flags |= kActive;
}

void func_0024a230(SflEffWork* dust, const uint8_t* rgba) {
  for (int i = 0; i < 4; ++i) dust->colour[i] = rgba[i];
}

void func_00249c10(SflEffWork* dust) {
  if (!(dust->flags & kActive)) return;
  const SgMatrix* m = sCalls->camera_ltm();
  SgpAtomic* atomic = tank_of(dust);
  // Mend: without a camera or a tank there is nothing to follow.
  if (!m || !atomic) return;
  SgMatrix* inverse = sCalls->matrix_create();
  if (!inverse) return;
  sCalls->matrix_invert(inverse, m);
  const SgV3d a = transform(*m, SgV3d{0.0f, 0.0f, kAhead});
  const float delta[3] = {sub(a.x, dust->anchor[0]), sub(a.y, dust->anchor[1]), sub(a.z, dust->anchor[2])};
  const float at[3] = {a.x, a.y, a.z};
  if (const GuestAddress frame = atomic->frame) sCalls->frame_translate(qz_g2h(frame), &a, 0);

  SgPTankDescriptor colours{}, positions{};
  // Mend: a lock that gives no data is not written through.
  const bool coloured = sCalls->tank_lock(atomic, &colours, kPTankColours, kPTankLockWrite) && colours.data;
  const bool placed = sCalls->tank_lock(atomic, &positions, kPTankPositions, kPTankLockWrite) && positions.data;
  for (int i = 0; i < kMotes; ++i) {
    float* o = dust->offsets[i];
    float world[3];
    for (int k = 0; k < 3; ++k) {
      o[k] = wrap(sub(o[k], delta[k]));
      world[k] = add(o[k], at[k]);
    }
    if (placed) std::memcpy(element(positions, i), world, sizeof world);
    if (!coloured) continue;
    const float g = fade_of(transform(*inverse, SgV3d{world[0], world[1], world[2]}));
    uint8_t* c = element(colours, i);
    c[0] = dust->colour[0], c[1] = dust->colour[1], c[2] = dust->colour[2];
    c[3] = static_cast<uint8_t>(qzpc_ee_ftoi(static_cast<float>(dust->colour[3]) * g));
  }
  dust->anchor[0] = a.x, dust->anchor[1] = a.y, dust->anchor[2] = a.z;
  sCalls->tank_unlock(atomic);
  sCalls->matrix_destroy(inverse);
}

void func_0024a180(SflEffWork* dust) {
  if (!(dust->flags & kActive)) return;
  SgpAtomic* atomic = tank_of(dust);
  if (!atomic) return;
  sCalls->render_state(kRsFilter, 2);
  sCalls->render_state(kRsCull, 2);
  sCalls->render_state(kRsZTest, 0);
  sCalls->render_state(kRsZWrite, 0);
  sCalls->render(atomic);
}

void FUN_00249690(SflEffWork* dust) {
  if (!(dust->flags & kActive)) return;
  SgpAtomic* atomic = tank_of(dust);
  if (!atomic) return;
  if (atomic->frame) sCalls->frame_destroy(qz_g2h(atomic->frame));
  sCalls->atomic_destroy(atomic);
}
