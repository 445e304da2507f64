// Worlds: the world record and its sector tree (plane sectors and world sectors), the world and
// world-sector plug-in registries, the world module with its list of registered worlds, the
// binary world stream, and the ties that keep which sectors concern the cameras, lights and
// atomics placed in a world.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"

// ---- Records ----

struct SgpWorld {
  uint8_t type, subType, flags, privateFlags;  // type 7; private bit 0: one block holds everything
  GuestAddress parent;
  uint32_t worldFlags;
  int32_t renderOrder;  // 1 front to back, 2 back to front
  GuestAddress materials;  // the material list: array of material addresses, count, space
  int32_t numMaterials;
  int32_t materialSpace;
  GuestAddress rootSector;
  int32_t numTexCoordSets;
  int32_t numClumps;
  GuestAddress currentClumpLink;
  GuestAddress clumpList[2];
  GuestAddress localLights[2];
  GuestAddress globalLights[2];
  SgV3d origin;
  SgBBox boundingBox;
  GuestAddress renderCallBack;  // (sector) -> sector or null, "pp"
  GuestAddress pipeline;
};
static_assert(sizeof(SgpWorld) == 112 && offsetof(SgpWorld, worldFlags) == 8 && offsetof(SgpWorld, materials) == 16 &&
              offsetof(SgpWorld, rootSector) == 28 && offsetof(SgpWorld, numClumps) == 36 &&
              offsetof(SgpWorld, clumpList) == 44 && offsetof(SgpWorld, localLights) == 52 &&
              offsetof(SgpWorld, globalLights) == 60 && offsetof(SgpWorld, origin) == 68 &&
              offsetof(SgpWorld, boundingBox) == 80 && offsetof(SgpWorld, renderCallBack) == 104 &&
              offsetof(SgpWorld, pipeline) == 108);

struct SgpPlaneSector {
  int32_t type;  // split axis as a byte offset in a vector: 0 x, 4 y, 8 z
  float value;
  GuestAddress left;
  GuestAddress right;
  float leftValue;
  float rightValue;
};
static_assert(sizeof(SgpPlaneSector) == 24);

struct SgpWorldSector {
  int32_t type;  // -1; -2 while being built
  GuestAddress triangles;  // 8 bytes each: 3 vertex indices, material index
  GuestAddress vertices;
  GuestAddress normals;
  GuestAddress texCoords[8];
  GuestAddress preLit;
  GuestAddress repEntry;
  GuestAddress atomicTies[2];
  GuestAddress lightTies[2];
  SgBBox boundingBox;
  SgBBox tightBoundingBox;
  GuestAddress mesh;
  GuestAddress pipeline;
  uint16_t matListWindowBase;
  uint16_t numVertices;
  uint16_t numTriangles;
  uint16_t pad;
};
static_assert(sizeof(SgpWorldSector) == 136 && offsetof(SgpWorldSector, texCoords) == 16 &&
              offsetof(SgpWorldSector, preLit) == 48 && offsetof(SgpWorldSector, repEntry) == 52 &&
              offsetof(SgpWorldSector, atomicTies) == 56 && offsetof(SgpWorldSector, lightTies) == 64 &&
              offsetof(SgpWorldSector, boundingBox) == 72 && offsetof(SgpWorldSector, tightBoundingBox) == 96 &&
              offsetof(SgpWorldSector, mesh) == 120 && offsetof(SgpWorldSector, pipeline) == 124 &&
              offsetof(SgpWorldSector, matListWindowBase) == 128 && offsetof(SgpWorldSector, numTriangles) == 132);

struct SgpWorldTriangle {
  uint16_t vertex[3];
  uint16_t material;
};
static_assert(sizeof(SgpWorldTriangle) == 8);

// One tie between an atomic (or a light) and a world sector it reaches.
struct SgpTie {
  GuestAddress sectorLink[2];  // in the sector's tie list
  GuestAddress object;         // the atomic (or the light)
  GuestAddress objectLink[2];  // in the object's world sector list
  GuestAddress sector;
};
static_assert(sizeof(SgpTie) == 24 && offsetof(SgpTie, objectLink) == 12);
using SgpLightTie = SgpTie;

struct SgpWorldListEntry {
  GuestAddress world;
  uint32_t size;
  GuestAddress link[2];
};
static_assert(sizeof(SgpWorldListEntry) == 16);

// The world module's block in the engine globals.
struct SgpWorldGlobals {
  GuestAddress freeList;
  GuestAddress worlds[2];
};
static_assert(sizeof(SgpWorldGlobals) == 12);

// The world-object module's block in the engine globals.
struct WorldObjGlobals {
  GuestAddress tieFreeList;
  GuestAddress lightTieFreeList;
  int32_t passCounter;
};
static_assert(sizeof(WorldObjGlobals) == 12);

struct WorldCameraExt {
  GuestAddress frustumSectors;
  int32_t capacity;
  int32_t count;
  GuestAddress world;
  GuestAddress oldBeginUpdate;
  GuestAddress oldEndUpdate;
  GuestAddress oldSync;
};
static_assert(sizeof(WorldCameraExt) == 28);
struct WorldLightExt {
  GuestAddress world;
  GuestAddress oldSync;
};
static_assert(sizeof(WorldLightExt) == 8);
// The frustum query keeps its own 32-bit pass stamp here, apart from the 16-bit render stamp of
// the atomic that world rendering compares (a query in a frame never hides an atomic from drawing).
struct WorldAtomicExt {
  GuestAddress world;
  GuestAddress oldSync;
  int32_t queryStamp;
};
static_assert(sizeof(WorldAtomicExt) == 12);
struct WorldClumpExt {
  GuestAddress world;
  int32_t stamp;
};
static_assert(sizeof(WorldClumpExt) == 8);

// Stream records.
struct SgpWorldChunkInfo {
  int32_t rootIsWorldSector;
  SgV3d inverseOrigin;
  int32_t numTriangles;
  int32_t numVertices;
  int32_t numPlaneSectors;
  int32_t numWorldSectors;
  int32_t colSectorSize;
  uint32_t format;
  SgBBox boundingBox;
};
static_assert(sizeof(SgpWorldChunkInfo) == 64 && offsetof(SgpWorldChunkInfo, format) == 36);
struct SgpPlaneSectorChunkInfo {
  int32_t type;
  float value;
  int32_t leftIsWorldSector;
  int32_t rightIsWorldSector;
  float leftValue;
  float rightValue;
};
static_assert(sizeof(SgpPlaneSectorChunkInfo) == 24);
struct SgpWorldSectorChunkInfo {
  int32_t matListWindowBase;
  int32_t numTriangles;
  int32_t numVertices;
  SgV3d inf;
  SgV3d sup;
  int32_t unused[2];
};
static_assert(sizeof(SgpWorldSectorChunkInfo) == 44);

// The block cursor of a stream read: the next free address, the block's end (hand-outs past it
// are refused) and the depth of plane sectors being read.
struct SgpWorldCursor {
  GuestAddress next;
  GuestAddress end;
  int32_t depth;
};
static_assert(sizeof(SgpWorldCursor) == 12);

// A rights-to-render record {plug-in id, extra data}.
// ---- Constants ----

constexpr uint8_t kSgpWorldType = 7;
constexpr uint8_t kSgpWorldSingleBlock = 0x01;
constexpr int32_t kSgpWorldSectorType = -1, kSgpSectorBuilding = -2;
constexpr uint32_t kSgpWorldTriStrip = 0x00000001, kSgpWorldTextured = 0x00000004, kSgpWorldPrelit = 0x00000008,
                   kSgpWorldNormals = 0x00000010, kSgpWorldTextured2 = 0x00000080,
                   kSgpWorldTexSetMask = 0x00FF0000, kSgpWorldNative = 0x01000000,
                   kSgpWorldInstancing = 0x02000000, kSgpWorldSectorsOverlap = 0x40000000;
constexpr int32_t kSgpWorldPlugin = 2;  // plug-in id of the world module's error reports
constexpr int32_t kSgpWorldErrClumpNotInWorld = 4;
constexpr int32_t kSgpWalkStack = 64;  // entries of the fixed walk stacks; trees up to 63 deep

constexpr uint32_t kSgpWorldPluginId = 1287, kSgpSectorPluginId = 1290, kSgpBinaryWorldPluginId = 1291;
constexpr uint32_t kSgpWorldObjPluginId = 0x509, kSgpMeshStreamPluginId = 0x50E, kSgpNativeStreamPluginId = 0x510;
constexpr uint32_t kSgpRightsPluginId = 0x1F;
constexpr uint32_t kSgChunkWorldSector = 9, kSgChunkPlaneSector = 10, kSgChunkWorld = 11;
constexpr uint32_t kSgpWorldHint = 0x3000B;

// Registries and module words.
constexpr GuestAddress kSgWorldRegistry = 0x77E5A0;
constexpr GuestAddress kSgWorldSectorRegistry = 0x77E5C0;
constexpr GuestAddress kSgWorldOffsetWord = 0x7CE860;
constexpr GuestAddress kSgWorldOpenCount = 0x7CE864;
constexpr GuestAddress kSgWorldListFreeListRecord = 0x95DF30;  // qzsg__sgpWorldListFreeList
constexpr GuestAddress kSgSectorOpenCount = 0x7CE9C0;
constexpr GuestAddress kSgBinaryWorldOpenCount = 0x7CE9C4;
constexpr GuestAddress kSgWorldObjOffsetWord = 0x7CE9C8;
constexpr GuestAddress kSgWorldObjOpenCount = 0x7CE9CC;
constexpr GuestAddress kSgWorldCameraExtWord = 0x7CE9D0;
constexpr GuestAddress kSgWorldAtomicExtWord = 0x7CE9D4;
constexpr GuestAddress kSgWorldClumpExtWord = 0x7CE9D8;
constexpr GuestAddress kSgWorldLightExtWord = 0x7CE9DC;
constexpr GuestAddress kSgTieEntriesPerBlock = 0x7CE9E0;
constexpr GuestAddress kSgTieBlocksAtOnce = 0x7CE9E4;
constexpr GuestAddress kSgLightTieEntriesPerBlock = 0x7CE9E8;
constexpr GuestAddress kSgLightTieBlocksAtOnce = 0x7CE9EC;
// What an open uses while the entries-per-block word holds 0 or less (no parameters stored).
constexpr int32_t kSgTieDefaultEntriesPerBlock = 16;
constexpr int32_t kSgTieDefaultBlocksAtOnce = 1;
constexpr GuestAddress kSgTieFreeListRecord = 0x95DEE0;
constexpr GuestAddress kSgLightTieFreeListRecord = 0x95DF04;
// The engine globals' current world and its 16-bit render frame counter (the light-frame counter
// fills the word's upper half).
constexpr GuestAddress kSgCurrentWorldWord = 0x960074;
constexpr GuestAddress kSgRenderFrameWord = 0x960078;

// Links of the world's lists and ties: insert directly after `head`, unlink from both neighbours.
inline void sg_world_link_after(GuestAddress head, GuestAddress link) {
  const GuestAddress first = qz_guest_read32(head);
  qz_guest_write32(link, first);
  qz_guest_write32(link + 4, head);
  qz_guest_write32(first + 4, link);
  qz_guest_write32(head, link);
}
inline void sg_world_unlink(GuestAddress link) {
  const GuestAddress next = qz_guest_read32(link), prev = qz_guest_read32(link + 4);
  qz_guest_write32(prev, next);
  qz_guest_write32(next + 4, prev);
}
// Takes a tie for a sector from a tie free list and links it at the heads of the sector's list
// at `sectorList` and of the object's list at `objectList`; false when no tie can be had.
bool sg_world_tie(GuestAddress freeList, GuestAddress sector, uint32_t sectorList, GuestAddress object,
                  uint32_t objectList);
// Destroys every tie of an object's world sector list (head at `head`) with `destroy`.
void sg_world_destroy_object_ties(GuestAddress head, int (*destroy)(SgpTie*));

inline SgpWorld* sg_world_at(GuestAddress a) { return a ? qz_guest_ptr<SgpWorld>(a) : nullptr; }
inline SgpWorldSector* sg_world_sector_at(GuestAddress a) { return a ? qz_guest_ptr<SgpWorldSector>(a) : nullptr; }
inline SgpPlaneSector* sg_plane_sector_at(GuestAddress a) { return a ? qz_guest_ptr<SgpPlaneSector>(a) : nullptr; }
inline int32_t sg_sector_type(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }
inline SgPluginRegistry* sg_world_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgWorldRegistry); }
inline SgPluginRegistry* sg_world_sector_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgWorldSectorRegistry); }
// Whether the world and world-sector registries hold at least the records (an executable whose
// registries are smaller gives no worlds at all rather than records that overrun their blocks).
bool sg_world_records_fit();
uint16_t sg_render_frame();
SgpWorld* sg_current_world();

// ---- Worlds ----
using SgpWorldSectorCallBack = SgpWorldSector* (*)(SgpWorldSector* sector, void* data);
using SgpWorldObjectCallBack = void* (*)(void* object, void* data);

SgpWorld* qzsg_SgpWorldCreate(const SgBBox* box);
int qzsg_SgpWorldDestroy(SgpWorld* world);
SgpWorld* qzsg_SgpWorldLock(SgpWorld* world);
SgpWorld* qzsg_SgpWorldUnlock(SgpWorld* world);
int qzsg_SgpWorldInstance(SgpWorld* world);
SgpWorld* qzsg_SgpWorldRender(SgpWorld* world);
SgpWorldSector* WorldSectorRender(SgpWorldSector* sector, void* data);
SgpWorldSector* qzsg_SgpWorldSectorRender(SgpWorldSector* sector);
SgpWorldSector* qzsg__sgpSectorDefaultRenderCallBack(SgpWorldSector* sector);
SgpWorld* qzsg_SgpWorldSetSectorRenderCallBack(SgpWorld* world, SgpWorldSector* (*callback)(SgpWorldSector*));
using SgpSectorRenderCallBack = SgpWorldSector* (*)(SgpWorldSector*);
SgpSectorRenderCallBack qzsg_SgpWorldGetSectorRenderCallBack(const SgpWorld* world);
SgpWorld* qzsg_SgpWorldForAllClumps(SgpWorld* world, SgpWorldObjectCallBack callback, void* data);
SgpWorld* qzsg_SgpWorldForAllMaterials(SgpWorld* world, SgpWorldObjectCallBack callback, void* data);
SgpWorld* qzsg_SgpWorldForAllLights(SgpWorld* world, SgpWorldObjectCallBack callback, void* data);
SgpWorld* qzsg_SgpWorldForAllWorldSectors(SgpWorld* world, SgpWorldSectorCallBack callback, void* data);
int qzsg__sgpWorldForAllGlobalLights(SgpWorldObjectCallBack callback, void* data);
int32_t qzsg_SgpWorldRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgpWorldRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgpWorldSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpWorldSetStreamRightsCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpWorldGetPluginOffset(uint32_t id);
int qzsg_SgpWorldValidatePlugins();
int qzsg_SgpWorldPluginAttach();
void* WorldOpen(void* instance, int32_t offset, int32_t size);
void* WorldClose(void* instance, int32_t offset, int32_t size);
void qzsg__sgpWorldRegisterWorld(SgpWorld* world, uint32_t size);
void qzsg__sgpWorldUnregisterWorld(SgpWorld* world);
SgpWorld* qzsg_SgpWorldSectorGetWorld(const void* sector);
// The guest entries that differ from the native forms.
void* qzsg_func_003c9eb0(const SgBBox* box);  // the created world (the game kernel's form)
GuestAddress qzsg_func_003c9c20(GuestAddress address);
GuestAddress qzsg_func_003c9640(GuestAddress sector);  // the default sector render callback

// ---- World sectors ----
SgpWorldSector* qzsg_WorldFindSector(SgpWorldSector* sector, void* data);
int qzsg__sgpWorldFindBBox(SgpWorld* world, SgBBox* box);
SgpWorld* qzsg__sgpWorldSetupSectorBoundingBoxes(SgpWorld* world);
void qzsg__sgpWorldSectorDeinstanceAll(void* sector);
void qzsg__sgpWorldSectorDestroyRecurse(void* sector);
SgpWorldSector* qzsg__sgpWorldSectorForAllLocalLights(SgpWorldSector* sector, SgpWorldObjectCallBack callback, void* data);
int32_t qzsg_SgpWorldSectorRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor,
                                          GuestAddress copy);
inline constexpr auto& qzsg_func_003c8d00 = qzsg_SgpWorldSectorRegisterPlugin;
int32_t qzsg_SgpWorldSectorRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgpWorldSectorSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpWorldSectorSetStreamRightsCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpWorldSectorGetPluginOffset(uint32_t id);
int qzsg_SgpWorldSectorValidatePlugins();
void* qzsg__sgpSectorOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgpSectorClose(void* instance, int32_t offset, int32_t size);

// The ordered walk (left child first, right children on a 64-entry stack): calls visit for every
// world sector until it returns false. A tree deeper than the stack allows ends the walk early
// (false is returned then, as when visit stopped it).
template <class F>
bool sg_world_walk(GuestAddress root, F&& visit) {
  GuestAddress stack[kSgpWalkStack];
  int top = 0;
  GuestAddress s = root;
  while (s) {
    if (sg_sector_type(s) >= 0) {
      const SgpPlaneSector* p = sg_plane_sector_at(s);
      if (top == kSgpWalkStack) return false;
      stack[top++] = p->right;
      s = p->left;
      continue;
    }
    if (!visit(s)) return false;
    s = 0;
    while (!s && top > 0) s = stack[--top];
  }
  return true;
}

// ---- Binary world stream ----
SgpWorld* qzsg_SgpWorldStreamRead(SgStream* stream);
SgpPlaneSector* qzsg_PlaneSectorStreamRead(SgStream* stream, SgpWorldCursor* cursor, SgpWorld* world, uint32_t format);
SgpWorldSector* qzsg_func_003bd6b0(SgStream* stream, SgpWorldCursor* cursor, SgpWorld* world, uint32_t format);
GuestAddress BinaryWorldMalloc(SgpWorldCursor* cursor, uint32_t size);
SgpWorld* qzsg_SgpWorldStreamWrite(SgpWorld* world, SgStream* stream);
SgpWorldSector* WorldSectorStreamWrite(SgpWorldSector* sector, SgStream* stream, SgpWorld* world, uint32_t flags);
SgpPlaneSector* PlaneSectorStreamWrite(SgpPlaneSector* sector, SgStream* stream, SgpWorld* world, uint32_t flags);
uint32_t qzsg_SgpWorldStreamGetSize(SgpWorld* world);
uint32_t PlaneSectorStreamGetSize(const SgpPlaneSector* sector, SgpWorld* world, uint32_t flags);
SgpWorldChunkInfo* qzsg__sgpWorldChunkInfoRead(SgStream* stream, SgpWorldChunkInfo* info, int32_t* size);
SgpWorldSectorChunkInfo* qzsg__sgpWorldSectorChunkInfoRead(SgStream* stream, SgpWorldSectorChunkInfo* info,
                                                           int32_t* size);
SgpPlaneSectorChunkInfo* qzsg__sgpPlaneSectorChunkInfoRead(SgStream* stream, SgpPlaneSectorChunkInfo* info,
                                                           int32_t* size);
int32_t sg_world_tex_coord_sets(uint32_t format);
// Rights to render: the records the readers fill (the atomic's is shared with the material reader).
SgRightsRecord* sg_world_rights();
SgRightsRecord* sg_sector_rights();
// Atomics keep their pending rights in the record shared with materials (sg_rights_record).
SgStream* qzsg__sgpReadWorldRights(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size);
SgStream* qzsg__sgpReadSectRights(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size);
SgStream* qzsg__sgpReadAtomicRights(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size);
SgStream* qzsg__sgpWriteWorldRights(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size);
SgStream* qzsg__sgpWriteSectRights(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size);
SgStream* qzsg__sgpWriteAtomicRights(SgStream* s, int32_t length, void* object, int32_t offset, int32_t size);
int32_t qzsg__sgpSizeWorldRights(void* object, int32_t offset, int32_t size);
int32_t qzsg__sgpSizeSectRights(void* object, int32_t offset, int32_t size);
int32_t qzsg__sgpSizeAtomicRights(void* object, int32_t offset, int32_t size);
void* qzsg__sgpBinaryWorldOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgpBinaryWorldClose(void* instance, int32_t offset, int32_t size);

// ---- Default pipelines: nine words in the render-pipeline module's block of the engine globals
// (that module keeps its block's offset in the word below) ----
constexpr GuestAddress kSgRenderPipelineOffsetWord = 0x7CE9F0;
enum SgDefaultPipelineWord : uint32_t {
  kSgDefaultAtomicPipeline = 0,
  kSgDefaultSectorPipeline = 1,
  kSgDefaultMaterialPipeline = 2,
  kSgPlatformAtomicPipeline = 6,
  kSgPlatformSectorPipeline = 7,
  kSgPlatformMaterialPipeline = 8,
};
GuestAddress sg_default_pipeline(SgDefaultPipelineWord word);
// Looks up registry pipe `id`, stores it in the platform word and makes it (or, when absent, the
// platform word's 0) the current default of that kind; records the creation error when absent.
void sg_world_open_default_pipeline(SgDefaultPipelineWord platform, uint32_t id);
GuestAddress qzsg_SgpAtomicSetDefaultPipeline(GuestAddress pipeline);
GuestAddress qzsg_SgpWorldSetDefaultSectorPipeline(GuestAddress pipeline);
GuestAddress qzsg_SgpMaterialSetDefaultPipeline(GuestAddress pipeline);
int qzsg__sgpWorldPipelineOpen();
int qzsg__sgpWorldPipelineClose();
int qzsg__sgpWorldPipeAttach();

// ---- Geometry sorting and the mesh extension streams ----
struct SgpGeometry;
SgpGeometry* qzsg_SgpGeometryIsCorrectlySorted(SgpGeometry* geometry, int32_t* sorted);
// (old geometry, new geometry, remap table, new vertex count), before the new one is unlocked.
using SgpGeometrySortCallBack = void (*)(SgpGeometry* source, SgpGeometry* sorted, const uint16_t* remap, int32_t count);
SgpGeometry* qzsg_SgpGeometrySortByMaterial(SgpGeometry* geometry, SgpGeometrySortCallBack callback);
int32_t SortVertsByMaterialCB(const void* a, const void* b);
SgStream* qzsg_readGeometryMesh(SgStream* s, int32_t length, void* geometry, int32_t offset, int32_t size);
SgStream* qzsg_writeGeometryMesh(SgStream* s, int32_t length, void* geometry, int32_t offset, int32_t size);
int32_t sizeGeometryMesh(void* geometry, int32_t offset, int32_t size);
SgStream* qzsg_readSectorMesh(SgStream* s, int32_t length, void* sector, int32_t offset, int32_t size);
SgStream* qzsg_writeSectorMesh(SgStream* s, int32_t length, void* sector, int32_t offset, int32_t size);
int32_t qzsg_sizeSectorMesh(void* sector, int32_t offset, int32_t size);
// The console-native data streams.
void qzsg_reDestroyCallBack(void* entry);
SgStream* qzsg_readGeometryNative(SgStream* s, int32_t length, void* geometry, int32_t offset, int32_t size);
// The file a geometry or sector's console-native data was read from (its stream's name, "" when
// the stream named none); null for an object whose native data was never read.
const char* sg_native_source(GuestAddress object);
void sg_native_forget(GuestAddress object);  // the object is not (or no longer) native
SgStream* writeGeometryNative(SgStream* s, int32_t length, void* geometry, int32_t offset, int32_t size);
int32_t sizeGeometryNative(void* geometry, int32_t offset, int32_t size);
SgStream* qzsg_readWorldSectorNative(SgStream* s, int32_t length, void* sector, int32_t offset, int32_t size);
SgStream* writeWorldSectorNative(SgStream* s, int32_t length, void* sector, int32_t offset, int32_t size);
int32_t sizeWorldSectorNative(void* sector, int32_t offset, int32_t size);
// The native-data writers and sizes themselves (the adapters above forward to them): the stream
// (unchanged when the object is not native), 0 when a write fails; the chunk's size, 0 when not native.
SgStream* qzsg__sgpGeometryNativeWrite(SgStream* s, void* geometry);
int32_t qzsg__sgpGeometryNativeSize(void* geometry);
SgStream* qzsg__sgpWorldSectorNativeWrite(SgStream* s, void* sector);
int32_t qzsg__sgpWorldSectorNativeSize(void* sector);

// ---- World-object extensions and ties ----
int qzsg__sgpWorldObjRegisterExtensions();
void qzsg_SgpTieSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
void qzsg_SgpLightTieSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
void* WorldObjectOpen(void* instance, int32_t offset, int32_t size);
void* WorldObjectClose(void* instance, int32_t offset, int32_t size);
int qzsg__sgpTieDestroy(SgpTie* tie);
int qzsg__sgpLightTieDestroy(SgpLightTie* tie);
WorldObjGlobals* sg_world_obj_globals();
WorldCameraExt* sg_camera_world_ext(const void* camera);
void* qzsg_WorldInitCameraExt(void* camera, int32_t offset, int32_t size);
void* WorldDeInitCameraExt(void* camera, int32_t offset, int32_t size);
void* qzsg_WorldCopyCameraExt(void* destination, void* source, int32_t offset, int32_t size);
SgCamera* WorldCameraSync(SgCamera* camera);
SgCamera* WorldCameraBeginUpdate(SgCamera* camera);
SgCamera* WorldCameraEndUpdate(SgCamera* camera);

// ---- Lights in worlds ----
struct SgpLight;
void* qzsg_WorldInitLightExt(void* light, int32_t offset, int32_t size);
void* WorldDeInitLightExt(void* light, int32_t offset, int32_t size);
void* qzsg_WorldCopyLightExt(void* destination, void* source, int32_t offset, int32_t size);
SgpLight* WorldLightSync(SgpLight* light);
SgpWorld* qzsg_SgpWorldAddLight(SgpWorld* world, SgpLight* light);
SgpWorld* qzsg_SgpWorldRemoveLight(SgpWorld* world, SgpLight* light);
SgpWorld* qzsg_SgpLightGetWorld(const SgpLight* light);
SgpWorldSector* qzsg_SgpWorldSectorForAllLights(SgpWorldSector* sector, SgpWorldObjectCallBack callback, void* data);
SgpLight* qzsg_SgpLightForAllWorldSectors(SgpLight* light, SgpWorldSectorCallBack callback, void* data);
// The walks the light and atomic syncs share are in sg/sg_world_walk.h.

// ---- Atomics in worlds ----
// The clump record's in-world link and callback ("ppp": clump, data -> clump or null).
constexpr uint32_t kSgpClumpWorldLinkField = 32, kSgpClumpCallBackField = 40;
void* WorldInitAtomicExt(void* atomic, int32_t offset, int32_t size);
void* WorldDeInitAtomicExt(void* atomic, int32_t offset, int32_t size);
void* WorldCopyAtomicExt(void* destination, void* source, int32_t offset, int32_t size);
void* WorldAtomicSync(void* atomic);
SgpWorld* qzsg_SgpWorldAddAtomic(SgpWorld* world, void* atomic);
SgpWorld* qzsg_SgpWorldRemoveAtomic(SgpWorld* world, void* atomic);
SgpWorld* qzsg_SgpAtomicGetWorld(const void* atomic);
void* qzsg_SgpAtomicForAllWorldSectors(void* atomic, SgpWorldSectorCallBack callback, void* data);
SgpWorldSector* qzsg_SgpWorldSectorForAllAtomics(SgpWorldSector* sector, SgpWorldObjectCallBack callback, void* data);
SgpWorldSector* qzsg_SgpWorldSectorForAllCollisionAtomics(SgpWorldSector* sector, SgpWorldObjectCallBack callback,
                                                          void* data);
SgCamera* qzsg_SgCameraForAllAtomicsInFrustum(SgCamera* camera, SgpWorldObjectCallBack callback, void* data);
SgCamera* qzsg_SgCameraForAllClumpsInFrustum(SgCamera* camera, void* data);
void* WorldInitClumpExt(void* clump, int32_t offset, int32_t size);
void* WorldDeInitClumpExt(void* clump, int32_t offset, int32_t size);
void* WorldCopyClumpExt(void* destination, void* source, int32_t offset, int32_t size);
SgpWorld* qzsg_SgpWorldAddClump(SgpWorld* world, void* clump);
SgpWorld* qzsg_SgpWorldRemoveClump(SgpWorld* world, void* clump);
SgpWorld* qzsg_SgpClumpGetWorld(const void* clump);
GuestAddress sg_world_atomic_render_frame_word(GuestAddress atomic);
void sg_world_atomic_render(GuestAddress atomic);
GuestAddress sg_world_atomic_pipeline(GuestAddress atomic);

// ---- Objects in worlds and frustum queries ----
void* qzsg_SgpWorldAddCamera(void* world, void* camera);
SgpWorld* qzsg_SgpWorldRemoveCamera(SgpWorld* world, SgCamera* camera);
SgpWorld* qzsg_SgCameraGetWorld(const SgCamera* camera);
SgCamera* qzsg_SgCameraForAllSectorsInFrustum(SgCamera* camera, SgpWorldSectorCallBack callback, void* data);

// ---- What worlds use of materials, meshes, pipelines and atomics (replaceable by tests) ----
// Material lists are the three words {array, count, space} at a guest address.
struct SgWorldServices {
  void (*materialListInit)(GuestAddress list);
  void (*materialListDeinit)(GuestAddress list);
  bool (*materialListRead)(SgStream* stream, GuestAddress list);
  bool (*materialListWrite)(GuestAddress list, SgStream* stream);
  uint32_t (*materialListSize)(GuestAddress list);
  void (*materialSetTexture)(GuestAddress material, GuestAddress texture);
  GuestAddress (*materialTexture)(GuestAddress material);
  GuestAddress (*materialPipeline)(GuestAddress material);
  GuestAddress (*textureRaster)(GuestAddress texture);
  GuestAddress (*buildMeshCreate)(uint32_t triangles);
  bool (*buildMeshAddTriangle)(GuestAddress buildMesh, GuestAddress material, uint16_t v0, uint16_t v1, uint16_t v2,
                               uint16_t materialIndex, uint16_t texture, uint16_t raster, uint16_t pipeline);
  void (*buildMeshDestroy)(GuestAddress buildMesh);
  GuestAddress (*meshOptimise)(GuestAddress buildMesh, uint32_t flags);
  void (*meshDestroy)(GuestAddress header);
  bool (*pipelineExecute)(GuestAddress pipeline, void* object, int32_t heapReset);
  GuestAddress (*pipelineLookup)(uint32_t id);
  int (*deviceDataAttach)();
  bool (*atomicWorldSphere)(GuestAddress atomic, SgSphere* sphere);
  void (*atomicRender)(GuestAddress atomic);
  GuestAddress (*atomicRenderFrameWord)(GuestAddress atomic);  // the atomic's 16-bit render stamp
  GuestAddress (*atomicPipeline)(GuestAddress atomic);
  // A pipeline's {plug-in id, plug-in data}.
  void (*pipelineOwner)(GuestAddress pipeline, uint32_t* pluginId, uint32_t* pluginData);
  // The light (or camera) whose clump extension holds a link of a clump's light (camera) list.
  GuestAddress (*clumpMemberOfLink)(GuestAddress link, bool camera);
  // Console-native data: the native readers, an object's mesh cache record {count, entries},
  // an instanced-data entry's packet address and the platform words of the game's data.
  bool (*nativeGeometryRead)(SgStream* stream, void* geometry);
  bool (*nativeSectorRead)(SgStream* stream, void* sector);
  GuestAddress (*meshCache)(void* object, bool sector);
  GuestAddress (*entryPacket)(GuestAddress entry);
  uint32_t (*platformWord)(bool sector);
  // Remakes an object's mesh cache with `count` empty slots (existing cached data freed); the new
  // cache record, or 0 when it cannot be made.
  GuestAddress (*meshCacheRemake)(void* object, bool sector, uint32_t count);
};
SgWorldServices& sg_world_services();
