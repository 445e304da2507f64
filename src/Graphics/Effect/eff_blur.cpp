// Screen blur filter kinds 4 (copied) and 5 (direct): instances, the variant tables, the shared
// texture holders and the rectangle variants with their draw passes.
#include "Graphics/Effect/eff_blur.h"

#include <cstring>

#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"

namespace {

// A holder's type decides who owns its texture: type 1 is created with the holder and destroyed
// with it, while type 4 is borrowed from the effect texture table and must outlive the holder's
// release.
constexpr uint32_t kTypeTmx = 1, kTypeTable = 4;
constexpr uint32_t kTest = 0x31001;
constexpr uint32_t kTextureRaster = 1;

// Both kinds run through the same create, duplicate, advance, sync and destroy code, and this
// record carries all that differs. An instance is made from a table row, advanced once per step,
// pushed to a draw queue by sync, and drawn from what its last advance stored in the parameter
// copy.
struct Kind {
  GuestAddress table;
  uint32_t rows;
  bool ownCopy;  // the allocate function gets the instance's copy (copied) or the source block (direct)
  void (*push)(GuestAddress, uint32_t);
};
const Kind kCopied = {kEffBlurCopiedTable, kEffBlurCopiedRows, true, FUN_00321180};
const Kind kDirect = {kEffBlurDirectTable, kEffBlurDirectRows, false, FUN_003211d0};

EffBlurRecord* rec(GuestAddress a) { return qz_guest_ptr<EffBlurRecord>(a); }
// The caller must check v against the row count first. The copied table's 8 rows take 192 bytes,
// so a copied row 8 would land on the direct table's row 0.
GuestAddress row(const Kind& k, uint32_t v) { return k.table + 24 * v; }
// Words 0 to 3 are allocate, free, advance and draw. Copied row 1 starts at 0x69CBA8, so its
// advance is at 0x69CBB0, the address patched at the end of the file.
GuestAddress row_fn(const Kind& k, uint32_t v, uint32_t word) { return qz_guest_read32(row(k, v) + 4 * word); }
bool takes_texture(const Kind& k, uint32_t v) { return *static_cast<const uint8_t*>(qz_g2h(row(k, v) + 16)) != 0; }
uint32_t param_size(const Kind& k, uint32_t v) { return qz_guest_read32(row(k, v) + 20); }

// Allocate, free and advance share this one-argument signature, but the argument differs: a
// parameter block, the slot set and the instance in turn. Callers skip zero entries before coming
// here.
int32_t call(GuestAddress fn, GuestAddress arg) {
  return qz_fn_call_target<int32_t(GuestAddress)>(fn, qz_fn_sig_parse("ii"))(arg);
}

// A cleared instance of variant v with its parameter copy taken from `block`; 0 when it cannot be
// made.
GuestAddress new_instance(const Kind& k, uint32_t v, GuestAddress block, GuestAddress alloc_block) {
  // Mended: a variant beyond the table's rows has no row to read; no instance is made.
  if (v >= k.rows) return 0;
  const uint32_t size = param_size(k, v);
  // Mended: a parameter size from the data that would wrap the allocation size makes none.
  if (size > 0x100000) return 0;
  // The record and its parameters share one block, so a single release frees both. With 192
  // parameter bytes the block is 240 bytes long and params points 48 bytes into it.
  const GuestAddress a = efftree::alloc(sizeof(EffBlurRecord) + size);
  if (!a) return 0;
  // Clearing sets the counter, state, texture and link to 0, and leaves the parameters zero when
  // there is no source block.
  std::memset(qz_g2h(a), 0, sizeof(EffBlurRecord) + size);
  EffBlurRecord* r = rec(a);
  r->variant = v;
  r->color = 0xFFFFFFFFu;
  r->scale = 1.0f;
  r->position[3] = 1.0f;
  r->params = a + sizeof(EffBlurRecord);
  // The copy has to be filled before the allocate function runs, because the copied kind hands
  // that very copy to it.
  if (block && size) std::memcpy(qz_g2h(r->params), qz_g2h(block), size);
  if (const GuestAddress fn = row_fn(k, v, 0)) r->state = GuestAddress(call(fn, k.ownCopy ? r->params : alloc_block));
  return a;
}

// Node data holds the variant as a 16-bit value at offset 12 and the texture type at offset 28. A
// failed texture holder does not fail the instance, which then simply has texture 0.
GuestAddress create(const Kind& k, void* node_data) {
  if (!node_data) return 0;
  const auto* n = static_cast<const uint8_t*>(node_data);
  uint16_t v, type;
  std::memcpy(&v, n + 12, 2);
  std::memcpy(&type, n + 28, 2);
  const GuestAddress block = mdlEffectResolveRelPtrA(node_data);
  const GuestAddress a = new_instance(k, v, block, block);
  if (!a) return 0;
  const GuestAddress resource = mdlEffectResolveRelPtrB(node_data);
  // The new holder arrives with a count of 1, and that reference belongs to this instance until
  // destroy drops it.
  if (resource && takes_texture(k, v)) rec(a)->texture = FUN_0034bbc0(resource, type);
  return a;
}

// The duplicate starts afresh: counter 0, default position, scale and colour, and its own slot
// set. Only the parameter bytes are copied, including any draw descriptor stored in them, and the
// texture holder is shared by raising its count.
GuestAddress duplicate(const Kind& k, GuestAddress source) {
  const EffBlurRecord* s = rec(source);
  const GuestAddress a = new_instance(k, s->variant, s->params, s->params);
  if (!a) return 0;
  if (s->texture && takes_texture(k, s->variant)) rec(a)->texture = FUN_0034bcf0(s->texture);
  return a;
}

// The variant's function sees the counter before it is raised, so the first advance works on key
// frame 0. The counter rises even when the variant has no advance function or has hidden itself.
int32_t advance(const Kind& k, GuestAddress o) {
  EffBlurRecord* r = rec(o);
  if (r->variant < k.rows)
    if (const GuestAddress fn = row_fn(k, r->variant, 2)) call(fn, o);
  r->counter += 1;
  return 0;
}

int32_t sync(const Kind& k, GuestAddress o) {
  const EffBlurRecord* r = rec(o);
  // An instance that has not been advanced since creation or a counter reset has no prepared
  // frame, so it is not queued.
  if (r->counter <= 0) return 0;
  uint16_t slot;
  // The queue slot is the 16-bit value at offset 40 of the parameter copy, not a field of the
  // record.
  std::memcpy(&slot, qz_g2h(r->params + 40), 2);
  k.push(o, slot);
  return 0;
}

// The order matters: the slot set and the texture reference are reached through the record, so the
// block holding it is released last.
int32_t destroy(const Kind& k, GuestAddress o) {
  EffBlurRecord* r = rec(o);
  if (r->state && r->variant < k.rows)
    if (const GuestAddress fn = row_fn(k, r->variant, 1)) call(fn, r->state);
  if (r->texture) FUN_0034bc80(r->texture);
  efftree::release(o);
  return 0;
}

// ---- Rectangle variants ----

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }

// Offsets from 192 on lie past EffBlurParams, in the part of the parameter copy where advance
// leaves the quad descriptor for draw. The variant's parameter size must cover them.
uint8_t* bytes(GuestAddress o, uint32_t offset) { return static_cast<uint8_t*>(qz_g2h(rec(o)->params + offset)); }
template <class T>
T* at(GuestAddress o, uint32_t offset) {
  return reinterpret_cast<T*>(bytes(o, offset));
}
// A zero alpha byte is the whole hidden state: the rectangle draws test it first and return. Its
// offset is the descriptor's offset plus 3, such as 195 for a descriptor at 192.
void hide(GuestAddress o, uint32_t alpha_offset) { *bytes(o, alpha_offset) = 0; }

// The key frame of a full-screen variant, or -1 when hidden; `reset` runs at frame 0.
template <class Reset>
int32_t full_screen_frame(GuestAddress o, uint32_t alpha_offset, Reset reset) {
  // With duration 30, counter 0 resets and gives frame 0, counters 1 to 30 give themselves, and 31
  // hides the quad. Duration 0 resets and gives frame 0 on every advance, so the keys never move
  // on. A negative duration is hidden from the start.
  const int32_t c = rec(o)->counter, d = effBlurParams(o)->duration;
  if (d == 0 || c == 0) {
    reset();
    if (d < 0) {
      hide(o, alpha_offset);
      return -1;
    }
    return 0;
  }
  if (d < c) {
    hide(o, alpha_offset);
    return -1;
  }
  return c;
}

// Same limits as the full-screen version but without a reset, since the sized variants recompute
// their rectangle on every visible frame.
int32_t sized_frame(GuestAddress o, uint32_t alpha_offset) {
  const int32_t c = rec(o)->counter, d = effBlurParams(o)->duration;
  if (d == 0) return 0;
  if (d < c) {
    hide(o, alpha_offset);
    return -1;
  }
  return c;
}

// Writes four floats in a row, so the descriptor's x0, y0, x1 and y1 must be adjacent and in that
// order.
void full_rect(float* x0y0x1y1) {
  x0y0x1y1[0] = 0.0f, x0y0x1y1[1] = 0.0f, x0y0x1y1[2] = 640.0f, x0y0x1y1[3] = 448.0f;
}

void set_color(uint8_t* rgba, uint32_t c) { std::memcpy(rgba, &c, 4); }

float track(GuestAddress o, const EffScalarKeys& keys, int32_t e) {
  return mdlEffectSampleScalarKeys(&keys, e, effBlurParams(o)->duration);
}

// Copied 1 and 5: full-screen window with zoom and angle (factor 0.01 for 1; raw for 5).
void update_full_quad(GuestAddress o, float factor) {
  auto* q = at<EffScreenQuadDesc>(o, 192);
  // The centre and rectangle are written at frame 0 only and then persist in the parameter copy;
  // colour, zoom and angle are refreshed on each visible frame.
  const int32_t e = full_screen_frame(o, 195, [&] {
    q->cx = 320.0f, q->cy = 224.0f;
    full_rect(&q->x0);
    q->unread = qz_guest_read32(rec(o)->params + 40);
  });
  if (e < 0) return;
  const EffBlurParams* p = effBlurParams(o);
  set_color(q->rgba, effBlurColor(o, e));
  const float zoom = track(o, p->zoomKeys, e), angle = track(o, p->angleKeys, e);
  // Zoom keys are offsets from 1. With factor 0.01 a key of 50 gives 1.5; with factor 1 a key of
  // 0.5 gives the same.
  q->zoom = fadd(1.0f, zoom * factor);
  q->angle = angle * factor;
}

// Copied 2 and direct 2: the rectangle about the node's screen point (or the screen centre).
void sized_rect(GuestAddress o, int32_t e, float* cx, float* cy, float* x0y0x1y1) {
  const float s = track(o, effBlurParams(o)->sizeKeys, e);
  float x, y;
  const float h = effBlurAnchor(o, s, &x, &y);
  *cx = x, *cy = y;
  // The returned spread is half the side: a point at (320, 224) with spread 50 gives a rectangle
  // from (270, 174) to (370, 274).
  x0y0x1y1[0] = fsub(x, h), x0y0x1y1[1] = fsub(y, h), x0y0x1y1[2] = fadd(x, h), x0y0x1y1[3] = fadd(y, h);
}

SgIm2DVertex* quad_buffer() {
  // The vertices lie in guest memory, as the renderer takes them.
  static GuestAddress block = 0;
  // All draws here share this one block, and each call clears it, so vertices hold only until the
  // next call. Eight vertices make room for two quads, which the two-pass draw needs.
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 8);
  if (v) std::memset(v, 0, 8 * sizeof(SgIm2DVertex));
  return v;
}

void draw_display_window(SgIm2DVertex* v) {
  // The raster is read from console data at each draw, so a change of display raster is picked up
  // without touching the instance.
  kwln::set_render_state(kTextureRaster, qz_guest_read32(kEffDisplayRaster));
  effMiscGsStateSet(3, kTest);
  mdlEffectEmitValuePacket(kEffDisplayRegionClamp);
  effScreenQuadDraw(v);
  mdlEffectEmitSlotPacket();
}

// The engine texture of the instance's holder, or 0.
GuestAddress instance_texture(GuestAddress o) {
  // Zero covers two cases: the instance has no holder, or its holder has no texture.
  const GuestAddress ref = rec(o)->texture;
  return ref ? qz_guest_ptr<EffBlurTextureRef>(ref)->texture : 0;
}

}  // namespace

EffBlurParams* effBlurParams(GuestAddress o) { return qz_guest_ptr<EffBlurParams>(rec(o)->params); }

uint32_t effBlurColor(GuestAddress o, int32_t e) {
  const EffBlurParams* p = effBlurParams(o);
  // The keyed colour is combined with the instance's own colour, so a colour set from outside
  // tints the animation rather than replacing it.
  return effModulateColor(mdlEffectSamplePackedColor(&p->colorKeys, &p->alpha, e, p->duration), rec(o)->color);
}

float effBlurAnchor(GuestAddress o, float size, float* x, float* y) {
  const EffBlurRecord* r = rec(o);
  // A screen-fixed instance ignores both its position and its scale; the size comes back
  // unchanged.
  if (effBlurParams(o)->screenFixed) {
    *x = 320.0f, *y = 224.0f;
    return size;
  }
  // The position goes in through VU0 register 10 and the screen point comes back in the same
  // register. Load it right before the call and read it right after, as other VU0 work may
  // overwrite it.
  std::memcpy(qzpc_vu0.vf[10], r->position, 16);
  const float h = mdlEffectAnchorScreenScale(size * r->scale);
  *x = qzpc_vu0.vf[10][0], *y = qzpc_vu0.vf[10][1];
  return h;
}

// ---- Kind handlers ----

GuestAddress FUN_0034b1a0(void* node_data) { return create(kCopied, node_data); }
GuestAddress FUN_0034b6b0(void* node_data) { return create(kDirect, node_data); }
int32_t effBlurFilterCopiedAdvance(GuestAddress o) { return advance(kCopied, o); }
int32_t effBlurFilterDirectAdvance(GuestAddress o) { return advance(kDirect, o); }
int32_t effBlurFilterCopiedSync(GuestAddress o) { return sync(kCopied, o); }
int32_t effBlurFilterDirectSync(GuestAddress o) { return sync(kDirect, o); }
// Advancing first raises the counter to 1, so a new instance is queued on its very first call. The
// reverse order would skip that frame.
int32_t effBlurFilterCopiedAdvanceAndSync(GuestAddress o) {
  advance(kCopied, o);
  return sync(kCopied, o);
}
int32_t effBlurFilterDirectAdvanceAndSync(GuestAddress o) {
  advance(kDirect, o);
  return sync(kDirect, o);
}
int32_t effBlurFilterCopiedDestroy(GuestAddress o) { return destroy(kCopied, o); }
int32_t effBlurFilterDirectDestroy(GuestAddress o) { return destroy(kDirect, o); }
GuestAddress effBlurFilterCopiedDuplicate(GuestAddress s) { return duplicate(kCopied, s); }
GuestAddress effBlurFilterDirectDuplicate(GuestAddress s) { return duplicate(kDirect, s); }
// Only the counter goes back. The slot set, position, scale and colour stay, and sync queues
// nothing until the next advance.
int32_t effBlurFilterCopiedResetCounter(GuestAddress o) {
  rec(o)->counter = 0;
  return 0;
}
// The direct setters forward to the copied ones because both kinds use the same record layout.
int32_t effBlurFilterDirectResetCounter(GuestAddress o) { return effBlurFilterCopiedResetCounter(o); }
int32_t effBlurFilterCopiedStoreVector(GuestAddress o, const float* v, void*) {
  // Copies all four floats, so the source must supply w as well and the initial 1 is overwritten.
  std::memcpy(rec(o)->position, v, 16);
  return 0;
}
int32_t effBlurFilterDirectStoreVector(GuestAddress o, const float* v, void* k) {
  return effBlurFilterCopiedStoreVector(o, v, k);
}
int32_t effBlurFilterCopiedSetScale(GuestAddress o, float s) {
  rec(o)->scale = s;
  return 0;
}
int32_t effBlurFilterDirectSetScale(GuestAddress o, float s) { return effBlurFilterCopiedSetScale(o, s); }
int32_t effBlurFilterCopiedSetColor(GuestAddress o, uint32_t c, void*) {
  // The rectangle variants mix this in during advance, so a change shows after the next advance,
  // not in a quad already prepared.
  rec(o)->color = c;
  return 0;
}
int32_t effBlurFilterDirectSetColor(GuestAddress o, uint32_t c, void* k) { return effBlurFilterCopiedSetColor(o, c, k); }

// Kind 4's row of the kind table at 0x69BEF0, kind 5's at 0x69BF24.
QZ_PATCH(0x69BEF0, FUN_0034b1a0, "ip");
// Each kind row is 52 bytes long. The words at offsets 24, 36 and 44 are not set here, hence the
// gaps in the addresses.
QZ_PATCH(0x69BEF4, effBlurFilterCopiedAdvanceAndSync, "ii");
QZ_PATCH(0x69BEF8, effBlurFilterCopiedAdvance, "ii");
QZ_PATCH(0x69BEFC, effBlurFilterCopiedSync, "ii");
QZ_PATCH(0x69BF00, effBlurFilterCopiedDestroy, "ii");
QZ_PATCH(0x69BF04, effBlurFilterCopiedDuplicate, "ii");
QZ_PATCH(0x69BF0C, effBlurFilterCopiedResetCounter, "ii");
QZ_PATCH(0x69BF10, effBlurFilterCopiedStoreVector, "iipp");
// The x in the signature marks the float argument; it must match the handler's parameter types.
QZ_PATCH(0x69BF18, effBlurFilterCopiedSetScale, "iix");
QZ_PATCH(0x69BF20, effBlurFilterCopiedSetColor, "iiip");
QZ_PATCH(0x69BF24, FUN_0034b6b0, "ip");
QZ_PATCH(0x69BF28, effBlurFilterDirectAdvanceAndSync, "ii");
QZ_PATCH(0x69BF2C, effBlurFilterDirectAdvance, "ii");
QZ_PATCH(0x69BF30, effBlurFilterDirectSync, "ii");
QZ_PATCH(0x69BF34, effBlurFilterDirectDestroy, "ii");
QZ_PATCH(0x69BF38, effBlurFilterDirectDuplicate, "ii");
QZ_PATCH(0x69BF40, effBlurFilterDirectResetCounter, "ii");
QZ_PATCH(0x69BF44, effBlurFilterDirectStoreVector, "iipp");
QZ_PATCH(0x69BF4C, effBlurFilterDirectSetScale, "iix");
QZ_PATCH(0x69BF54, effBlurFilterDirectSetColor, "iiip");

// ---- Texture holders ----

GuestAddress FUN_0034bbc0(GuestAddress resource, uint32_t type) {
  // The meaning of resource depends on the type: for 4 it is the address of a 16-bit table index,
  // for 1 the address of a TMX image. Another type still yields a holder, with texture 0.
  const GuestAddress a = efftree::alloc(sizeof(EffBlurTextureRef));
  if (!a) return 0;
  auto* t = qz_guest_ptr<EffBlurTextureRef>(a);
  std::memset(t, 0, sizeof *t);
  t->type = type;
  t->count = 1;
  if (type == kTypeTable) {
    uint16_t index;
    std::memcpy(&index, qz_g2h(resource), 2);
    t->texture = mdlEffectGetTexture(index);  // an index beyond the table gives none
  } else if (type == kTypeTmx) {
    t->texture = mdlFileCreateTmxTexture(resource);
  }
  return a;
}
QZ_NATIVE(0x34BBC0, FUN_0034bbc0, "iii");

// Returns the same address, not a new holder, so each call must be matched by one release. The
// reference must not be 0.
GuestAddress FUN_0034bcf0(GuestAddress ref) {
  qz_guest_ptr<EffBlurTextureRef>(ref)->count += 1;
  return ref;
}
QZ_NATIVE(0x34BCF0, FUN_0034bcf0, "ii");

int32_t FUN_0034bc80(GuestAddress ref) {
  auto* t = qz_guest_ptr<EffBlurTextureRef>(ref);
  t->count -= 1;
  // The test is on the count before the decrement: from 2 it returns early, and only from 1 does
  // it go on to free the holder.
  if (t->count + 1 != 1) return 0;
  // Mended: a holder of another type has no texture (0) to destroy.
  if (t->type != kTypeTable && t->texture) qzsg_SgTextureDestroy(qz_g2h(t->texture));
  efftree::release(ref);
  return 0;
}
QZ_NATIVE(0x34BC80, FUN_0034bc80, "ii");

// ---- Rectangle variants ----

int32_t effBlurFilterUpdateScreenRect(GuestAddress o) {
  // The keys of this variant are in hundredths, for zoom and angle alike.
  update_full_quad(o, 0.01f);
  return 0;
}

int32_t FUN_00349a30(GuestAddress o) {
  const auto* q = at<EffScreenQuadDesc>(o, 192);
  if (q->rgba[3] == 0) return 0;
  SgIm2DVertex* v = quad_buffer();
  // Projection can fail, and then nothing is drawn and no render state has been touched.
  if (!v || !mdlEffectProjectBillboardQuad(q, v)) return 0;
  draw_display_window(v);
  return 0;
}

int32_t effBlurFilterUpdateScreenRectSimple(GuestAddress o) {
  update_full_quad(o, 1.0f);
  return 0;
}

int32_t effBlurFilterDrawOverlay(GuestAddress o) {
  const auto* q = at<EffScreenQuadDesc>(o, 192);
  if (q->rgba[3] == 0) return 0;
  SgIm2DVertex* v = quad_buffer();
  if (!v) return 0;
  // Unlike the projected variant, this builder reports no failure, so the quad is always drawn
  // once there is a buffer.
  mdlEffectBuildOffsetQuad(q, v);
  draw_display_window(v);
  return 0;
}

int32_t effBlurFilterUpdateRectFromScale(GuestAddress o) {
  // This descriptor starts at 196, not 192, so its alpha byte is at 199. The draw function must
  // use the same offset.
  auto* q = at<EffScreenQuadDesc>(o, 196);
  const int32_t e = sized_frame(o, 199);
  if (e < 0) return 0;
  const EffBlurParams* p = effBlurParams(o);
  sized_rect(o, e, &q->cx, &q->cy, &q->x0);
  set_color(q->rgba, effBlurColor(o, e));
  q->zoom = fadd(1.0f, track(o, p->zoomKeys, e) * 0.01f);
  q->angle = track(o, p->angleKeys, e) * 0.01f;
  // Rewritten on every visible frame because the sized variants have no frame 0 reset to do it
  // once.
  q->unread = qz_guest_read32(rec(o)->params + 40);
  return 0;
}

int32_t effBlurFilterDrawRefPass(GuestAddress o) {
  const auto* q = at<EffScreenQuadDesc>(o, 196);
  if (q->rgba[3] == 0) return 0;
  // Mended: without a texture there is no mask to draw through; nothing is drawn.
  const GuestAddress texture = instance_texture(o);
  if (!texture) return 0;
  mdlEffectDrawProjectedBillboard(q, qz_guest_ptr<GuestAddress>(texture));
  return 0;
}

int32_t effBlurFilterUpdateScreenRectFlagged(GuestAddress o) {
  auto* q = at<EffDirectRectDesc>(o, 192);
  // This descriptor takes no centre, zoom or angle here, so after the reset only the colour
  // changes from frame to frame.
  const int32_t e = full_screen_frame(o, 195, [&] {
    full_rect(&q->x0);
    q->unread = qz_guest_read32(rec(o)->params + 40);
  });
  if (e < 0) return 0;
  set_color(q->rgba, effBlurColor(o, e));
  return 0;
}

int32_t effBlurFilterDrawAux(GuestAddress o) {
  const auto* q = at<EffDirectRectDesc>(o, 192);
  if (q->rgba[3] == 0) return 0;
  SgIm2DVertex* v = quad_buffer();
  if (!v) return 0;
  mdlEffectBuildDirectRectQuad(q, v);
  // Raster 0 means no texture, so the quad shows its vertex colour alone.
  kwln::set_render_state(kTextureRaster, 0);
  effMiscGsStateSet(3, kTest);
  effScreenQuadDraw(v);
  return 0;
}

int32_t effBlurFilterUpdateRectFromScaleAux(GuestAddress o) {
  auto* q = at<EffDirectRectDesc>(o, 204);
  const int32_t e = sized_frame(o, 207);
  if (e < 0) return 0;
  // The centre goes to two floats at 196 and 200, just ahead of the descriptor at 204, where the
  // other sized variant keeps it inside its descriptor.
  sized_rect(o, e, at<float>(o, 196), at<float>(o, 200), &q->x0);
  set_color(q->rgba, effBlurColor(o, e));
  q->unread = qz_guest_read32(rec(o)->params + 40);
  return 0;
}

int32_t effBlurFilterDrawPassB(GuestAddress o) {
  const auto* q = at<EffDirectRectDesc>(o, 204);
  if (q->rgba[3] == 0) return 0;
  // Mended: without a texture there is no mask to draw through; nothing is drawn.
  const GuestAddress texture = instance_texture(o);
  SgIm2DVertex* v = texture ? quad_buffer() : nullptr;
  if (!v) return 0;
  uint32_t saved = 0;
  // State 2 is changed twice below and must be put back at the end. The early returns all come
  // before this point, so they leave nothing to restore.
  SgpGsRenderStateGet(2, &saved);
  kwln::set_render_state(kTextureRaster, qz_guest_ptr<SgTexture>(texture)->raster);
  mdlEffectEmitMaskedTagPair();
  effMiscGsStateSet(2, 0x44);
  effMiscGsStateSet(3, kTest);
  mdlEffectBuildDirectRectQuad(q, v);
  // The corners run round the quad's edge, mapping the whole texture onto it once. They are set
  // after the builder so that its output cannot replace them.
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) v[i].u = uv[i][0], v[i].v = uv[i][1];
  effScreenQuadDraw(v);
  // The frame mask is set to 0 between the passes, so the second quad is not drawn under the first
  // pass's mask setting.
  qzgl_mdleffect_frame_mask(0);
  effMiscGsStateSet(2, saved | 0x10);
  // The second pass covers the same rectangle with the buffer's other four vertices, leaving those
  // of the textured pass as submitted.
  SgIm2DVertex* colour = v + 4;
  mdlEffectBuildDirectRectQuad(q, colour);
  kwln::set_render_state(kTextureRaster, 0);
  effMiscGsStateSet(3, kTest);
  effScreenQuadDraw(colour);
  // Restores the exact saved value, dropping the 0x10 bit added for the second pass.
  effMiscGsStateSet(2, saved);
  return 0;
}

// Copied rows 1, 2 and 5 and direct rows 1 and 2 of the variant tables (words 2 and 3).
QZ_PATCH(0x69CBB0, effBlurFilterUpdateScreenRect, "ii");
// Advance and draw of a row are patched as a pair, since both rely on the same descriptor offset:
// 192 for copied 1 and 5 and direct 1, 196 for copied 2, 204 for direct 2.
QZ_PATCH(0x69CBB4, FUN_00349a30, "ii");
QZ_PATCH(0x69CBC8, effBlurFilterUpdateRectFromScale, "ii");
QZ_PATCH(0x69CBCC, effBlurFilterDrawRefPass, "ii");
QZ_PATCH(0x69CC10, effBlurFilterUpdateScreenRectSimple, "ii");
QZ_PATCH(0x69CC14, effBlurFilterDrawOverlay, "ii");
QZ_PATCH(0x69CC70, effBlurFilterUpdateScreenRectFlagged, "ii");
QZ_PATCH(0x69CC74, effBlurFilterDrawAux, "ii");
QZ_PATCH(0x69CC88, effBlurFilterUpdateRectFromScaleAux, "ii");
QZ_PATCH(0x69CC8C, effBlurFilterDrawPassB, "ii");
