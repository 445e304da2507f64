// The platform pipeline registry (plug-in 305): the record of registered pipe descriptions, their
// registration, the build of every pipeline at engine open, the rights-to-render callbacks that
// give materials, atomics and world sectors a registered pipeline, and the teardown at close.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_ps2all.h"
#include "sg/sg_world.h"

namespace {

// Keeps a growable array of pipe descriptions in guest memory and turns them into pipelines.
// Attaching sets up the record and registers the engine, material, atomic and world-sector
// callbacks. Descriptions registered before the pipelines are created wait for the engine open;
// later ones are built at once. Object pipes take their material pipeline through linkedId, so
// material pipes have to be built before them. The rights callbacks look pipelines up by id, and
// the last close destroys them and frees the array.
constexpr uint32_t kHint = kSgHintEngine | kSgPdsPlugin;
constexpr uint32_t kDefaultCapacity = 9;

// The capacity given at attach (for setting the registry up again) and the engine plug-in offset.
int32_t gAttachCapacity = 0;
int32_t gPluginOffset = -1;
// Both values live in host variables, outside guest memory, so they need their own reset when the
// guest is initialised.
void forget_attach() {
  gAttachCapacity = 0;
  gPluginOffset = -1;
}
const bool kAttachHookRegistered = (qz_guest_on_init(forget_attach), true);

SgPdsRegistry* reg(GuestAddress r) { return qz_guest_ptr<SgPdsRegistry>(r); }
// Fetched afresh at each use because a growing registration can move the array; null while the
// record has none.
SgPdsPipeRecord* entries(GuestAddress r) {
  return reg(r)->entries ? qz_guest_ptr<SgPdsPipeRecord>(reg(r)->entries) : nullptr;
}

GuestAddress pipeline_for(GuestAddress registry, uint32_t id) {
  const SgPdsPipeRecord* e = qzsg_PDSRegistryGetPipe(registry, id);
  return e ? e->pipeline : 0;
}

// A failed build leaves 0 in the entry, which the lookups report just like an unknown id.
void build_material(SgPdsPipeRecord* e) {
  e->pipeline = qzsg_func_0039bbd0(e->pipeTemplate);
  if (e->pipeline) sgx<SgxPipeline>(e->pipeline)->pluginData = e->pipeId;
}

}  // namespace

// An array the record already holds is not freed here, so it has to be released first.
GuestAddress qzsg_PDSRegistrySetup(GuestAddress registry, int32_t capacity) {
  SgPdsRegistry* r = reg(registry);
  const uint32_t n = capacity > 0 ? uint32_t(capacity) : kDefaultCapacity;
  r->entries = sg_malloc_guest(n * sizeof(SgPdsPipeRecord), kHint);
  r->count = 0;
  // Mend: without its array the registry holds nothing; the allocation error is recorded and a
  // later registration tries again.
  r->capacity = r->entries ? int32_t(n) : 0;
  r->created = 0;
  if (!r->entries) sg_error(kSgPdsPlugin, kSgErrNoMemory);
  return registry;
}

// Returns 0 for a duplicate id or a failed allocation. Ids must be unique because lookups stop at
// the first match and would never reach a second entry.
GuestAddress qzsg_func_0039b8d0(GuestAddress registry, const SgPdsPipeRecord* d) {
  SgPdsRegistry* r = reg(registry);
  if (qzsg_PDSRegistryGetPipe(registry, d->pipeId)) {
    sg_error(kSgPdsPlugin, kSgPdsErrDuplicate);
    return 0;
  }
  if (r->count == r->capacity) {
    // Doubles a full array, 9 to 18 to 36. A capacity of 0, left by a teardown or a failed setup,
    // starts again at 9.
    const int32_t grown = r->capacity > 0 ? r->capacity * 2 : int32_t(kDefaultCapacity);
    const GuestAddress moved =
        r->entries ? qz_h2g(sg_realloc(qz_g2h(r->entries), uint32_t(grown) * sizeof(SgPdsPipeRecord), kHint | kSgHintResizable))
                   : sg_malloc_guest(uint32_t(grown) * sizeof(SgPdsPipeRecord), kHint);
    // Mend: a failed growth keeps the old array and every entry in it, and records the error.
    if (!moved) {
      sg_error(kSgPdsPlugin, kSgErrNoMemory);
      return 0;
    }
    r->entries = moved;
    r->capacity = grown;
  }
  SgPdsPipeRecord* e = entries(registry) + r->count++;
  *e = SgPdsPipeRecord{d->pipeTemplate, d->linkedId, d->pipeId, d->kind, 0};
  // Until the created flag is set, the entry waits for qzsg_PDSRegistryCreatePipes. An object pipe
  // registered after that needs its material pipe registered already. An unknown kind records an
  // error, but the entry stays.
  if (!r->created) return registry;
  if (e->kind == kSgPdsMaterialPipe)
    build_material(e);
  else if (e->kind == kSgPdsObjectPipe)
    qzsg_func_0039b720(e, registry);
  else
    sg_error(kSgPdsPlugin, kSgPdsErrKind);
  return registry;
}

// Entries of other kinds pass through untouched, so the create step can call this for the whole
// array.
void qzsg_func_0039b720(SgPdsPipeRecord* e, GuestAddress registry) {
  if (e->kind != kSgPdsObjectPipe) return;
  // This template word must hold the material pipeline before the build below. A linkedId of 0
  // clears it, a linked pipe that is not built also gives 0, and an id without an entry leaves the
  // word as it was.
  const GuestAddress groupWord = e->pipeTemplate + 16;
  if (!e->linkedId)
    qz_guest_write32(groupWord, 0);
  else if (const SgPdsPipeRecord* m = qzsg_PDSRegistryGetPipe(registry, e->linkedId))
    qz_guest_write32(groupWord, m->pipeline);
  e->pipeline = qzsg_func_0039bdf0(e->pipeTemplate);
  if (e->pipeline) sgx<SgxPipeline>(e->pipeline)->pluginData = e->pipeId;
}

void qzsg_PDSRegistryCreatePipes(GuestAddress registry) {
  SgPdsRegistry* r = reg(registry);
  // Material pipes first, so that every object pipe finds its material pipe whatever the order.
  for (int32_t i = 0; i < r->count; ++i)
    if (entries(registry)[i].kind == kSgPdsMaterialPipe) build_material(&entries(registry)[i]);
  for (int32_t i = 0; i < r->count; ++i) qzsg_func_0039b720(&entries(registry)[i], registry);
  r->created = 1;
}

// The result points into the array, so it holds only until the next growth or teardown.
SgPdsPipeRecord* qzsg_PDSRegistryGetPipe(GuestAddress registry, uint32_t id) {
  SgPdsPipeRecord* e = entries(registry);
  for (int32_t i = 0; e && i < reg(registry)->count; ++i)
    if (e[i].pipeId == id) return &e[i];
  return nullptr;
}

// Pipelines go first, while the array still holds their addresses. The zeroed record makes lookups
// find nothing and lets the next registration set it up again.
void qzsg_func_0039b830(GuestAddress registry) {
  SgPdsRegistry* r = reg(registry);
  for (int32_t i = 0; i < r->count; ++i)
    if (const GuestAddress p = entries(registry)[i].pipeline) {
      qzsg__sgxPipelineDestroy(p);
      entries(registry)[i].pipeline = 0;
    }
  if (r->entries) sg_free_guest(r->entries);
  r->entries = 0;
  r->count = 0;
  r->capacity = 0;
}

void* qzsg_func_0039b4b0(void* instance, int32_t, int32_t) {
  const uint32_t opens = qz_guest_read32(kSgPdsOpenCount);
  if (opens == 0) return instance;  // not open: nothing to destroy twice
  qz_guest_write32(kSgPdsOpenCount, opens - 1);
  // With two opens, the first close takes the count from 2 to 1 and keeps the pipelines; the
  // second finds 1 and tears down.
  if (opens == 1) qzsg_func_0039b830(kSgPdsRegistry);
  return instance;
}
QZ_HOSTFN(qzsg_func_0039b4b0, "ppii");

// The id resolves only once the pipelines are built; before that, or for an unknown id, the
// material gets 0 and the result is still 1.
int32_t qzsg_PDSMaterialRights(void* material, int32_t, int32_t, uint32_t id) {
  static_cast<SgpMaterial*>(material)->pipeline = pipeline_for(kSgPdsRegistry, id);
  return 1;
}
QZ_HOSTFN(qzsg_PDSMaterialRights, "ipiii");

int32_t qzsg__sgpTeamDictionaryAtomicRights(void* atomic, int32_t, int32_t, uint32_t id) {
  static_cast<SgpAtomic*>(atomic)->pipeline = pipeline_for(kSgPdsRegistry, id);
  return 1;
}
QZ_HOSTFN(qzsg__sgpTeamDictionaryAtomicRights, "ipiii");

int32_t qzsg_PDSSectorRights(void* sector, int32_t, int32_t, uint32_t id) {
  static_cast<SgpWorldSector*>(sector)->pipeline = pipeline_for(kSgPdsRegistry, id);
  return 1;
}
QZ_HOSTFN(qzsg_PDSSectorRights, "ipiii");

int qzsg_func_0039b5a0(int32_t capacity) {
  gAttachCapacity = capacity;
  // Starting from 0 makes the next engine open build the pipelines.
  qz_guest_write32(kSgPdsOpenCount, 0);
  qzsg_PDSRegistrySetup(kSgPdsRegistry, capacity);
  gPluginOffset = qzsg_SgEngineRegisterPlugin(0, kSgPdsPlugin, sg_host_fn(&qzsg_func_0039b450, "ppii"),
                                              sg_host_fn(&qzsg_func_0039b4b0, "ppii"));
  qzsg_SgpMaterialRegisterPlugin(0, kSgPdsPlugin, 0, 0, 0);
  qzsg_SgpAtomicRegisterPlugin(0, kSgPdsPlugin, 0, 0, 0);
  qzsg_SgpWorldSectorRegisterPlugin(0, kSgPdsPlugin, 0, 0, 0);
  qzsg_SgpMaterialSetStreamRightsCallBack(kSgPdsPlugin, sg_host_fn(&qzsg_PDSMaterialRights, "ipiii"));
  qzsg_SgpAtomicSetStreamRightsCallBack(kSgPdsPlugin, sg_host_fn(&qzsg__sgpTeamDictionaryAtomicRights, "ipiii"));
  qzsg_SgpWorldSectorSetStreamRightsCallBack(kSgPdsPlugin, sg_host_fn(&qzsg_PDSSectorRights, "ipiii"));
  return 1;
}

int qzsg_func_0039b680(const SgPdsPipeRecord* description) {
  // After a teardown or a failed setup there is no array, so the record is set up again with the
  // capacity from attach.
  if (!reg(kSgPdsRegistry)->entries) qzsg_PDSRegistrySetup(kSgPdsRegistry, gAttachCapacity);
  qzsg_func_0039b8d0(kSgPdsRegistry, description);
  return description ? 1 : 0;
}
