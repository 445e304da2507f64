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
// Engine-open callback of the registry plug-in: builds the pipelines on the first open.
void* qzsg_func_0039b450(void* instance, int32_t offset, int32_t size);

// Builds every registered pipeline and sets the created flag (the registry's own step).
void qzsg_PDSRegistryCreatePipes(GuestAddress registry);
// What the open calls to build them; tests stand in for it.
extern void (*sg_pds_create_pipes)(GuestAddress registry);
