// The resources arena: instanced data of engine objects in one resource heap, evicting the
// entries that have gone longest without use when it needs room.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgResourcesArena {
  uint32_t arenaSize;
  uint32_t bytesInUse;
  uint32_t bytesEvictedThisFrame;
  GuestAddress memory;  // the region (a resource heap), 0 when none
  GuestAddress listA[2];
  GuestAddress listB[2];
  GuestAddress previousFrameList;  // head of the entries not used since the last purge
  GuestAddress currentFrameList;   // head of the entries allocated or used since then
};
static_assert(sizeof(SgResourcesArena) == 40 && offsetof(SgResourcesArena, listA) == 16 &&
              offsetof(SgResourcesArena, previousFrameList) == 32);

struct SgResEntry {
  GuestAddress next;
  GuestAddress prev;
  uint32_t size;
  GuestAddress owner;
  GuestAddress ownerRef;       // the owner's word that points at the entry, 0 if none
  GuestAddress destroyNotify;  // guest function (entry), "vp", 0 if none
};
static_assert(sizeof(SgResEntry) == 24);

constexpr GuestAddress kSgResourcesOffsetWord = 0x7CE8F0;
constexpr GuestAddress kSgResourcesOpenCount = 0x7CE8F4;
constexpr GuestAddress kSgArenaSizeWord = 0x960198;
constexpr uint32_t kSgResourcesPlugin = 0x40B;

void* qzsg__sgResourcesOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgResourcesClose(void* instance, int32_t offset, int32_t size);
int qzsg_ResourcesInit(SgResourcesArena* arena, uint32_t size);
int rwcResInit(SgResourcesArena* arena, uint32_t size);
// ownerRef: the owner's guest word for the entry's address, or null.
SgResEntry* qzsg_SgResourcesAllocateResEntry(void* owner, GuestAddress* ownerRef, uint32_t size,
                                             GuestAddress destroyNotify);
SgResEntry* qzsg_SgResourcesUseResEntry(SgResEntry* entry);
int qzsg_SgResourcesFreeResEntry(SgResEntry* entry);
void qzsg__sgResourcesPurge();
int qzsg_SgResourcesEmptyArena();
int qzsg_SgResourcesSetArenaSize(uint32_t size);
inline constexpr auto& qzsg_func_003e22c0 = qzsg_SgResourcesSetArenaSize;
uint32_t qzsg_SgResourcesGetArenaSize();
uint32_t qzsg_SgResourcesGetArenaUsage();
// The arena record while the module is open.
SgResourcesArena* sg_resources_arena();
