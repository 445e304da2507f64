// Tanks whose particles are matrices, drawn in batches on the console: the second callback record's
// allocation step (identity matrices and white colours), creation step (the default geometry, no
// instancing step, no pipeline) and render step in the tank's blend states. The batch renderer
// executes console pipelines through functions this program does not have.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_ptank_instance.h"

namespace {

constexpr uint32_t kMatrixBytes = 64;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void console_path(void*) {
  qzpc_trap("particle-tank console matrix path without colours", 0, __builtin_return_address(0));
}

}  // namespace

GuestAddress qzsg_func_003a9c70(GuestAddress arrayBlock, int32_t maxParticles, uint32_t dataFlags, uint32_t) {
  if (maxParticles < 0) return 0;
  const uint64_t n = uint32_t(maxParticles);
  const bool colours = dataFlags & kPTankColours;
  // Mended: the size is formed in 64 bits; a tank past 32 bits of memory is refused.
  const uint64_t bytes = n * kMatrixBytes + (colours ? 4 * n : 0) + 16;
  if (bytes > 0xFFFFFFFFull) return 0;
  const GuestAddress data = sg_malloc_guest(uint32_t(bytes), kSgPTankHint);
  if (!data) return 0;
  const GuestAddress matrices = (data + 15u) & ~15u;
  for (uint32_t i = 0; i < n; ++i) std::memcpy(qz_g2h(matrices + kMatrixBytes * i), kIdentity, sizeof kIdentity);
  SgpPTankRecord* r = sg_ptank_from_array_block(arrayBlock);
  for (auto& d : r->arrays) d = SgPTankDescriptor{0, 0};
  r->arrays[kPTankArrMatrices] = SgPTankDescriptor{matrices, kMatrixBytes};
  r->arrayCount = 1;
  if (colours) {
    const GuestAddress c = matrices + uint32_t(kMatrixBytes * n);
    std::memset(qz_g2h(c), 0xFF, uint32_t(4 * n));
    r->arrays[kPTankArrColours] = SgPTankDescriptor{c, 4};
    r->arrayCount = 2;
  }
  r->structStride = 0;
  r->instanceBlock = 0;
  return data;
}
QZ_HOSTFN(qzsg_func_003a9c70, "iiiii");

int32_t qzsg__sgpPTankGsClonePipeCreateCallBack(GuestAddress atomic, GuestAddress, int32_t, uint32_t, uint32_t) {
  return sg_ptank_give_geometry(qz_guest_ptr<SgpAtomic>(atomic)) ? 1 : 0;
}
QZ_HOSTFN(qzsg__sgpPTankGsClonePipeCreateCallBack, "iiiiii");

void* qzsg_func_003a93b0(void*) {
  qzpc_trap("qzsg_func_003a93b0 (console batch pipelines)", 0, __builtin_return_address(0));
  return nullptr;
}
QZ_HOSTFN(qzsg_func_003a93b0, "pp");

void* qzsg_func_003a9f40(void* atomic) {
  const SgpPTankRecord* r = sg_ptank_record(static_cast<SgpAtomic*>(atomic));
  if (!r) return atomic;
  const GuestAddress rec = qz_h2g(r);
  const bool blend = r->blendFlag != 0;
  uint32_t src = 0, dst = 0;
  if (blend) {
    sg_ptank_set_render_state(12, 1);
    src = sg_ptank_render_state(10);
    dst = sg_ptank_render_state(11);
    sg_ptank_set_render_state(10, r->srcBlend);
    sg_ptank_set_render_state(11, r->dstBlend);
  }
  if (qz_guest_ptr<SgpPTankRecord>(rec)->dataFlags & kPTankColours) qzsg_func_003a93b0(atomic);
  else console_path(atomic);
  if (blend) {
    sg_ptank_set_render_state(10, src);
    sg_ptank_set_render_state(11, dst);
  }
  return atomic;
}
QZ_HOSTFN(qzsg_func_003a9f40, "pp");
