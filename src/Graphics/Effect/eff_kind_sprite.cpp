// Effect sprites (kind 7), and the picture, colour and rectangle steps the screen sprites share.
#include "Graphics/Effect/eff_kind_sprite.h"

#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind_params.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"

namespace {

// Turns an effect node into a flat quad whose colour, size, angle and picture are sampled again at
// each update. Creating or cloning gives a record with its own geometry block; the setters store
// placement, scale and colour; an advance counts the frame and runs EffSpriteUpdate, which
// rewrites the block's matrix, material and vertices. The update does not draw: it pushes the
// block's address onto a queue of the current draw layer, so the block must stay allocated until
// that layer is drawn or emptied. Tracks and texture sets are held by handle and given back when
// the picture is released.
constexpr uint32_t kQuadFlags = 0x4C;  // textured, prelit, modulated by the material colour
constexpr int32_t kQuadLock = 0xFF2;   // everything but the triangles

// Sums go through the runtime's EE float routines, so swapping in the host's + or - can change the
// result bits.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

template <class T>
T* ptr(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

EffSpriteRecord* sprite(GuestAddress a) { return qz_guest_ptr<EffSpriteRecord>(a); }
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }

SgpGeometry* geometry_of(const EffGeometryBlock* b) {
  const auto* atomic = b ? ptr<SgpAtomic>(b->atomic) : nullptr;
  return atomic ? ptr<SgpGeometry>(atomic->geometry) : nullptr;
}

// With no texture the material keeps the one it had, so a frame without a picture shows the last
// one set.
void set_material_texture(EffGeometryBlock* b, GuestAddress texture) {
  if (!texture) return;
  if (auto* m = ptr<SgpMaterial>(b->material)) qzsg_SgpMaterialSetTexture(m, qz_g2h(texture));
}

// The record starts zeroed at frame 0, with the fourth components of position and rotation at 1,
// scale 1 and white, so it is usable before any setter runs.
GuestAddress new_sprite() {
  const GuestAddress a = efftree::alloc(sizeof(EffSpriteRecord));
  // Departure: an allocation that fails gives no record (the tree skips the node).
  if (!a) return 0;
  std::memset(qz_g2h(a), 0, sizeof(EffSpriteRecord));
  EffSpriteRecord* r = sprite(a);
  r->position[3] = r->rotation[3] = 1.0f;
  r->scale = 1.0f;
  r->color = 0xFFFFFFFFu;
  return a;
}

}  // namespace

// ---- Shared steps ----

EffGeometryBlock* effSpriteQuadBlock() {
  EffGeometryBlock* b = FUN_003233a0(1, 2, 4, qz_guest_ptr<int16_t>(kEffQuadIndices), kQuadFlags);
  if (b) effSpriteWhitePrelit(b);
  return b;
}

// Fills 16 bytes, four colours of four bytes each, so the geometry must have at least four
// vertices. White vertices leave the tint to the material colour.
void effSpriteWhitePrelit(EffGeometryBlock* b) {
  SgpGeometry* g = geometry_of(b);
  if (g && g->preLitLum) std::memset(qz_g2h(g->preLitLum), 0xFF, 16);
}

// Image textures go straight onto the quad's material, while tracks and texture sets are kept as
// handles for later frames. Those handles are overwritten without a release, so the picture must
// be a fresh one. A node without a resource leaves it unchanged.
void effSpriteTakeResource(EffSpritePicture* p, const void* node_data) {
  const GuestAddress resource = mdlEffectResolveRelPtrB(node_data);
  if (!resource) return;
  EffGeometryBlock* b = ptr<EffGeometryBlock>(p->geometry);
  switch (static_cast<const EffNodeKind*>(node_data)->subtype) {
    case kEffSpriteTmx:
      if (b) GeometryBlockSetTextureFromHandle(b, resource);
      break;
    case kEffSpriteTrack:
      p->track = guest_of(FUN_00322530(resource));
      break;
    case kEffSpriteTableTexture:
      // An index past the table's 22 entries, or an empty entry, gives no texture.
      if (b) set_material_texture(b, mdlEffectGetTexture(*qz_guest_ptr<uint16_t>(resource)));
      break;
    case kEffSpriteTextureSet:
      p->textureSet = guest_of(FUN_00322dc0(resource));
      break;
    default:
      break;
  }
}

bool effSpriteFromNode(EffSpritePicture* p, uint32_t* node_word, EffSpriteParams* params, const void* node_data) {
  EffGeometryBlock* b = effSpriteQuadBlock();
  if (!b) return false;
  // The quad has to be stored before effSpriteTakeResource runs, because that step puts an
  // embedded or table texture on this block.
  p->geometry = qz_h2g(b);
  *node_word = uint16_t(static_cast<const EffNodeKind*>(node_data)->variant);
  effCopyNodeParams(params, mdlEffectResolveRelPtrA(node_data), sizeof(EffSpriteParams));
  effSpriteTakeResource(p, node_data);
  return true;
}

bool effSpriteCloneQuad(EffSpritePicture* d, const EffSpritePicture* s) {
  if (s->geometry) {
    EffGeometryBlock* b = GeometryCloneBlock(qz_guest_ptr<EffGeometryBlock>(s->geometry));
    if (!b) return false;
    effSpriteWhitePrelit(b);
    d->geometry = qz_h2g(b);
  }
  effSpriteShareResource(d, s);
  return true;
}

// A track goes through FUN_003225d0 and the result is kept, while a texture set stays the same
// object with its count raised by one. A track wins when the source has both, and a source with
// neither changes nothing.
void effSpriteShareResource(EffSpritePicture* d, const EffSpritePicture* s) {
  if (s->track) {
    if (d->track) FUN_00322660(qz_guest_ptr<EffTrackInstance>(d->track));
    d->track = guest_of(FUN_003225d0(qz_guest_ptr<EffTrackInstance>(s->track)));
  } else if (s->textureSet) {
    if (d->textureSet) FUN_00322f20(qz_guest_ptr<EffTextureSet>(d->textureSet));
    d->textureSet = s->textureSet;
    qz_guest_ptr<EffTextureSet>(s->textureSet)->refCount += 1;
  }
}

void effSpriteReleasePicture(EffSpritePicture* p) {
  if (p->textureSet) FUN_00322f20(qz_guest_ptr<EffTextureSet>(p->textureSet));
  if (p->track) FUN_00322660(qz_guest_ptr<EffTrackInstance>(p->track));
  if (p->geometry) GeometryBlockDestroy(qz_guest_ptr<EffGeometryBlock>(p->geometry));
  // Clearing the handles makes a second release of the same picture do nothing.
  p->textureSet = p->track = p->geometry = 0;
}

void effSpriteMaterialColor(EffGeometryBlock* b, const EffSpriteParams* params, uint32_t colour, int32_t f,
                            int32_t length) {
  const uint32_t k = mdlEffectSamplePackedColor(&params->colorKeys, &params->alpha, f, length);
  const uint32_t c = effModulateColor(k, colour);
  auto* m = ptr<SgpMaterial>(b->material);
  if (!m) return;
  // The lowest byte goes to colour[0]: 0xFF804020 is stored as 0x20, 0x40, 0x80 and, after the
  // alpha step, 0xFE.
  for (int i = 0; i < 4; ++i) m->colour[i] = uint8_t(c >> (8 * i));
  if (m->colour[3] == 255) m->colour[3] = 254;
}

// Texel coordinates count sixteenths of a texel: 512 on a raster 64 wide gives 512 / 1024 = 0.5.
float effSpriteUv(uint16_t texel, int32_t size) {
  // Without a texture the coordinates are left undefined; 0 is written.
  return size ? qzpc_ee_div(float(texel), float(16 * size)) : 0.0f;
}

EffSpriteRect effSpritePictureRect(EffSpritePicture* p, int32_t f, bool screen) {
  EffSpriteRect r{};
  EffGeometryBlock* b = qz_guest_ptr<EffGeometryBlock>(p->geometry);
  if (p->track) {
    auto* track = qz_guest_ptr<EffTrackInstance>(p->track);
    // mdlEffectEvalSubPose takes no frame number, so the track must be given f first.
    mdlEffectWrapTrackFrames(track, f);
    EffTrackQuad q{};
    mdlEffectEvalSubPose(track, &q);
    r.x0 = q.centreX, r.y0 = q.centreY;
    r.hx = screen ? q.halfWidth : qzpc_ee_div(q.halfWidth, 16.0f);
    r.hy = screen ? q.halfHeight : qzpc_ee_div(q.halfHeight, 16.0f);
    // The quad's frame word carries the frame's added angle.
    std::memcpy(&r.extraAngle, &q.frameWord, 4);
    const float w = q.textureWidth, h = q.textureHeight;
    // The track's coordinates are fractions of the texture and become sixteenths of a texel: 0.25
    // of a width of 64 is stored as 256.
    r.u0 = uint16_t(qzpc_ee_ftoi(q.u0 * w * 16.0f));
    r.v0 = uint16_t(qzpc_ee_ftoi(q.v0 * h * 16.0f));
    r.u1 = uint16_t(qzpc_ee_ftoi(q.u1 * w * 16.0f));
    r.v1 = uint16_t(qzpc_ee_ftoi(q.v1 * h * 16.0f));
    r.width = qzpc_ee_ftoi(w), r.height = qzpc_ee_ftoi(h);
    set_material_texture(b, q.texture);
  } else if (p->textureSet) {
    uint32_t out[5] = {};
    FUN_00322fd0(qz_guest_ptr<EffTextureSet>(p->textureSet), out, f);
    float key[4];
    std::memcpy(key, out, 16);
    // The first four words are floats: two scales, then width and height. Width 64 with scale 1.5
    // gives w16 = 1024, then 1536 >> 5 = 48, half the scaled width, and 3.0 after the division by
    // 16. The shift drops fractions.
    const int32_t w16 = qzpc_ee_ftoi(key[2] * 16.0f), h16 = qzpc_ee_ftoi(key[3] * 16.0f);
    r.u1 = uint16_t(w16), r.v1 = uint16_t(h16);
    const float hx = float(qzpc_ee_ftoi(float(w16) * key[0]) >> 5);
    const float hy = float(qzpc_ee_ftoi(float(h16) * key[1]) >> 5);
    r.hx = screen ? hx : qzpc_ee_div(hx, 16.0f);
    r.hy = screen ? hy : qzpc_ee_div(hy, 16.0f);
    r.width = qzpc_ee_ftoi(key[2]), r.height = qzpc_ee_ftoi(key[3]);
    set_material_texture(b, out[4]);
  } else {
    uint32_t info[3] = {};
    GeometryBlockGetTextureInfo(b, info);
    // Without a texture the size is 0, which gives an empty rectangle and zero coordinates. A
    // width of 64 gives u1 = 1024 and, for the effect sprite, hx = 1024 / 32 / 16 = 2.0. u1 has 16
    // bits, so it holds widths up to 4095.
    const int32_t w = info[2] ? int32_t(info[0]) : 0, h = info[2] ? int32_t(info[1]) : 0;
    r.u1 = uint16_t(16 * w), r.v1 = uint16_t(16 * h);
    r.hx = screen ? float(16 * w) : qzpc_ee_div(float(16 * w / 32), 16.0f);
    r.hy = screen ? float(16 * h) : qzpc_ee_div(float(16 * h / 32), 16.0f);
    r.width = w, r.height = h;
  }
  return r;
}

// ---- Kind 7 ----

GuestAddress mdlEffectCreateInstance(void* node_data) {
  const GuestAddress a = new_sprite();
  // Null node data still gives a record, but one without a quad, which EffSpriteUpdate passes
  // over.
  if (!a || !node_data) return a;
  EffSpriteRecord* r = sprite(a);
  // Departure: a sprite whose quad cannot be made is not created (the tree skips the node).
  if (!effSpriteFromNode(&r->picture, &r->nodeWord, &r->params, node_data)) {
    efftree::release(a);
    return 0;
  }
  return a;
}
QZ_PATCH(0x69BF8C, mdlEffectCreateInstance, "ip");

int32_t EffSpriteIncrementFrameCount(GuestAddress a) {
  sprite(a)->frame += 1;
  return 0;
}
QZ_PATCH(0x69BF94, EffSpriteIncrementFrameCount, "ii");

// Counting comes before the update, so the first advance of a new sprite draws frame 1.
int32_t EffSpriteAdvanceFrame(GuestAddress a) {
  EffSpriteIncrementFrameCount(a);
  return EffSpriteUpdate(a);
}
QZ_PATCH(0x69BF90, EffSpriteAdvanceFrame, "ii");

int32_t EffSpriteUpdate(GuestAddress a) {
  EffSpriteRecord* r = sprite(a);
  int32_t f = r->frame;
  const int32_t length = r->params.length;
  // A sprite that has not been advanced yet, or was just reset, queues nothing.
  if (f == 0) return 0;
  if (!r->picture.geometry) return 0;  // Departure: a record made without node data has no quad to draw.
  if (length > 0 && f >= length) {
    if (uint8_t(r->params.sizeKeys.ownerWord16) == 0) return 0;  // the loop flag
    // The wrap comes after the frame 0 test, so a looping sprite does draw frame 0: with length 30
    // it shows 1 to 29, then 0, then 1. Without the loop flag it stops being queued at frame 30,
    // though the counter keeps rising. A length of 0 or less has no end.
    r->frame = f = 0;
  }
  auto* b = qz_guest_ptr<EffGeometryBlock>(r->picture.geometry);
  GeometryBlockSetFrameMatrix(b, r->position, r->rotation, r->scale);
  effSpriteMaterialColor(b, &r->params, r->color, f, length);
  float base;
  std::memcpy(&base, &r->params.word144, 4);
  const float size = mdlEffectSampleScalarKeys(&r->params.sizeKeys, f, length) * base;
  float angle = mdlEffectSampleScalarKeys(&r->params.rotationKeys, f, length);
  // This call also sets the material's texture for the frame, so it is needed even if the geometry
  // is missing.
  EffSpriteRect q = effSpritePictureRect(&r->picture, f, false);
  angle = add(angle, q.extraAngle);
  const float x0 = q.x0 * size, y0 = q.y0 * size, hx = q.hx * size, hy = q.hy * size;
  SgpGeometry* g = geometry_of(b);
  if (g) {
    // With bit 2 of the block's flags the triangles are marked changed too.
    qzsg_SgpGeometryLock(g, kQuadLock | ((b->drawFlags & 4) ? kSgGeometryLockPolygons : 0));
    const float c = func_0052e6d8(angle), s = func_0052e878(angle);
    // The corner order must match the us and vs arrays below: u1 goes with +x and v0 with +y.
    const float corner[4][2] = {{add(x0, hx), add(y0, hy)}, {sub(x0, hx), add(y0, hy)},
                                {add(x0, hx), sub(y0, hy)}, {sub(x0, hx), sub(y0, hy)}};
    const uint16_t us[4] = {q.u1, q.u0, q.u1, q.u0}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
    auto* pos = qz_guest_ptr<SgV3d>(sg_geometry_morph_target(g, 0)->verts);
    float* uv = g->texCoords[0] ? qz_guest_ptr<float>(g->texCoords[0]) : nullptr;
    for (int v = 0; v < 4 && v < g->numVertices; ++v) {
      const float p = corner[v][0], w = corner[v][1];
      // The offset x0, y0 is already in the corner, so the quad turns about the node's origin and
      // not its own centre. With c = 0 and s = 1 the corner (1, 0) lands at x 0, z 1.
      pos[v] = SgV3d{sub(p * c, w * s), 0.0f, add(p * s, w * c)};
      if (uv) uv[2 * v] = effSpriteUv(us[v], q.width), uv[2 * v + 1] = effSpriteUv(vs[v], q.height);
    }
    qzsg_SgpGeometryUnlock(g);
  }
  const bool depth = (r->params.word148 & 0xFF) != 0;
  b->drawFlags = int16_t(depth ? (b->drawFlags | 1) : (b->drawFlags & ~1));
  // The low 16 bits of the alpha envelope's owner word pick the queue slot; push drops a slot
  // above 6.
  mdlEffectQueueCallback(r->picture.geometry, uint16_t(r->params.alpha.ownerWord));
  return 0;
}
QZ_PATCH(0x69BF98, EffSpriteUpdate, "ii");

int32_t mdlEffectDestroyInstance(GuestAddress a) {
  effSpriteReleasePicture(&sprite(a)->picture);
  efftree::release(a);
  return 0;
}
QZ_PATCH(0x69BF9C, mdlEffectDestroyInstance, "ii");

GuestAddress mdlEffectCloneInstance(GuestAddress source) {
  const GuestAddress a = new_sprite();
  if (!a) return 0;
  EffSpriteRecord* r = sprite(a);
  const EffSpriteRecord* s = sprite(source);
  // Only the parameters and the picture come from the source. Placement, scale, colour, node word
  // and frame keep the defaults of new_sprite, so the clone starts at frame 0.
  r->params = s->params;
  // Departure: a clone whose quad cannot be copied is not made.
  if (!s->picture.geometry || !effSpriteCloneQuad(&r->picture, &s->picture)) {
    efftree::release(a);
    return 0;
  }
  return a;
}
QZ_PATCH(0x69BFA0, mdlEffectCloneInstance, "ii");

// Shares a track or texture set, leaving the destination's quad, parameters and frame as they are.
int32_t mdlEffectCopyReferences(GuestAddress d, GuestAddress s) {
  effSpriteShareResource(&sprite(d)->picture, &sprite(s)->picture);
  return 0;
}
QZ_PATCH(0x69BFA4, mdlEffectCopyReferences, "iii");

int32_t EffSpriteClearFrameCount(GuestAddress a) {
  sprite(a)->frame = 0;
  return 0;
}
QZ_PATCH(0x69BFA8, EffSpriteClearFrameCount, "ii");

// Copies four floats, the fourth included; they reach the quad's matrix at the next update that
// draws.
void EffSpriteSetFirstQuad(GuestAddress a, const float* p) { std::memcpy(sprite(a)->position, p, 16); }
QZ_PATCH(0x69BFAC, EffSpriteSetFirstQuad, "vip");

void EffSpriteSetSecondQuad(GuestAddress a, const float* q) { std::memcpy(sprite(a)->rotation, q, 16); }
QZ_PATCH(0x69BFB0, EffSpriteSetSecondQuad, "vip");

// This scale goes into the frame matrix, apart from the keyed size that is multiplied into the
// vertices.
void mdlEffectInstanceSetScale(GuestAddress a, float scale) { sprite(a)->scale = scale; }
QZ_PATCH(0x69BFB4, mdlEffectInstanceSetScale, "vix");

void mdlEffectInstanceSetPackedColor(GuestAddress a, uint32_t colour) { sprite(a)->color = colour; }
QZ_PATCH(0x69BFBC, mdlEffectInstanceSetPackedColor, "vii");
