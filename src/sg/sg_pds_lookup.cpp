// The platform pipeline lookup and the registry's engine-open step.
#include "sg/sg_pds_lookup.h"

#include "platform/runtime/bindings.h"

// Scans the registry record in guest memory for a pipe id and counts engine opens, building the
// pipelines through a replaceable pointer when the count is zero.
void (*sg_pds_create_pipes)(GuestAddress registry) = qzsg_PDSRegistryCreatePipes;

GuestAddress qzsg_func_0039b6e0(uint32_t id) {
  const SgPdsRegistry* r = qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry);
  if (!r->entries) return 0;
  const SgPdsPipeRecord* e = qz_guest_ptr<SgPdsPipeRecord>(r->entries);
  for (int32_t i = 0; i < r->count; ++i)
    if (e[i].pipeId == id) return e[i].pipeline;
  return 0;
}
GuestAddress func_0046a890(uint32_t id) { return qzsg_func_0039b6e0(id); }

void* qzsg_func_0039b450(void* instance, int32_t, int32_t) {
  // The close callback lowers this same count, so nested opens build nothing: the first finds 0,
  // builds and leaves 1.
  const uint32_t opens = qz_guest_read32(kSgPdsOpenCount);
  if (opens == 0) sg_pds_create_pipes(kSgPdsRegistry);
  qz_guest_write32(kSgPdsOpenCount, opens + 1);
  return instance;
}

QZ_HOSTFN(qzsg_func_0039b6e0, "ii");
QZ_NATIVE(0x46A890, func_0046a890, "ii");
QZ_HOSTFN(qzsg_func_0039b450, "ppii");
