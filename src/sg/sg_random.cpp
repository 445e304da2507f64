// The engine random generator plug-in: attach, open and close, seeding and drawing. Every seeding
// and draw is reported to the diagnostics, which can log a run draw by draw.
#include "sg/sg_random.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"

namespace {

SgpRandomGlobals* globals() { return qz_guest_ptr<SgpRandomGlobals>(sg_random_globals()); }

}  // namespace

GuestAddress sg_random_globals() { return kSgEngineGlobals + qz_guest_read32(kSgRandomOffsetWord); }

int qzsg_func_003b7110() {
  const int32_t offset = qzsg_SgEngineRegisterPlugin(sizeof(SgpRandomGlobals), kSgRandomPluginId,
                                                     sg_host_fn(qzsg_func_003b6e70, "ppii"),
                                                     sg_host_fn(qzsg_func_003b6e00, "ppii"));
  qz_guest_write32(kSgRandomOffsetWord, static_cast<uint32_t>(offset));
  return offset >= 0;
}

void* qzsg_func_003b6e70(void* instance, int32_t, int32_t) {
  SgpRandomGlobals* g = globals();
  const GuestAddress table = sg_malloc_guest(kSgRandomWords * 4, kSgRandomHint);
  g->state = table;
  if (!table) return nullptr;
  g->front = table + 4 * kSgRandomLag;
  g->rear = table;
  g->end = table + 4 * kSgRandomWords;
  qzsg_SgpRandomSeed(kSgRandomOpenSeed);
  return instance;
}

void* qzsg_func_003b6e00(void* instance, int32_t, int32_t) {
  SgpRandomGlobals* g = globals();
  if (g->state) {
    sg_free_guest(g->state);
    g->state = 0;
  }
  return instance;
}

uint32_t qzsg_SgpRandomSeed(uint32_t seed) {
  qzpc_rng_note(seed);
  SgpRandomGlobals* g = globals();
  // Mend: with no table (plug-in not open) the fill would write through guest 0; stop clearly.
  if (!g->state) return static_cast<uint32_t>(qzpc_trap("qzsg_SgpRandomSeed (the engine random generator is not open)", 0,
                                                        __builtin_return_address(0)));
  uint32_t x = seed;
  for (uint32_t k = 0; k < kSgRandomWords; ++k) {
    qz_guest_write32(g->state + 4 * k, x);
    x = 1103515245u * x + 12345u;
  }
  g->front = g->state + 4 * kSgRandomLag;
  g->rear = g->state;
  uint32_t last = 0;
  for (uint32_t i = 0; i < kSgRandomWarmUp; ++i) last = qzsg_SgpRandom();
  return last;
}

uint32_t qzsg_SgpRandom() {
  ++qzpc_rng_draws;
  SgpRandomGlobals* g = globals();
  // Mend: a draw with no table would read and write through guest 0; stop clearly instead.
  if (!g->state)
    return static_cast<uint32_t>(
        qzpc_trap("qzsg_SgpRandom (the engine random generator is not open)", 0, __builtin_return_address(0)));
  const uint32_t v = qz_guest_read32(g->front) + qz_guest_read32(g->rear);
  qz_guest_write32(g->front, v);
  g->front += 4;
  const bool wrapped = g->front == g->end;
  if (wrapped) g->front = g->state;
  g->rear += 4;
  if (!wrapped && g->rear == g->end) g->rear = g->state;
  qzpc_rng_value(qzpc_rng_draws, v >> 1);
  return v >> 1;
}

QZ_HOSTFN(qzsg_func_003b6e70, "ppii");
QZ_HOSTFN(qzsg_func_003b6e00, "ppii");
QZ_HOSTFN(qzsg_SgpRandomSeed, "ii");
QZ_HOSTFN(qzsg_SgpRandom, "i");
