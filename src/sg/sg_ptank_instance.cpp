// The particle-tank instancing driver: the generic select step that picks the writers by the
// tank's data flags, the driver that runs setup step, position template, stream writers and end
// step over a run of particles, the end step and the render step that wraps the saved render
// callback in the tank's blend states. No caller runs them while tanks draw through GL.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_ptank_instance.h"

namespace {

// Instance flags that make the driver instance the tank's whole capacity.
constexpr uint32_t kWholeTankFlags = 0x1E8000;
// Hint of the driver's local record (a temporary of the tank plug-in).
constexpr uint32_t kSgPTankTempHint = 0x1012F;

enum Slot : int { kSetup, kPosition, kUV, kColour, kNormal, kEnd };

GuestAddress position_fn(SgPTankPositionTemplate* f) { return sg_host_fn(f, "vpppip"); }
GuestAddress writer_fn(SgPTankStreamWriter* f) { return sg_host_fn(f, "vpip"); }

// The console executable's generic setup function, which this program does not have.
void generic_setup_absent(void*, void*, int32_t, int32_t, int32_t) {
  qzpc_trap("particle-tank generic setup step (console executable)", 0, __builtin_return_address(0));
}

void call_writer(GuestAddress fn, SgPTankStream* stream, int32_t n, void* block) {
  if (fn && stream->data)
    qz_fn_call_target<SgPTankStreamWriter>(fn, qz_fn_sig_parse("vpip"))(stream, n, block);
}

}  // namespace

int32_t qzsg__sgpPTankGENInstance(void* atomic, void* arrayBlock, int32_t count, uint32_t flags) {
  // The count and the callbacks are the atomic's tank's; the streams come from the data record.
  const SgpPTankRecord* r = sg_ptank_record(static_cast<const SgpAtomic*>(atomic));
  // Mend: an atomic without a tank record has nothing to instance.
  if (!r) return 1;
  const GuestAddress tank = qz_h2g(r);
  // The record is a guest block (the callbacks take its parts as guest pointers).
  const GuestAddress block = sg_malloc_guest(sizeof(SgPTankInstancing), kSgPTankTempHint);
  if (!block) {
    // Mend: without its record nothing is instanced; the shortage is reported, the result stays 1.
    sg_error(kSgPTankPluginId, kSgErrNoMemory);
    return 1;
  }
  auto* ins = qz_guest_ptr<SgPTankInstancing>(block);
  std::memset(ins, 0, sizeof *ins);
  const int32_t n = (flags & kWholeTankFlags) ? r->maxParticles : count;
  const GuestAddress* slots = r->instanceSlots;
  if (const GuestAddress setup = slots[kSetup]) {
    std::memset(ins, 0, sizeof *ins);
    qz_fn_call_target<void(void*, void*, int32_t, int32_t, int32_t)>(setup, qz_fn_sig_parse(kSgPTankSetupSignature))(
        ins, atomic, int32_t(qz_h2g(arrayBlock)), n, int32_t(flags));
    r = qz_guest_ptr<SgpPTankRecord>(tank);
  }
  if (slots[kPosition] && ins->positions.data)
    qz_fn_call_target<SgPTankPositionTemplate>(slots[kPosition], qz_fn_sig_parse("vpppip"))(
        &ins->positions, ins->right, ins->up, n, arrayBlock);
  call_writer(slots[kUV], &ins->uvs, n, arrayBlock);
  call_writer(slots[kColour], &ins->colours, n, arrayBlock);
  call_writer(slots[kNormal], &ins->normals, n, arrayBlock);
  if (const GuestAddress end = slots[kEnd])
    qz_fn_call_target<void*(void*, void*, int32_t, int32_t, int32_t)>(end, qz_fn_sig_parse(kSgPTankEndSignature))(
        ins, atomic, int32_t(qz_h2g(arrayBlock)), n, int32_t(flags));
  sg_free_guest(block);
  return 1;
}
QZ_NATIVE(0x4861B0, qzsg__sgpPTankGENInstance, "ippii");

void qzsg_func_003b47f0(GuestAddress atomic) {
  SgpPTankRecord* r = sg_ptank_record(qz_guest_ptr<SgpAtomic>(atomic));
  if (!r) return;
  const uint32_t d = r->dataFlags;
  const bool centre = d & kPTankCentreOffset;
  GuestAddress* slots = r->instanceSlots;
  slots[kSetup] = sg_host_fn(generic_setup_absent, kSgPTankSetupSignature);
  SgPTankPositionTemplate* pos;
  if (d & kPTankMatrices) pos = centre ? qzsg_func_003b5bf0 : qzsg_func_003b5ac0;
  else if (d & kPTankConstMatrix) pos = centre ? qzsg_func_003b4c10 : qzsg_func_003b4ab0;
  else if ((d & kPTankRotations) && (d & kPTankSizes)) pos = centre ? qzsg_func_003b5820 : qzsg_sgpPTankGENInsPosNCPSPR;
  else if (d & kPTankRotations) pos = centre ? qzsg_func_003b53b0 : qzsg_func_003b4db0;
  else if (d & kPTankSizes) pos = centre ? qzsg_func_003b5650 : qzsg_func_003b4ff0;
  else pos = centre ? qzsg_func_003b4c10 : qzsg_func_003b4ab0;
  slots[kPosition] = position_fn(pos);
  SgPTankStreamWriter* uv = (d & kPTankTwoUVs)          ? qzsg_func_003b6390
                            : (d & kPTankFourUVs)       ? qzsg_func_003b6420
                            : (d & kPTankConstTwoUVs)   ? qzsg_func_003b64c0
                            : (d & kPTankConstFourUVs)  ? qzsg_func_003b6540
                                                        : nullptr;
  slots[kUV] = uv ? writer_fn(uv) : 0;
  SgPTankStreamWriter* colour = (d & kPTankColours)              ? qzsg_func_003b5d20
                                : (d & kPTankVertexColours)      ? qzsg_func_003b5fb0
                                : (d & kPTankConstVertexColours) ? qzsg_func_003b6020
                                                                 : qzsg_func_003b61e0;
  slots[kColour] = writer_fn(colour);
  slots[kNormal] = (d & kPTankNormals) ? writer_fn(qzsg_func_003b65d0) : 0;
  slots[kEnd] = sg_host_fn(qzsg_func_003b6cb0, kSgPTankEndSignature);
}
QZ_HOSTFN(qzsg_func_003b47f0, "vi");

void* qzsg_func_003b6cb0(void*, void* atomic, int32_t, int32_t, int32_t) {
  const GuestAddress geometry = static_cast<SgpAtomic*>(atomic)->geometry;
  return geometry ? qzsg_func_003c22f0(qz_guest_ptr<SgpGeometry>(geometry)) : nullptr;
}
QZ_HOSTFN(qzsg_func_003b6cb0, "pppiii");

int32_t qzsg_func_003b6cc0(GuestAddress atomic, GuestAddress arrayBlock) {
  const uint32_t dst = sg_ptank_render_state(11), src = sg_ptank_render_state(10);
  const SgpPTankRecord* r = sg_ptank_from_array_block(arrayBlock);
  if (!r->blendFlag) return 1;
  sg_ptank_set_render_state(11, r->dstBlend);
  sg_ptank_set_render_state(10, r->srcBlend);
  r = sg_ptank_from_array_block(arrayBlock);
  // Mend: a tank without a saved render callback draws nothing instead of calling address 0.
  if (r->savedRenderCallback)
    qz_fn_call_target<void*(void*)>(r->savedRenderCallback, qz_fn_sig_parse("pp"))(qz_g2h(atomic));
  sg_ptank_set_render_state(11, dst);
  sg_ptank_set_render_state(10, src);
  return 0;
}
QZ_HOSTFN(qzsg_func_003b6cc0, "iii");
