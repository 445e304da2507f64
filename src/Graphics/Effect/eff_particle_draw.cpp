// Draw passes of the layer draw: the billboards of particle nodes with visual 7 (one textured
// strip per live point through the immediate 2D call), the model effects of the model kind, the
// object particles (one clump drawn at every live point of their emitter) and the two passes of
// the distortion particles (screen-space strips that stamp a mask into the frame's alpha).
#include <cstring>

#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_distort.h"
#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_objparticle.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

constexpr uint32_t kTextureRasterState = 1;
constexpr int32_t kTriangleStrip = 4;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

// Channel by channel: trunc((a x s) x (b x s) x 255), with s the draw passes' colour scale.
uint32_t compose(uint32_t a, uint32_t b, float s) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const float x = float((a >> (8 * c)) & 0xFF) * s, y = float((b >> (8 * c)) & 0xFF) * s;
    out |= (uint32_t(qzpc_ee_ftoi(x * y * 255.0f)) & 0xFF) << (8 * c);
  }
  return out;
}

// The corners of a billboard in strip order, with their texture coordinates.
constexpr float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};

}  // namespace

void ParticleDrawBillboards(GuestAddress node) {
  const auto* n = qz_guest_ptr<EffParticleNode>(node);
  const float s = qzpc_ee_float(qz_guest_read32(kEffDrawColorScale));
  const float z_near = kwln::near_screen_z(), z_far = kwln::far_screen_z();
  const auto* cam = static_cast<const SgCamera*>(kwlnGetMainCamera());
  const EffEmitter* e = n->emitter ? qz_guest_ptr<EffEmitter>(n->emitter) : nullptr;
  // Departure: with no camera, emitter or texture set there is nothing to place or texture.
  if (n->visual == kEffVisualBillboards && cam && e && n->textureSet) {
    const float near = cam->nearPlane, far = cam->farPlane;
    const float depth_scale = div(sub(z_near, z_far), sub(near, far));
    const EffEmitterBasis basis(e, e->flags & 1u);
    // The fixed 256-byte vertex block, in guest memory for the engine's 2D call.
    const efftree::Scratch block(256);
    const efftree::Scratch at(16);
    auto* v = reinterpret_cast<SgIm2DVertex*>(block.floats());
    const auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
    for (int32_t i = 0; v && at.floats() && i < e->pointCount; ++i) {
      const EffParticlePoint& pt = p[i];
      if (pt.age < 0) continue;
      const uint32_t colour = compose(pt.color, n->color, s);
      if ((colour >> 24) == 0) continue;
      uint32_t sample[5];
      FUN_00322fd0(qz_guest_ptr<EffTextureSet>(n->textureSet), sample, pt.age);
      const float fx = qzpc_ee_float(sample[0]), fy = qzpc_ee_float(sample[1]);
      const float width = qzpc_ee_float(sample[2]), height = qzpc_ee_float(sample[3]);
      kwln::set_render_state(kTextureRasterState, sample[4] ? qz_guest_read32(sample[4]) : 0);
      const float hw = div(width, 32.0f) * fx * pt.size, hh = div(height, 32.0f) * fy * pt.size;
      // The position through the scratch vector, then into camera space.
      basis.carry(pt.position, qz_guest_ptr<float>(kEffScratchVector));
      qzsg_SgV3dTransformPoint(reinterpret_cast<SgV3d*>(at.floats()), qz_guest_ptr<SgV3d>(kEffScratchVector),
                               &cam->viewMatrix);
      const float x = at.floats()[0], y = at.floats()[1], z = at.floats()[2];
      const float rx = div(x, z), ry = div(y, z);
      if (rx < -2.0f || rx > 2.0f || ry < -2.0f || ry > 2.0f) continue;
      // A point behind the camera (z < 0) passes the cull with its signs flipped; its screen z
      // clamps to 0, whose reciprocal under the console divide is the largest float.
      float screen_z = add(z_far, div(near, z) * (sub(z, far) * depth_scale));
      if (screen_z < 0.0f) screen_z = 0.0f;
      const float recip = div(1.0f, screen_z);
      const float co = func_0052e6d8(pt.angle), si = func_0052e878(pt.angle);
      std::memset(v, 0, 256);
      for (int k = 0; k < 4; ++k) {
        const float cx = kCorners[k][0] * hw, cy = kCorners[k][1] * hh;
        const float dx = add(cx * co, cy * si), dy = add(-cx * si, cy * co);
        v[k].x = div(add(x, dx), z) * 640.0f;
        v[k].y = div(add(y, dy), z) * 448.0f;
        v[k].z = screen_z;
        v[k].recipZ = recip;
        v[k].u = kCorners[k][2], v[k].v = kCorners[k][3];
        v[k].r = float(colour & 0xFF), v[k].g = float((colour >> 8) & 0xFF);
        v[k].b = float((colour >> 16) & 0xFF), v[k].a = float(colour >> 24);
      }
      kwln::im2d_render_primitive(kTriangleStrip, v, 4);
    }
  }
  kwln::set_render_state(kTextureRasterState, 0);
}

// The model kind's record as its draw reads it.
struct EffModelEffect {
  float position[4];
  float direction[4];
  float baseScale;
  float animSpeed;
  uint32_t color;
  EffColorKeys colorKeys;
  uint8_t pad72[8];
  EffAlphaEnvelope alpha;
  EffScalarKeys scaleKeys;
  uint8_t pad132[8];
  uint32_t duration;
  uint8_t flag;
  uint8_t pad145[3];
  GuestAddress model;
  uint32_t ticks;
};
static_assert(offsetof(EffModelEffect, colorKeys) == 44 && offsetof(EffModelEffect, alpha) == 80 &&
              offsetof(EffModelEffect, scaleKeys) == 96 && offsetof(EffModelEffect, duration) == 140 &&
              offsetof(EffModelEffect, model) == 148 && sizeof(EffModelEffect) == 156);

void FUN_0034c390(GuestAddress object) {
  auto* r = qz_guest_ptr<EffModelEffect>(object);
  if (r->duration != 0 && r->ticks > r->duration) return;
  // Departure: a record without a model has nothing to draw.
  if (!r->model) return;
  void* model = qz_g2h(r->model);
  const int32_t t = int32_t(r->ticks), d = int32_t(r->duration);
  const float s = qzpc_ee_float(qz_guest_read32(kEffDrawColorScale));
  const uint32_t colour = compose(r->color, mdlEffectSamplePackedColor(&r->colorKeys, &r->alpha, t, d), s);
  uint8_t rgba[4];
  std::memcpy(rgba, &colour, 4);
  mdlSetColor(model, rgba);
  const float k = div(mdlEffectSampleScalarKeys(&r->scaleKeys, t, d), 10.0f);
  // The matrix and the vectors handed to the engine, on the engine scratch stack.
  const efftree::Scratch work(80);
  if (!work.floats()) return;
  auto* m = reinterpret_cast<SgMatrix*>(work.floats());
  float* scale = work.floats() + 16;
  mdlEffectBuildBasisRows(m, r->direction);
  mdlTransform(model, m, 0);
  scale[0] = scale[1] = scale[2] = r->baseScale * k;
  scale[3] = 0.0f;
  mdlScale(model, scale, 2);
  mdlTranslate(model, r->position, 2);
  auto* flags = static_cast<uint8_t*>(qz_g2h(r->model + 216));
  if (r->flag) *flags |= 0x18;
  else *flags &= uint8_t(~0x18);
  mdlAnimSetSpeed(model, 0, r->animSpeed);
  mdlDraw(model);
  r->animSpeed = 0.0f;
}
QZ_NATIVE(0x34C390, FUN_0034c390, "vi");

// The object particle kind's record as its draw reads it.
struct EffObjectParticle {
  uint32_t word0;
  uint32_t color;
  float scale;
  uint16_t mode;  // 3: a clump read from effect data
  uint8_t pad14[30];
  float angularAcceleration;
  int16_t sizeMode;
  uint8_t zTest;  // read by the layer draw
  uint8_t pad51[33];
  GuestAddress clump;
  GuestAddress emitter;
  GuestAddress orientations;  // one EffObjectOrientation per point
};
static_assert(offsetof(EffObjectParticle, mode) == 12 && offsetof(EffObjectParticle, angularAcceleration) == 44 &&
              offsetof(EffObjectParticle, sizeMode) == 48 && offsetof(EffObjectParticle, zTest) == 50 &&
              offsetof(EffObjectParticle, clump) == 84 && offsetof(EffObjectParticle, orientations) == 92);
struct EffObjectOrientation {
  float axis[3];
  float startAngle;
  float angularSpeed;
  int8_t palette;
  uint8_t pad[3];
};
static_assert(sizeof(EffObjectOrientation) == 24);

void ObjectParticleDraw(GuestAddress object) {
  const auto* r = qz_guest_ptr<EffObjectParticle>(object);
  const float s = qzpc_ee_float(qz_guest_read32(kEffDrawColorScale));
  const EffEmitter* e = r->emitter ? qz_guest_ptr<EffEmitter>(r->emitter) : nullptr;
  if (!e || e->pointCount == 0 || e->ticks == 0) return;
  const float k = r->scale == 0.0f ? 1.0f : div(1.0f, r->scale);
  // Departure: a record without its clump or orientations has nothing to draw.
  if (r->mode != 3 || !r->clump || !r->orientations) return;
  auto* clump = qz_guest_ptr<SgpClump>(r->clump);
  // The emitter rotation, the object matrix, the scale vector and the position, in guest memory.
  const efftree::Scratch work(64 * 3 + 32);
  if (!work.floats()) return;
  auto* turn = reinterpret_cast<SgMatrix*>(work.floats());
  auto* m = reinterpret_cast<SgMatrix*>(work.floats() + 16);
  auto* turned = reinterpret_cast<SgMatrix*>(work.floats() + 32);
  float* scale = work.floats() + 48;
  float* at = work.floats() + 52;
  std::memcpy(qzpc_vu0.vf[10], qz_g2h(e->params + kEffParamsRotation), 16);
  effMiscBuildRotationVU();
  std::memset(turn, 0, sizeof *turn);
  std::memcpy(&turn->right, qzpc_vu0.vf[28], 12);
  std::memcpy(&turn->up, qzpc_vu0.vf[29], 12);
  std::memcpy(&turn->at, qzpc_vu0.vf[30], 12);
  const bool local = e->flags & 1u;
  const EffEmitterBasis basis(e, local);
  const float* g = qz_guest_ptr<float>(kEffObjectScaleVector);
  const auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
  const auto* o = qz_guest_ptr<EffObjectOrientation>(r->orientations);
  for (int32_t i = 0; i < e->pointCount; ++i) {
    const EffParticlePoint& pt = p[i];
    if (pt.age < 0) continue;
    uint32_t colour;
    if (o[i].palette >= 0) {
      float c[4];
      for (int ch = 0; ch < 4; ++ch)
        c[ch] = float((pt.color >> (8 * ch)) & 0xFF) * s * (float((r->color >> (8 * ch)) & 0xFF) * s);
      std::memcpy(qzpc_vu0.vf[kEffColorVf], c, 16);
      mdlEffectMultiplyPaletteColorVU(qz_guest_ptr<EffObjectParticleRecord>(object), qz_guest_ptr<EffDirectionEntry>(qz_h2g(&o[i])), pt.age);
      colour = 0;
      for (int ch = 0; ch < 4; ++ch)
        colour |= (uint32_t(qzpc_ee_ftoi(qzpc_vu0.vf[kEffColorVf][ch] * 255.0f)) & 0xFF) << (8 * ch);
    } else {
      colour = compose(pt.color, r->color, s);
    }
    qzsg_SgpClumpForAllAtomics(clump, mdlEffectSetAllColors, &colour);
    const float age = float(pt.age);
    const float theta = add(o[i].angularSpeed * age, r->angularAcceleration * age * age * 0.5f);
    if (theta < 0.0f) {
      mdlInitIdentityMatrix(m);
    } else {
      qzsg_SgMatrixRotate(m, reinterpret_cast<const SgV3d*>(o[i].axis), add(theta, o[i].startAngle) * 57.29578f, 0);
    }
    if (local) {
      basis.carry(pt.position, qz_guest_ptr<float>(kEffScratchVector));
      std::memcpy(at, qz_g2h(kEffScratchVector), 16);
    } else {
      qzsg_SgMatrixMultiply(turned, m, turn);
      *m = *turned;
      std::memcpy(at, pt.position, 16);
    }
    const float size = r->sizeMode == 0 ? pt.size : pt.size * k;
    scale[0] = size * g[0], scale[1] = size * g[1], scale[2] = size * g[2], scale[3] = 0.0f;
    qzsg_SgMatrixScale(m, reinterpret_cast<const SgV3d*>(scale), 2);
    qzsg_SgMatrixTranslate(m, reinterpret_cast<const SgV3d*>(at), 2);
    if (clump->frame) qzsg_SgFrameTransform(qz_g2h(clump->frame), m, 0);
    qzsg_SgpClumpRender(clump);
  }
}

// ---- Distortion particles ----

namespace {

constexpr int32_t kBlendState = 2, kTestState = 3;
constexpr uint32_t kSubtractBlend = 0x42;  // frame colour minus source colour x source alpha
constexpr uint32_t kMaskBlend = 0x44;      // normal blend by source alpha
constexpr uint32_t kMaskTest = 0x31001;
constexpr uint32_t kDestinationAlphaBit = 0x10;
constexpr uint32_t kEmitterAlphaDivisor = 80;  // word of the emitter data
constexpr float kPi = 3.1415927f;

GuestAddress raster_of(GuestAddress texture) { return texture ? qz_guest_ptr<SgTexture>(texture)->raster : 0; }

}  // namespace

void DistortParticleDrawSky(GuestAddress record, const EffDistortWobble* w, const EffParticlePoint* slot,
                            const float* position, const float* factor, const float* size, int32_t pass) {
  const auto* r = qz_guest_ptr<EffDistortParticleRecord>(record);
  const auto* e = qz_guest_ptr<EffEmitter>(r->emitter);
  const auto* cam = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // Departure: with no camera there is nowhere to place the quad.
  if (!cam) return;
  const float s = qzpc_ee_float(qz_guest_read32(kEffDrawColorScale));
  uint32_t c[4];
  for (int ch = 0; ch < 4; ++ch)
    c[ch] = uint32_t(qzpc_ee_ftoi(float((slot->color >> (8 * ch)) & 0xFF) * s * factor[ch] * 255.0f)) & 0xFF;
  if (c[3] == 0) return;
  uint32_t saved = 0;
  func_004d81b0(kBlendState, &saved);
  const float X = add(slot->size, func_0052e6d8(w->phase1) * w->amplitude1);
  const float Y = add(slot->size, func_0052e6d8(w->phase2) * w->amplitude2);
  float hx, hy;
  if (pass == 1) {
    const float wf = r->params.pass1Width, hf = r->params.pass1Height;
    if (wf < 0.01f || hf < 0.01f) return;
    const uint32_t divisor = qz_guest_read32(e->params + kEmitterAlphaDivisor);
    // Mend: a divisor of 0 leaves no alpha to draw with; pass 1 is skipped.
    if (divisor == 0) return;
    hx = div(X * size[0], 32.0f) * wf * w->sizeFactor;
    hy = div(Y * size[1], 32.0f) * hf * w->sizeFactor;
    const uint32_t alpha = (((slot->color >> 24) & 0xFF) * 255u / divisor) & 0xFF;
    c[0] = c[1] = c[2] = 255;
    c[3] = alpha;
  } else {
    hx = div(X * size[0], 32.0f);
    hy = div(Y * size[1], 32.0f);
  }
  // The position and its camera-space image, and the strip, in guest memory for the engine.
  const efftree::Scratch at(32);
  const efftree::Scratch block(4 * sizeof(SgIm2DVertex));
  auto* v = reinterpret_cast<SgIm2DVertex*>(block.floats());
  if (!at.floats() || !v) return;
  float* in = at.floats();
  float* out = at.floats() + 4;
  std::memcpy(in, position, 12);
  in[3] = 0.0f;
  qzsg_SgV3dTransformPoint(reinterpret_cast<SgV3d*>(out), reinterpret_cast<const SgV3d*>(in), &cam->viewMatrix);
  const float x = out[0], y = out[1], z = out[2];
  const float rx = div(x, z), ry = div(y, z);
  if (rx < -2.0f || rx > 2.0f || ry < -2.0f || ry > 2.0f) return;
  const float near = cam->nearPlane, far = cam->farPlane;
  const float z_near = kwln::near_screen_z(), z_far = kwln::far_screen_z();
  float screen_z = add(z_far, div(near, z) * (sub(z, far) * div(sub(z_near, z_far), sub(near, far))));
  if (screen_z < 0.0f) screen_z = 0.0f;
  const float recip = div(1.0f, screen_z);
  const float a = add(slot->angle, kPi);
  const float co = func_0052e6d8(a), si = func_0052e878(a);
  std::memset(v, 0, 4 * sizeof(SgIm2DVertex));
  for (int k = 0; k < 4; ++k) {
    const float p = kCorners[k][0] * hx, q = kCorners[k][1] * hy;
    v[k].x = div(add(add(x, p * co), q * si), z) * 640.0f;
    v[k].y = div(add(sub(y, p * si), q * co), z) * 448.0f;
    v[k].z = screen_z;
    v[k].recipZ = recip;
    v[k].u = kCorners[k][2], v[k].v = kCorners[k][3];
    v[k].r = float(c[0]), v[k].g = float(c[1]), v[k].b = float(c[2]), v[k].a = float(c[3]);
  }
  if (pass == 1) {
    effMiscGsStateSet(kBlendState, kSubtractBlend);
    kwln::im2d_render_primitive(kTriangleStrip, v, 4);
  } else {
    kwln::set_render_state(kTextureRasterState, raster_of(mdlEffectGetTexture(kEffDistortMaskTexture)));
    mdlEffectEmitMaskedTagPair();
    effMiscGsStateSet(kBlendState, kMaskBlend);
    effMiscGsStateSet(kTestState, kMaskTest);
    kwln::im2d_render_primitive(kTriangleStrip, v, 4);
    qzgl_mdleffect_frame_mask(0);
    // A record without a texture shows only the mask.
    if (r->texture) {
      kwln::set_render_state(kTextureRasterState, raster_of(r->texture));
      mdlEffectEmitValuePacket(0);
      effMiscGsStateSet(kBlendState, saved | kDestinationAlphaBit);
      for (int k = 0; k < 4; ++k) v[k].u = add(v[k].u, r->scrollU), v[k].v = add(v[k].v, r->scrollV);
      kwln::im2d_render_primitive(kTriangleStrip, v, 4);
      mdlEffectEmitSlotPacket();
    }
  }
  effMiscGsStateSet(kBlendState, saved);
}

void FUN_0034f910(GuestAddress record, int32_t pass) {
  const auto* r = qz_guest_ptr<EffDistortParticleRecord>(record);
  const EffEmitter* e = r->emitter ? qz_guest_ptr<EffEmitter>(r->emitter) : nullptr;
  if (!e || e->pointCount <= 0 || e->ticks == 0) return;
  const GuestAddress raster = raster_of(mdlEffectGetTexture(kEffDistortMaskTexture));
  // Departure: without the mask texture's raster (or the wobble records) there is nothing to size
  // or stamp.
  if (!raster || !r->wobbles) return;
  if (pass == 1) kwln::set_render_state(kTextureRasterState, raster);
  const auto* rs = qz_guest_ptr<SgRaster>(raster);
  const float size[2] = {float(rs->width), float(rs->height)};
  const float s = qzpc_ee_float(qz_guest_read32(kEffDrawColorScale));
  float factor[4];
  for (int ch = 0; ch < 4; ++ch) factor[ch] = float((r->color >> (8 * ch)) & 0xFF) * s;
  const auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
  const auto* w = qz_guest_ptr<EffDistortWobble>(r->wobbles);
  const bool local = e->flags & 1u;
  const EffEmitterBasis basis(e, local);
  for (int32_t i = 0; i < e->pointCount; ++i) {
    if (p[i].age < 0) continue;
    float at[4];
    if (local) basis.carry(p[i].position, at);
    else std::memcpy(at, p[i].position, 16);
    DistortParticleDrawSky(record, &w[i], &p[i], at, factor, size, pass);
  }
}
QZ_NATIVE(0x34F910, FUN_0034f910, "vii");

void DistortParticleDrawPass0(GuestAddress record) { FUN_0034f910(record, 0); }
void DistortParticleDrawPass1(GuestAddress record) { FUN_0034f910(record, 1); }
