// Mesh caches (plug-in 1295 on geometries, atomics and world sectors: one resource-entry slot per
// mesh), the console-native packet data read into them (plug-in 1296), the walk over a stored
// packet's transfer tags, and the list of registered worlds.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgStream;

constexpr uint32_t kSgMeshCachePlugin = 1295;
constexpr uint32_t kSgMeshCacheHint = 0x3050D;
// A cache block: {count, count slots}.
struct MeshCache {
  uint32_t count;
  GuestAddress slots[1];
};

// The cache word of a geometry, atomic or sector (0 while the plug-in is not attached).
GuestAddress sg_mesh_cache_word_geometry(void* geometry);
GuestAddress sg_mesh_cache_word_atomic(void* atomic);
GuestAddress sg_mesh_cache_word_sector(void* sector);

int qzsg__sgxWorldDevicePluginAttach();
void* qzsg_func_003d48c0(void* object, int32_t offset, int32_t size);
void* qzsg_pluginObjectDestroy(void* object, int32_t offset, int32_t size);
void* qzsg_pluginGeometryCopy(void* destination, const void* source, int32_t offset, int32_t size);
void* qzsg_pluginAtomicCopy(void* destination, void* source, int32_t offset, int32_t size);
void* qzsg_pluginSectorCopy(void* destination, void* source, int32_t offset, int32_t size);
int32_t qzsg_initAtomicMeshCache(void* atomic, int32_t offset, int32_t size);
int32_t qzsg_initSectorMeshCache(void* sector, int32_t offset, int32_t size);
// Releases the word's cache and gives it `count` empty slots (0 when that fails); the word.
GuestAddress qzsg_func_003ce050(GuestAddress cacheWord, uint32_t count);
void qzsg_func_003cdfa0(GuestAddress cache);
// An entry's packet addresses to quadword offsets and back (from the entry's instance header);
// true when no reference tag was met.
int32_t qzsg_func_003ce170(GuestAddress instanceHeader);
int32_t qzsg_func_003ce230(GuestAddress instanceHeader);
void qzsg_func_003c9940(GuestAddress world, uint32_t memorySize);

// The transfer-tag walk over [packet, packet + length): reference tags (id 3) turned to quadword
// offsets from the packet start or back to addresses; count tags (id 1) skipped with their data.
// Every other id ends the walk (2, 4 and 5 have no rule), as does the end of the packet. True when
// a reference tag was met.
bool sg_packet_convert_references(GuestAddress packet, uint32_t length, bool toOffsets);

// The native data readers; the object on success, 0 on failure.
GuestAddress qzsg_func_003ce560(SgStream* stream, void* geometry);
GuestAddress qzsg__sgpWorldSectorNativeRead(SgStream* stream, void* sector);
// The packet start of a native entry (its instance header's third word).
GuestAddress sg_native_entry_packet(GuestAddress entry);
constexpr uint32_t kSgNativePlatform = 4;
// A native entry's data size is its packet's byteCount plus this (the bytes after the entry fields).
constexpr uint32_t kSgNativeEntrySizeExtra = 559;
