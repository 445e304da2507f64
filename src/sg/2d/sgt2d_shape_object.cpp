// Shapes (kind 2 of the 2D objects): a shared shape piece drawn through the shape's own atomic,
// the piece geometry's material colours recomputed at every draw from the colours captured at
// set-up and the shape's and its parent's colour multiplier and offset.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"

namespace {

constexpr uint32_t kColoursHint = 0x30190;

SgpGeometry* geometry_of(GuestAddress piece) {
  const GuestAddress g = piece ? qz_guest_ptr<Sgt2dShapePiece>(piece)->geometry : 0;
  return g ? qz_guest_ptr<SgpGeometry>(g) : nullptr;
}
SgpMaterial* material_of(const SgpGeometry* g, int32_t i) {
  return qz_guest_ptr<SgpMaterial>(qz_guest_read32(g->matList.materials + 4 * uint32_t(i)));
}

// v truncated toward zero (saturating at the 32-bit limits), then 0 below 1 and 255 above 255.
uint8_t material_byte(float v) {
  int32_t i;
  if (v >= 2147483648.0f) i = INT32_MAX;
  else if (v <= -2147483648.0f || v != v) i = INT32_MIN;
  else i = static_cast<int32_t>(v);
  return i < 1 ? 0 : i < 256 ? static_cast<uint8_t>(i) : 255;
}

}  // namespace

GuestAddress t2d_shape_set_up(GuestAddress shape, GuestAddress piece) {
  Sgt2dObject* o = t2d_object(shape);
  // A piece whose geometry could not be built has no materials: nothing is captured.
  const SgpGeometry* g = geometry_of(piece);
  const int32_t n = g ? g->matList.count : 0;
  o->shape.baseColours = 0;
  if (n > 0) {
    o->shape.baseColours = sg_malloc_guest(4 * uint32_t(n), kColoursHint);
    if (o->shape.baseColours)
      for (int32_t i = 0; i < n; ++i)
        std::memcpy(qz_g2h(o->shape.baseColours + 4 * uint32_t(i)), material_of(g, i)->colour, 4);
  }
  o->shape.piece = piece;
  ++qz_guest_ptr<Sgt2dShapePiece>(piece)->refCount;
  o->shape.atomic = 0;
  // A piece without geometry gets no atomic: the shape paints its nodes when drawn.
  if (!g) return shape;
  void* frame = qzsg_SgFrameCreate();
  if (!frame) return shape;
  qzsg_func_003e9cb0(frame, qz_guest_ptr<SgMatrix>(func_004aae60()), 0);
  SgpAtomic* atomic = qzsg_func_003c00e0();
  if (!atomic) {
    // Without an atomic the shape draws through its nodes; the frame would be held by nothing.
    qzsg_SgFrameDestroy(frame);
    return shape;
  }
  qzsg_SgpAtomicSetFrame(atomic, frame);
  qzsg_func_003c0210(atomic, const_cast<SgpGeometry*>(g), 0);
  o->shape.atomic = qz_h2g(atomic);
  return shape;
}

GuestAddress t2d_shape_draw(GuestAddress shape, const float* pm, const float* po) {
  Sgt2dObject* o = t2d_object(shape);
  if (!(o->flags & kSgt2dVisible)) return shape;
  float M[4], O[4];
  for (int c = 0; c < 4; ++c) {
    M[c] = o->colourMult[c] * pm[c];
    O[c] = sgf::add(pm[c] * o->colourOffset[c], po[c] * 255.0f);
  }
  bool pushed;
  if (o->shape.atomic) {
    auto* atomic = qz_guest_ptr<SgpAtomic>(o->shape.atomic);
    if (const SgpGeometry* g = geometry_of(o->shape.piece); g && o->shape.baseColours) {
      const auto* base = qz_guest_ptr<uint8_t>(o->shape.baseColours);
      for (int32_t i = 0; i < g->matList.count; ++i) {
        uint8_t* colour = material_of(g, i)->colour;
        for (int c = 0; c < 4; ++c) colour[c] = material_byte(sgf::add(O[c], M[c] * float(base[4 * i + c])));
      }
    }
    o->flags &= ~kSgt2dColourChanged;
    pushed = t2d_push_object(shape);
    if (atomic->frame)
      qzsg_func_003e9cb0(qz_g2h(atomic->frame), qz_guest_ptr<SgMatrix>(func_004aae60()), 0);
    qz_fn_call_target<void*(void*)>(atomic->renderCallBack, qz_fn_sig_parse("pp"))(atomic);
  } else {
    pushed = t2d_push_object(shape);
    const GuestAddress piece = o->shape.piece;
    const SgSList* nodes = piece ? qz_guest_ptr<SgSList>(qz_guest_ptr<Sgt2dShapePiece>(piece)->nodes) : nullptr;
    for (int32_t i = 0, n = nodes ? nodes->numElementsFilled : 0; i < n; ++i) {
      const auto* node = static_cast<const Sgt2dShapeNode*>(qzsg__sgSListGetEntry(nodes, i));
      if (!node->path || !node->brush) continue;  // an empty node has nothing to paint
      const Brush2dTint tint(qz_guest_ptr<Brush2d>(node->brush), M, O);
      if (node->style[0] & 1) func_0046bd00(node->path, node->brush);
      else thunk_FUN_0046bab0(node->path, node->brush);
    }
  }
  if (pushed) func_004aad50();  // Mend: pop only after a push the stack took.
  return shape;
}

GuestAddress func_004af9d0(GuestAddress shape, GuestAddress mult, GuestAddress offset) {
  return t2d_shape_draw(shape, qz_guest_ptr<float>(mult), qz_guest_ptr<float>(offset));
}
QZ_NATIVE(0x4AF9D0, func_004af9d0, "iiii");

int func_004af940(GuestAddress shape) {
  Sgt2dObject* o = t2d_object(shape);
  // Mend (guard): a shape whose body failed holds no piece.
  if (o->shape.piece) func_004af130(o->shape.piece);
  o->shape.piece = 0;
  if (o->shape.atomic) {
    auto* atomic = qz_guest_ptr<SgpAtomic>(o->shape.atomic);
    if (atomic->frame) {
      void* frame = qz_g2h(atomic->frame);
      qzsg_SgpAtomicSetFrame(atomic, nullptr);
      qzsg_SgFrameDestroy(frame);
    }
    qzsg_func_003c02e0(atomic);
    o->shape.atomic = 0;
  }
  if (o->shape.baseColours) {
    sg_free_guest(o->shape.baseColours);
    o->shape.baseColours = 0;
  }
  return 1;
}
QZ_NATIVE(0x4AF940, func_004af940, "ii");
