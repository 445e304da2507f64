// The platform pipeline registry as the rest of the engine meets it: the lookup of a pipeline by
// id and the engine-open step that builds every registered pipeline once.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_engine.h"

constexpr GuestAddress kSgPdsOpenCount = 0x95C448;
constexpr GuestAddress kSgPdsRegistry = 0x95C44C;

// The registry record; its entries are SgPdsPipeRecord (the last word: the built pipeline).
struct SgPdsRegistry {
  GuestAddress entries;
  int32_t count;
  int32_t capacity;
  int32_t created;
};
static_assert(sizeof(SgPdsRegistry) == 16);

// The pipeline registered under the id (first entry with it), 0 when absent or not built.
GuestAddress qzsg_func_0039b6e0(uint32_t id);
GuestAddress func_0046a890(uint32_t id);  // the game's entry
// Engine-open callback of the registry plug-in: builds the pipelines on the first open.
void* qzsg_func_0039b450(void* instance, int32_t offset, int32_t size);

// Builds every registered pipeline and sets the created flag (the registry's own step).
void qzsg_PDSRegistryCreatePipes(GuestAddress registry);
// What the open calls to build them; tests stand in for it.
extern void (*sg_pds_create_pipes)(GuestAddress registry);

// ---- The registry itself (plug-in 305) ----
constexpr uint32_t kSgPdsPlugin = 305;
constexpr uint32_t kSgPdsMaterialPipe = 1, kSgPdsObjectPipe = 2;
// Errors of plug-in 305: a bad primitive type in a material template, a bad kind at an immediate
// build, a pipe id registered twice.
constexpr int32_t kSgPdsErrPrimitive = 0, kSgPdsErrKind = 1, kSgPdsErrDuplicate = 2;

// (Re)initialises the record: capacity (9 when 0) entries, count 0, not created.
GuestAddress qzsg_PDSRegistrySetup(GuestAddress registry, int32_t capacity);
GuestAddress qzsg_func_0039b8d0(GuestAddress registry, const SgPdsPipeRecord* description);
void qzsg_func_0039b720(SgPdsPipeRecord* entry, GuestAddress registry);
SgPdsPipeRecord* qzsg_PDSRegistryGetPipe(GuestAddress registry, uint32_t id);
void qzsg_func_0039b830(GuestAddress registry);
void* qzsg_func_0039b4b0(void* instance, int32_t offset, int32_t size);
// Rights-to-render callbacks: (object, data offset, data size, pipe id) -> 1.
int32_t qzsg_PDSMaterialRights(void* material, int32_t offset, int32_t size, uint32_t id);
int32_t qzsg__sgpTeamDictionaryAtomicRights(void* atomic, int32_t offset, int32_t size, uint32_t id);
int32_t qzsg_PDSSectorRights(void* sector, int32_t offset, int32_t size, uint32_t id);
