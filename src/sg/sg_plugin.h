// Plug-in registries: per-class lists of plug-ins that reserve data in every object of the class,
// with constructor, destructor, copy, stream, always and rights callbacks (guest functions).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_stream.h"

struct SgPluginRegistry {
  uint32_t sizeOfStruct;
  uint32_t origSizeOfStruct;
  uint32_t maxSizeOfStruct;  // 0: no limit
  uint32_t staticAlloc;
  GuestAddress firstRegEntry;
  GuestAddress lastRegEntry;
};
static_assert(sizeof(SgPluginRegistry) == 24);

struct SgPluginRegEntry {
  uint32_t offset;
  uint32_t size;
  uint32_t pluginID;
  GuestAddress readCB;       // (stream, length, object, offset, size) -> stream, "ppipii"
  GuestAddress writeCB;      // the same, "ppipii"
  GuestAddress getSizeCB;    // (object, offset, size) -> bytes, "ipii"
  GuestAddress alwaysCB;     // (object, offset, size) -> 0 on failure, "ipii"
  GuestAddress rightsCB;     // (object, offset, size, extra) -> 0 on failure, "ipiii"
  GuestAddress constructCB;  // (object, offset, size) -> object or null, "ppii"
  GuestAddress destructCB;   // "ppii"
  GuestAddress copyCB;       // (destination, source, offset, size) -> destination, "pppii"
  uint32_t reserved;
  GuestAddress next;
  GuestAddress prev;
  GuestAddress parentRegistry;
};
static_assert(sizeof(SgPluginRegEntry) == 60 && offsetof(SgPluginRegEntry, constructCB) == 32 &&
              offsetof(SgPluginRegEntry, next) == 48);

constexpr GuestAddress kSgPluginEntryFreeListRecord = 0x95FFE0;
constexpr GuestAddress kSgPluginEntriesPerBlock = 0x7CDD50;
constexpr GuestAddress kSgPluginBlocksAtOnce = 0x7CDD54;
constexpr GuestAddress kSgPluginEntryFreeListWord = 0x7CE908;
constexpr GuestAddress kSgEngineOpenCount = 0x7CE928;

int qzsg__sgPluginRegistryOpen();
int qzsg__sgPluginRegistryClose();
void qzsg_SgPluginRegistrySetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
int qzsg__sgPluginRegistrySetStaticPluginsSize(SgPluginRegistry* registry, uint32_t size);
int32_t qzsg__sgPluginRegistryGetPluginOffset(SgPluginRegistry* registry, uint32_t id);
int32_t qzsg__sgPluginRegistryAddPlgnStrmlwysCB(SgPluginRegistry* registry, uint32_t id, GuestAddress always);
int32_t qzsg__sgPluginRegistryAddPlgnStrmRightsCB(SgPluginRegistry* registry, uint32_t id, GuestAddress rights);
SgPluginRegistry* qzsg__sgPluginRegistryDeInitObject(SgPluginRegistry* registry, void* object);
SgPluginRegistry* qzsg__sgPluginRegistryCopyObject(SgPluginRegistry* registry, void* destination, const void* source);
int32_t qzsg__sgPluginRegistryGetSize(SgPluginRegistry* registry, const void* object);
SgPluginRegistry* qzsg__sgPluginRegistryWriteDataChunks(SgPluginRegistry* registry, SgStream* stream, const void* object);
SgPluginRegistry* qzsg__sgPluginRegistryReadDataChunks(SgPluginRegistry* registry, SgStream* stream, void* object);
SgPluginRegistry* qzsg__sgPluginRegistrySkipDataChunks(SgPluginRegistry* registry, SgStream* stream);
SgPluginRegistry* qzsg__sgPluginRegistryInvokeRights(SgPluginRegistry* registry, uint32_t id, void* object,
                                                     uint32_t extra);
void* qzsg_rwcPluginDefaultConstruct(void* object, int32_t offset, int32_t size);
void* qzsg_rwcPluginDefaultDestruct(void* object, int32_t offset, int32_t size);
void* qzsg_rwcPluginDefaultCopy(void* destination, const void* source, int32_t offset, int32_t size);
// AddPlugin, AddPluginStream and InitObject are declared in sg/sg.h.
