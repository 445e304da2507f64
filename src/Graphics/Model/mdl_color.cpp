// Material colours that follow the model colour, and the two-pass special-transparency draw.
#include "Graphics/Model/mdl_color.h"

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_matfx.h"

using namespace sgf;

namespace {

// Recolours a clump's materials by multiplying the packed colour stored with each material by a
// given colour, and draws models whose transparency needs two passes. The clump functions walk the
// atomics and hand each one to a callback, which walks the materials; a callback returning 0 ends
// the clump walk. Each scaling starts from the stored colour and overwrites the live one, so
// repeated calls do not compound. The arguments and results of these walks pass through fixed
// guest words shared by all models, so two such walks must not overlap.
constexpr uint32_t kGeometryModulate = 0x40;
constexpr uint32_t kStateZTest = 6, kStateZWrite = 8, kStateFog = 14;

SgpGeometry* geometry_of(GuestAddress atomic) {
  const GuestAddress g = qz_guest_ptr<SgpAtomic>(atomic)->geometry;
  return g ? qz_guest_ptr<SgpGeometry>(g) : nullptr;
}

// Calls f(material) for each material of the atomic's geometry in order until it returns false.
template <class F>
void for_materials(GuestAddress atomic, F f) {
  const SgpGeometry* g = geometry_of(atomic);
  if (!g) return;
  // The list holds 4-byte guest addresses, and a count of zero or less visits nothing.
  for (int32_t i = 0; i < g->matList.count; ++i)
    if (!f(qz_guest_read32(g->matList.materials + 4u * static_cast<uint32_t>(i)))) return;
}

// Calls f(atomic) for each atomic of the clump until it returns false.
template <class F>
void for_atomics(GuestAddress clump, F f) {
  // The clump walk stops when its callback returns null, so the wrapper turns false from f into
  // null and true into the atomic itself.
  qzsg_SgpClumpForAllAtomics(
      qz_guest_ptr<SgpClump>(clump),
      [](SgpAtomic* a, void* data) -> SgpAtomic* { return (*static_cast<F*>(data))(qz_h2g(a)) ? a : nullptr; }, &f);
}

// Adding 0.5 before truncation rounds to nearest: 128 and 128 give about 64.25, then 64.75, stored
// as 64.
uint8_t scaled(float x, uint8_t c) {
  const float k = pattern(0x3B808081u);
  return static_cast<uint8_t>(static_cast<int32_t>(add(x * k * (static_cast<float>(c) * k) * 255.0f, 0.5f)));
}

}  // namespace

uint8_t mdl_colour_product(uint8_t x, uint8_t c) { return scaled(static_cast<float>(x), c); }

bool mdl_clump_has_stored_alpha(GuestAddress clump) {
  // The callback only ever writes 0, so the word must be set to 1 before each walk or an earlier
  // result would remain.
  qz_guest_write32(kMdlUncolouredWord, 1);
  for_atomics(clump, [](GuestAddress a) { return mdlMatColorUncoloredCallback(a, kMdlUncolouredWord) != 0; });
  return qz_guest_read32(kMdlUncolouredWord) == 0;
}

GuestAddress mdlEnsureAtomicMatColors(GuestAddress atomic) {
  for_materials(atomic, [](GuestAddress m) {
    mdl_calls().ensure_mat_colour_backup(m);
    return true;
  });
  return atomic;
}

GuestAddress mdlMatColorScaleCallback(GuestAddress atomic, GuestAddress pair) {
  // The flag belongs to the geometry, so every atomic using the same geometry sees it, and it is
  // set even if the material list is empty.
  if (SgpGeometry* g = geometry_of(atomic)) g->flags |= kGeometryModulate;
  const uint8_t* c = qz_guest_ptr<uint8_t>(qz_guest_read32(pair));
  const bool ignore_alpha = qz_guest_read32(pair + 4) & 1;
  for_materials(atomic, [&](GuestAddress material) {
    // The stored colour is packed with alpha in the top byte, then red, green and blue, while the
    // live colour is four bytes in R, G, B, A order.
    const uint32_t s = static_cast<uint32_t>(mdl_calls().mat_user_int(material, kMdlMatColorKey));
    uint8_t* out = qz_guest_ptr<SgpMaterial>(material)->colour;
    out[0] = scaled(static_cast<float>((s >> 16) & 0xFF), c[0]);
    out[1] = scaled(static_cast<float>((s >> 8) & 0xFF), c[1]);
    out[2] = scaled(static_cast<float>(s & 0xFF), c[2]);
    // With the stored alpha ignored the factor is 1 (the same as a stored 255 times 1/255 would not be).
    const float a = ignore_alpha ? 1.0f : static_cast<float>(s >> 24) * pattern(0x3B808081u);
    // With a colour alpha of 255, a stored alpha of 0 gives 0, but with the ignore bit set the
    // result is 255.
    out[3] = static_cast<uint8_t>(
        static_cast<int32_t>(add(a * (static_cast<float>(c[3]) * pattern(0x3B808081u)) * 255.0f, 0.5f)));
    return true;
  });
  return atomic;
}

GuestAddress mdlClumpApplyMatColorScale(GuestAddress clump, GuestAddress colour, uint32_t flags) {
  // The callback reads the pair from guest memory: the module's own two words hold it.
  const GuestAddress pair = kMdlColourPair;
  // Only the address of the colour is stored, so its four bytes must stay readable until the walk
  // ends.
  qz_guest_write32(pair, colour);
  qz_guest_write32(pair + 4, flags);
  for_atomics(clump, [pair](GuestAddress a) { return mdlMatColorScaleCallback(a, pair) != 0; });
  return clump;
}

GuestAddress mdlMatColorUncoloredCallback(GuestAddress atomic, GuestAddress result) {
  bool coloured = false;
  for_materials(atomic, [&](GuestAddress material) {
    // The unsigned cast matters because an alpha of 0x80 or more makes the integer negative;
    // 0x00FFFFFF does not count as coloured, 0x01000000 does.
    coloured = static_cast<uint32_t>(mdl_calls().mat_user_int(material, kMdlMatColorKey)) > 0xFFFFFFu;
    return !coloured;
  });
  if (!coloured) return atomic;
  qz_guest_write32(result, 0);
  return 0;
}

GuestAddress func_00316410(GuestAddress atomic) {
  for_materials(atomic, [](GuestAddress material) {
    const int32_t kind = SgpMatFXMaterialGetEffects(material);
    // The game's entry func_00469510 is the engine's frame-buffer-alpha setter, called here directly.
    if (kind == 2 || kind == 3) qzsg_func_0039a260(material, 1);
    return true;
  });
  return atomic;
}

GuestAddress mdl003164c0(GuestAddress clump) {
  for_atomics(clump, [](GuestAddress a) { return func_00316410(a) != 0; });
  return clump;
}

void mdlDrawSpecialTransparent(GuestAddress model) {
  const MdlModel* m = mdl_at(model);
  const MdlCalls& calls = mdl_calls();
  // Only these two bits are compared below, so the alpha-dependent test applies when option A is
  // set without option B.
  const uint16_t options = m->flags & (kMdlFlagStOptA | kMdlFlagStOptB);
  if (m->flags & kMdlFlagStOptB) mdl003164c0(m->clump);
  calls.gs_state_set(2, 0x64);
  uint32_t test = 0x7000F;
  // A model alpha of 201 selects 0x704FD and 200 selects 0x7008D.
  if (options == kMdlFlagStOptA) test = m->colour[3] >= 201 ? 0x704FD : 0x7008D;
  calls.gs_state_set(3, test);
  calls.state_set(kStateZTest, 1);
  // Fog is read before it is cleared, so the first pass draws without it and the second gets the
  // caller's setting back.
  const uint32_t fog = calls.state_get(kStateFog);
  calls.state_set(kStateFog, 0);
  // First pass.
  if (m->buckets && !(m->flags & kMdlFlagStOptA)) {
    const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
    // The list head is at offset 8 of the buckets; each node holds its atomic at offset 0 and the
    // next node at offset 40.
    for (GuestAddress node = qz_guest_read32(m->buckets + 8); node; node = qz_guest_read32(node + 40)) {
      const GuestAddress atomic = qz_guest_read32(node);
      SgpAtomic* a = qz_guest_ptr<SgpAtomic>(atomic);
      const SgSphere* sphere = func_004912b0(a);
      // Without a current camera nothing can pass the frustum test.
      if (!camera || !qzsg_SgCameraFrustumTestSphere(qz_guest_ptr<SgCamera>(camera), sphere)) continue;
      if (a->renderCallBack)
        qz_fn_call_target<GuestAddress(GuestAddress)>(a->renderCallBack, qz_fn_sig_parse("ii"))(atomic);
    }
  } else {
    calls.render_visible_atomics(m->clump);
  }
  calls.state_set(kStateFog, fog);
  // Second pass.
  if (m->buckets && !(m->flags & kMdlFlagStOptC)) {
    calls.state_set(kStateZTest, 1);
    calls.state_set(kStateZWrite, 0);
    for (auto pass : calls.bucket_pass) pass(m->buckets, 0);
  } else {
    // The first pass replaced both words, so the model's own values must be set before the clump
    // is drawn again.
    calls.gs_state_set(2, m->alpha_word);
    calls.gs_state_set(3, m->test_word);
    calls.state_set(kStateZTest, 1);
    calls.state_set(kStateZWrite, 0);
    calls.render_visible_atomics(m->clump);
  }
}
