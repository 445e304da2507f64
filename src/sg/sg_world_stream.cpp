// The binary world stream: the world chunk with its material list and sector tree, read into one
// block sized up front from the world struct's totals; the writer, the sizes, the chunk-info
// readers, the rights-to-render extension of worlds, sectors and atomics, and the module.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_world.h"

namespace {

// Reads a world from nested chunks into one allocation and writes it back in the same order. The
// world struct's totals fix the block's size, and a shared cursor then deals out the sectors and
// their arrays as the stream brings them, so the totals must cover what follows. Plane sectors
// recurse through read_child, write_sector and sector_size. Headers carry lengths and are written
// before their contents, so the size functions must match the writers byte for byte. Rights found
// in the extension chunks wait in file-wide records until the world or sector reader applies them.
constexpr uint32_t kWorldStructSize = 64, kPlaneStructSize = 24, kSectorStructSize = 44;
// One less than the walk stacks hold, which leaves room for a walk that keeps a sentinel in slot
// 0.
constexpr int32_t kMaxPlaneDepth = kSgpWalkStack - 1;
// The counts are stored in 16 bits. They are compared as unsigned, so a negative count is refused
// as well: -1 becomes 4294967295.
constexpr uint32_t kMaxSectorCount = 65535;
constexpr uint32_t kOldTriangleOrder = 0x36001;

// The extension readers have no other way to hand a result to the stream readers. A pluginId of 0
// means that no rights were read.
SgRightsRecord g_world_rights, g_sector_rights;

// A hostile or broken stream fails the read with the engine's read error.
template <class T>
T* refuse() {
  sg_error(kSgpWorldPlugin, kSgErrRead);
  return nullptr;
}

// Reads a struct chunk of `length` bytes into a zeroed record of `size` bytes: a longer struct is
// read up to the record's size and the rest skipped (it never overflows the record); a short
// read fails.
bool read_struct(SgStream* s, void* record, uint32_t size, uint32_t length) {
  // Fields that a shorter struct lacks stay zero: a world struct of 52 bytes leaves the last 12
  // bytes of the 64-byte record at 0.
  std::memset(record, 0, size);
  const uint32_t take = length < size ? length : size;
  if (qzsg_SgStreamRead(s, record, take) != take) return false;
  return length == take || qzsg_SgStreamSkip(s, length - take);
}

uint32_t arrays_per_vertex(uint32_t flags, int32_t sets) {
  // 12 bytes of position, 8 for each coordinate set and 4 each for a normal and a prelit colour:
  // both flags with two sets give 12 + 16 + 4 + 4 = 36.
  return 12 + 8 * static_cast<uint32_t>(sets) + ((flags & kSgpWorldNormals) ? 4 : 0) +
         ((flags & kSgpWorldPrelit) ? 4 : 0);
}

uint32_t sector_arrays(const SgpWorldSector* s, uint32_t flags, int32_t sets) {
  // A native sector has no arrays in its struct chunk; its data travels in the extension chunks.
  if (flags & kSgpWorldNative) return 0;
  // A triangle is four 16-bit values, so 100 vertices of 24 bytes and 50 triangles take 2400 + 400
  // = 2800 bytes.
  return s->numVertices * arrays_per_vertex(flags, sets) + 8u * s->numTriangles;
}

bool write_ok(SgStream* s, const void* data, uint32_t n) { return qzsg_SgStreamWrite(s, data, n) != nullptr; }
bool header(SgStream* s, uint32_t type, uint32_t length) {
  return qzsg__sgStreamWriteVersionedChunkHeader(s, type, length, kSgLibraryVersion, kSgLibraryBuild) != nullptr;
}

uint32_t sector_size(GuestAddress sector, SgpWorld* world, uint32_t flags);
bool write_sector(GuestAddress sector, SgStream* s, SgpWorld* world, uint32_t flags);

uint32_t world_sector_size(const SgpWorldSector* s, SgpWorld* world, uint32_t flags) {
  // 68 is the struct's 12-byte header and 44 bytes plus the 12-byte header of the extension. The
  // sector's own header is left out, as the parent counts it.
  return 68 + sector_arrays(s, flags, world->numTexCoordSets) +
         static_cast<uint32_t>(qzsg__sgPluginRegistryGetSize(sg_world_sector_registry(), s));
}
uint32_t sector_size(GuestAddress sector, SgpWorld* world, uint32_t flags) {
  if (sg_sector_type(sector) < 0) return world_sector_size(sg_world_sector_at(sector), world, flags);
  return PlaneSectorStreamGetSize(sg_plane_sector_at(sector), world, flags);
}
// Types of 0 and above are split axes and so plane sectors; negative ones are written as world
// sectors.
bool write_sector(GuestAddress sector, SgStream* s, SgpWorld* world, uint32_t flags) {
  if (sg_sector_type(sector) < 0) return WorldSectorStreamWrite(sg_world_sector_at(sector), s, world, flags);
  return PlaneSectorStreamWrite(sg_plane_sector_at(sector), s, world, flags);
}

// The child chunk of a plane sector or the root of a world.
GuestAddress read_child(SgStream* s, bool worldSector, SgpWorldCursor* cursor, SgpWorld* world, uint32_t format) {
  // The parent's struct says which kind of child comes next, so a chunk of the other kind is not
  // accepted in its place. 0 reports any failure.
  if (!qzsg_SgStreamFindChunk(s, worldSector ? kSgChunkWorldSector : kSgChunkPlaneSector, nullptr, nullptr)) return 0;
  if (worldSector) return qz_h2g(qzsg_func_003bd6b0(s, cursor, world, format));
  return qz_h2g(qzsg_PlaneSectorStreamRead(s, cursor, world, format));
}

// 8 bytes for the owner's id and data word, or 0 when there is no pipeline or its owner id is 0.
uint32_t rights_size(GuestAddress pipeline) {
  if (!pipeline) return 0;
  uint32_t id = 0, data = 0;
  sg_world_services().pipelineOwner(pipeline, &id, &data);
  return id ? 8 : 0;
}
SgStream* write_rights(SgStream* s, GuestAddress pipeline) {
  uint32_t words[2] = {0, 0};
  if (pipeline) sg_world_services().pipelineOwner(pipeline, &words[0], &words[1]);
  return qzsg_SgStreamWriteInt32(s, words, 8);
}
SgStream* read_rights(SgStream* s, int32_t length, SgRightsRecord* record) {
  if (!qzsg_SgStreamReadInt32(s, &record->pluginId, 4)) return nullptr;
  // A chunk of 4 bytes holds just the id. Clearing the data first keeps a value from an earlier
  // chunk out of the record.
  record->extraData = 0;
  if (length == 8 && !qzsg_SgStreamReadInt32(s, &record->extraData, 4)) return nullptr;
  return s;
}

}  // namespace

int32_t sg_world_tex_coord_sets(uint32_t format) {
  // An explicit count wins over the texture flags: a count field of 0x30000 gives 3 sets. Formats
  // without one fall back to the flags, for two sets, one or none.
  if (format & kSgpWorldTexSetMask) return static_cast<int32_t>((format & kSgpWorldTexSetMask) >> 16);
  if (format & kSgpWorldTextured2) return 2;
  return (format & kSgpWorldTextured) ? 1 : 0;
}

// The block's cursor refuses to hand out anything past the block's end.
GuestAddress BinaryWorldMalloc(SgpWorldCursor* cursor, uint32_t size) {
  // Compares with the space left instead of adding size to next, which could wrap: with 40 bytes
  // left, a request for 0xFFFFFFF0 is refused.
  if (cursor->next > cursor->end || size > cursor->end - cursor->next) return 0;
  const GuestAddress a = cursor->next;
  cursor->next += size;
  return a;
}

// Expects the stream to stand just inside a world chunk. The caller owns the world that comes
// back; on failure nothing is left for the caller to free.
SgpWorld* qzsg_SgpWorldStreamRead(SgStream* s) {
  uint32_t length = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, nullptr)) return nullptr;
  SgpWorldChunkInfo info;
  if (!read_struct(s, &info, kWorldStructSize, length)) return nullptr;
  if (info.colSectorSize > 0) {
    sg_error(kSgpWorldPlugin, kSgErrBadVersion);
    return nullptr;
  }
  const int32_t sets = sg_world_tex_coord_sets(info.format);
  // Refused: more coordinate sets than a sector holds, negative totals, and totals whose block
  // would not fit the guest memory.
  if (sets > 8 || info.numTriangles < 0 || info.numVertices < 0 || info.numPlaneSectors < 0 ||
      info.numWorldSectors < 0)
    return refuse<SgpWorld>();
  if (!sg_world_records_fit()) return nullptr;
  // The registries' sizes include the space plug-ins have added to the records, which sizeof would
  // miss.
  const uint32_t worldSize = sg_world_registry()->sizeOfStruct, sectorSize = sg_world_sector_registry()->sizeOfStruct;
  // The sum is kept in 64 bits so that large counts cannot wrap below the limit: 24 bytes times
  // 2147483647 plane sectors is far more than 32 bits hold.
  uint64_t size = worldSize + 24ull * uint32_t(info.numPlaneSectors) + uint64_t{sectorSize} * uint32_t(info.numWorldSectors);
  if (!(info.format & kSgpWorldNative))
    size += uint64_t{arrays_per_vertex(info.format, sets)} * uint32_t(info.numVertices) + 8ull * uint32_t(info.numTriangles);
  // 0x10000000 is 256 MB; a block of exactly that size still passes.
  if (size > 0x10000000ull) return refuse<SgpWorld>();
  auto* world = static_cast<SgpWorld*>(sg_malloc(static_cast<uint32_t>(size), kSgpWorldHint));
  if (!world) {
    sg_error(kSgpWorldPlugin, kSgErrNoMemory);
    return nullptr;
  }
  // The teardown after a failed read relies on this, since fields not reached yet are then 0 and
  // not leftovers.
  std::memset(world, 0, static_cast<size_t>(size));
  const GuestAddress block = qz_h2g(world);
  // The block starts with the world record, so the cursor begins right after it and sectors and
  // arrays follow.
  SgpWorldCursor cursor{block + worldSize, block + static_cast<uint32_t>(size), 0};
  world->type = kSgpWorldType;
  // Marks that the sectors live inside the world's own allocation, so they must be released
  // without being freed one by one.
  world->privateFlags = kSgpWorldSingleBlock;
  world->parent = 0;
  qzsg__sgpWorldRegisterWorld(world, static_cast<uint32_t>(size));
  world->worldFlags = info.format;
  world->renderOrder = 2;
  // The stream holds the origin negated, and the writer negates it again.
  world->origin = {-info.inverseOrigin.x, -info.inverseOrigin.y, -info.inverseOrigin.z};
  world->numTexCoordSets = sets;
  world->rootSector = 0;
  world->pipeline = 0;
  // The list heads have to be valid before the first fail(), because that destroys the half-built
  // world.
  sg_link_init(block + offsetof(SgpWorld, clumpList));
  sg_link_init(block + offsetof(SgpWorld, localLights));
  sg_link_init(block + offsetof(SgpWorld, globalLights));
  SgWorldServices& svc = sg_world_services();
  const GuestAddress materials = block + offsetof(SgpWorld, materials);
  auto fail = [&]() -> SgpWorld* {
    qzsg_SgpWorldDestroy(world);
    return nullptr;
  };
  if (!qzsg_SgStreamFindChunk(s, kSgChunkMaterialList, nullptr, nullptr)) return fail();
  if (!svc.materialListRead(s, materials)) return fail();
  // A failed tree comes back as 0 after cleaning up after itself, so destroying the world then
  // finds no sectors.
  world->rootSector = read_child(s, info.rootIsWorldSector != 0, &cursor, world, info.format);
  if (!world->rootSector) return fail();
  world->numClumps = 0;
  world->currentClumpLink = block + offsetof(SgpWorld, clumpList);
  world->boundingBox = info.boundingBox;
  // Needs the finished tree and the world's box from the line before, as it cuts that box at each
  // split on the way down.
  qzsg__sgpWorldSetupSectorBoundingBoxes(world);
  qzsg_SgpWorldSetSectorRenderCallBack(world, nullptr);
  for (int32_t i = 0; i < world->numMaterials; ++i) {
    const GuestAddress material = qz_guest_read32(world->materials + 4 * i);
    if (const GuestAddress texture = svc.materialTexture(material)) svc.materialSetTexture(material, texture);
  }
  // The extensions are set up before the plug-ins read their chunks into them.
  qzsg__sgPluginRegistryInitObject(sg_world_registry(), world);
  // Cleared first, or a world without a rights chunk would take over the rights of the world read
  // before it.
  g_world_rights = {};
  if (!qzsg__sgPluginRegistryReadDataChunks(sg_world_registry(), s, world)) return fail();
  // Applied once the extension chunks have been read, so the owning plug-in sees the world with
  // its extension data in place.
  if (g_world_rights.pluginId)
    qzsg__sgPluginRegistryInvokeRights(sg_world_registry(), g_world_rights.pluginId, world, g_world_rights.extraData);
  if (!qzsg_SgpWorldUnlock(world)) return fail();
  return world;
}
GuestAddress qzsg_func_003be180(GuestAddress stream) {
  return qz_h2g(qzsg_SgpWorldStreamRead(qz_guest_ptr<SgStream>(stream)));
}
QZ_HOSTFN(qzsg_func_003be180, "ii");

SgpPlaneSector* qzsg_PlaneSectorStreamRead(SgStream* s, SgpWorldCursor* cursor, SgpWorld* world, uint32_t format) {
  uint32_t length = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, nullptr)) return nullptr;
  SgpPlaneSectorChunkInfo info;
  // The split type is checked before use because the walks divide it by 4 to index a vector.
  if (!read_struct(s, &info, kPlaneStructSize, length)) return nullptr;
  // Refused: a split axis other than x, y or z, and trees deeper than the walks' stacks.
  if ((info.type != 0 && info.type != 4 && info.type != 8) || cursor->depth >= kMaxPlaneDepth)
    return refuse<SgpPlaneSector>();
  SgpPlaneSector* p = sg_plane_sector_at(BinaryWorldMalloc(cursor, sizeof(SgpPlaneSector)));
  if (!p) return refuse<SgpPlaneSector>();
  p->type = info.type;
  p->value = info.value;
  // Without the overlap flag both halves end at the split. With value 5 and stored bounds 7 and 3,
  // the flag keeps 7 and 3, while without it both become 5.
  const bool own = format & kSgpWorldSectorsOverlap;
  p->leftValue = own ? info.leftValue : info.value;
  p->rightValue = own ? info.rightValue : info.value;
  p->left = p->right = 0;
  // Counts the plane sectors on the path down from the root, not in the whole tree, so it is
  // lowered again after the children, whether or not they were read.
  ++cursor->depth;
  p->left = read_child(s, info.leftIsWorldSector != 0, cursor, world, format);
  // After a failed left child the right one is not tried, as the stream no longer stands at a
  // known place.
  if (p->left) p->right = read_child(s, info.rightIsWorldSector != 0, cursor, world, format);
  --cursor->depth;
  if (p->left && p->right) return p;
  // The parent gets null and so cannot reach this left subtree; its ties, extensions and meshes
  // have to be released here. The memory itself goes with the world's block.
  if (p->left) qzsg__sgpWorldSectorDeinstanceAll(qz_g2h(p->left));
  p->left = 0;
  return nullptr;
}

SgpWorldSector* qzsg_func_003bd6b0(SgStream* s, SgpWorldCursor* cursor, SgpWorld* world, uint32_t format) {
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  SgpWorldSectorChunkInfo info;
  std::memset(&info, 0, sizeof info);
  // Reads just the fixed part. The struct chunk's length also covers the arrays, which follow at
  // once and are read below, so nothing may be skipped here.
  if (qzsg_SgStreamRead(s, &info, kSectorStructSize) != kSectorStructSize) return nullptr;
  // Refused: counts a sector cannot hold.
  if (uint32_t(info.numTriangles) > kMaxSectorCount || uint32_t(info.numVertices) > kMaxSectorCount ||
      uint32_t(info.matListWindowBase) > kMaxSectorCount)
    return refuse<SgpWorldSector>();
  SgpWorldSector* sector = sg_world_sector_at(BinaryWorldMalloc(cursor, sg_world_sector_registry()->sizeOfStruct));
  if (!sector) return refuse<SgpWorldSector>();
  const GuestAddress self = qz_h2g(sector);
  sector->type = kSgpWorldSectorType;
  sector->tightBoundingBox.lower = info.inf;
  sector->tightBoundingBox.upper = info.sup;
  sector->matListWindowBase = static_cast<uint16_t>(info.matListWindowBase);
  sector->numTriangles = static_cast<uint16_t>(info.numTriangles);
  sector->numVertices = static_cast<uint16_t>(info.numVertices);
  // Zero marks an array as absent, which is how it stays for a native sector or one without
  // vertices or triangles.
  sector->triangles = sector->vertices = sector->normals = sector->preLit = 0;
  for (GuestAddress& set : sector->texCoords) set = 0;
  sector->repEntry = sector->mesh = sector->pipeline = 0;
  // The release of a sector walks both tie lists until it is back at the head, so they must be set
  // up before fail() can run.
  sg_link_init(self + offsetof(SgpWorldSector, atomicTies));
  sg_link_init(self + offsetof(SgpWorldSector, lightTies));
  // Releases what hangs on the sector but not the sector itself, which is part of the world's
  // block.
  auto fail = [&]() -> SgpWorldSector* {
    qzsg__sgpWorldSectorDeinstanceAll(sector);
    return nullptr;
  };
  // Takes an array from the block and reads it; false when either fails.
  auto array = [&](GuestAddress& field, uint32_t bytes, SgStream* (*read)(SgStream*, void*, uint32_t)) {
    // The block was sized from the world's totals, so sectors that together claim more vertices or
    // triangles than those totals run out here and fail the read.
    field = BinaryWorldMalloc(cursor, bytes);
    if (!field) {
      sg_error(kSgpWorldPlugin, kSgErrRead);
      return false;
    }
    return read(s, qz_g2h(field), bytes) != nullptr;
  };
  // Turns a byte count into the stream-or-null result that array expects. Normals and colours are
  // single bytes and need no conversion by word size.
  auto raw = [](SgStream* st, void* b, uint32_t n) -> SgStream* { return qzsg_SgStreamRead(st, b, n) == n ? st : nullptr; };
  const uint32_t V = sector->numVertices, T = sector->numTriangles;
  // For native data the arrays are left to the extension chunks read further down.
  if (!(format & kSgpWorldNative)) {
    // The order of positions, normals, colours, coordinate sets and triangles is that of
    // WorldSectorStreamWrite; a change in one has to be made in the other.
    if (V > 0) {
      if (!array(sector->vertices, V * 12, qzsg_SgStreamReadReal)) return fail();
      if ((format & kSgpWorldNormals) && !array(sector->normals, V * 4, raw)) return fail();
      if ((format & kSgpWorldPrelit) && !array(sector->preLit, V * 4, raw)) return fail();
      for (int32_t i = 0; i < world->numTexCoordSets; ++i)
        if (!array(sector->texCoords[i], V * 8, qzsg_SgStreamReadReal)) return fail();
    }
    if (T > 0) {
      if (!array(sector->triangles, T * 8, qzsg_SgStreamReadInt16)) return fail();
      auto* tris = qz_guest_ptr<SgpWorldTriangle>(sector->triangles);
      for (uint32_t t = 0; t < T; ++t) {
        SgpWorldTriangle& tri = tris[t];
        // Old streams put the material first: the values 7, 4, 5, 6 become vertices 4, 5, 6 with
        // material 7. This must come before the bounds check, which would otherwise take a
        // material for a vertex.
        if (version <= kOldTriangleOrder) tri = {{tri.vertex[1], tri.vertex[2], tri.material}, tri.vertex[0]};
        // Refused: triangles whose material lies outside the world's list or whose vertices lie
        // outside the sector.
        if (sector->matListWindowBase + uint32_t(tri.material) >= uint32_t(world->numMaterials) ||
            tri.vertex[0] >= V || tri.vertex[1] >= V || tri.vertex[2] >= V) {
          // Materials are counted from the sector's window base: base 10 and material 3 need a
          // world list of at least 14.
          sg_error(kSgpWorldPlugin, kSgErrRead);
          return fail();
        }
      }
    }
  }
  qzsg__sgPluginRegistryInitObject(sg_world_sector_registry(), sector);
  // As with the world's record, a sector without rights must not inherit those of the sector read
  // before it.
  g_sector_rights = {};
  if (!qzsg__sgPluginRegistryReadDataChunks(sg_world_sector_registry(), s, sector)) return fail();
  if (g_sector_rights.pluginId)
    qzsg__sgPluginRegistryInvokeRights(sg_world_sector_registry(), g_sector_rights.pluginId, sector,
                                       g_sector_rights.extraData);
  return sector;
}

// ---- Writer and sizes ----

SgpWorld* qzsg_SgpWorldStreamWrite(SgpWorld* world, SgStream* s) {
  // The length goes into the header before the contents, so it is worked out by a full pass over
  // the tree first.
  if (!header(s, kSgChunkWorld, qzsg_SgpWorldStreamGetSize(world)) || !header(s, kSgChunkStruct, kWorldStructSize))
    return nullptr;
  SgpWorldChunkInfo info{};
  // Count the plane sectors as well as the world sectors: walk the tree keeping right children.
  GuestAddress stack[kSgpWalkStack];
  int top = 0;
  for (GuestAddress a = world->rootSector; a;) {
    if (sg_sector_type(a) >= 0) {
      ++info.numPlaneSectors;
      const SgpPlaneSector* p = sg_plane_sector_at(a);
      // Null here comes after two headers have been written, so the stream then holds an
      // unfinished chunk.
      if (top == kSgpWalkStack) return nullptr;
      stack[top++] = p->right;
      a = p->left;
      continue;
    }
    const SgpWorldSector* ws = sg_world_sector_at(a);
    ++info.numWorldSectors;
    info.numTriangles += ws->numTriangles;
    info.numVertices += ws->numVertices;
    a = top > 0 ? stack[--top] : 0;
  }
  info.rootIsWorldSector = world->rootSector && sg_sector_type(world->rootSector) < 0;
  info.inverseOrigin = {-world->origin.x, -world->origin.y, -world->origin.z};
  info.colSectorSize = 0;
  // Each plane sector is written with its own bounds, hence the overlap flag. The set count is
  // stored as a number, so two sets add 0x20000 and a reader need not go by the texture flags.
  info.format = world->worldFlags | (static_cast<uint32_t>(world->numTexCoordSets) << 16) | kSgpWorldSectorsOverlap;
  info.boundingBox = world->boundingBox;
  if (!write_ok(s, &info, sizeof info)) return nullptr;
  if (!sg_world_services().materialListWrite(qz_h2g(world) + offsetof(SgpWorld, materials), s)) return nullptr;
  // Passes worldFlags, the same value qzsg_SgpWorldStreamGetSize uses, so that sizes and contents
  // agree.
  if (world->rootSector && !write_sector(world->rootSector, s, world, world->worldFlags)) return nullptr;
  if (!qzsg__sgPluginRegistryWriteDataChunks(sg_world_registry(), s, world)) return nullptr;
  return world;
}

SgpWorldSector* WorldSectorStreamWrite(SgpWorldSector* sector, SgStream* s, SgpWorld* world, uint32_t flags) {
  const int32_t sets = world->numTexCoordSets;
  const uint32_t arrays = sector_arrays(sector, flags, sets);
  // The struct chunk's length includes the arrays written after the 44 fixed bytes.
  if (!header(s, kSgChunkWorldSector, world_sector_size(sector, world, flags)) ||
      !header(s, kSgChunkStruct, kSectorStructSize + arrays))
    return nullptr;
  const SgpWorldSectorChunkInfo info{sector->matListWindowBase, sector->numTriangles, sector->numVertices,
                                     sector->tightBoundingBox.lower, sector->tightBoundingBox.upper, {0, 0}};
  if (!write_ok(s, &info, sizeof info)) return nullptr;
  if (!(flags & kSgpWorldNative)) {
    const uint32_t V = sector->numVertices, T = sector->numTriangles;
    if (V > 0) {
      if (!qzsg_SgStreamWriteReal(s, qz_g2h(sector->vertices), V * 12)) return nullptr;
      if ((flags & kSgpWorldNormals) && !write_ok(s, qz_g2h(sector->normals), V * 4)) return nullptr;
      if ((flags & kSgpWorldPrelit) && !write_ok(s, qz_g2h(sector->preLit), V * 4)) return nullptr;
      for (int32_t i = 0; i < sets; ++i)
        if (!qzsg_SgStreamWriteReal(s, qz_g2h(sector->texCoords[i]), V * 8)) return nullptr;
    }
    if (T > 0 && !qzsg_SgStreamWriteInt16(s, qz_g2h(sector->triangles), T * 8)) return nullptr;
  }
  if (!qzsg__sgPluginRegistryWriteDataChunks(sg_world_sector_registry(), s, sector)) return nullptr;
  return sector;
}

SgpPlaneSector* PlaneSectorStreamWrite(SgpPlaneSector* p, SgStream* s, SgpWorld* world, uint32_t flags) {
  if (!header(s, kSgChunkPlaneSector, PlaneSectorStreamGetSize(p, world, flags)) ||
      !header(s, kSgChunkStruct, kPlaneStructSize))
    return nullptr;
  // The sign of a child's type tells the reader which chunk to look for. Both children must exist,
  // as their types are read without a check.
  const SgpPlaneSectorChunkInfo info{p->type, p->value, sg_sector_type(p->left) < 0, sg_sector_type(p->right) < 0,
                                     p->leftValue, p->rightValue};
  if (!write_ok(s, &info, sizeof info)) return nullptr;
  if (!write_sector(p->left, s, world, flags) || !write_sector(p->right, s, world, flags)) return nullptr;
  return p;
}

uint32_t PlaneSectorStreamGetSize(const SgpPlaneSector* p, SgpWorld* world, uint32_t flags) {
  // 60 is the struct's 12-byte header and 24 bytes plus a 12-byte header for each of the two
  // children, whose sizes leave their own headers out.
  return 60 + sector_size(p->left, world, flags) + sector_size(p->right, world, flags);
}

uint32_t qzsg_SgpWorldStreamGetSize(SgpWorld* world) {
  // 112 is the struct's header and 64 bytes, then 12 bytes each for the headers of the material
  // list, the root sector and the extension.
  uint32_t size = 112 + sg_world_services().materialListSize(qz_h2g(world) + offsetof(SgpWorld, materials));
  if (world->rootSector) size += sector_size(world->rootSector, world, world->worldFlags);
  return size + static_cast<uint32_t>(qzsg__sgPluginRegistryGetSize(sg_world_registry(), world));
}

// ---- Chunk-info readers ----

SgpWorldChunkInfo* qzsg__sgpWorldChunkInfoRead(SgStream* s, SgpWorldChunkInfo* info, int32_t* size) {
  // The size handed back counts the 12-byte header, so a struct of 64 bytes gives 76. A shorter
  // struct is accepted and leaves zeros at the end of info.
  uint32_t length = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, nullptr)) return nullptr;
  // Mend: a struct longer than the stream is refused.
  if (!sg_stream_struct_fits(s, length, kSgpWorldPlugin)) return nullptr;
  if (!read_struct(s, info, kWorldStructSize, length)) return nullptr;
  *size = static_cast<int32_t>(length + 12);
  return info;
}

namespace {
template <class T>
T* read_info(SgStream* s, T* info, int32_t* size) {
  uint32_t length = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, nullptr)) return nullptr;
  // Mend: a struct longer than the stream is refused.
  if (!sg_stream_struct_fits(s, length, kSgpWorldPlugin)) return nullptr;
  std::memset(info, 0, sizeof(T));
  // Unlike the world's reader, this one fails on a struct shorter than the record.
  if (length < sizeof(T) || qzsg_SgStreamRead(s, info, sizeof(T)) != sizeof(T)) return nullptr;
  *size = static_cast<int32_t>(length + 12);
  // For a world sector this passes over the vertex and triangle arrays, so the stream ends up
  // behind the struct chunk.
  if (length > sizeof(T) && !qzsg_SgStreamSkip(s, length - static_cast<uint32_t>(sizeof(T)))) return nullptr;
  return info;
}
}  // namespace

SgpWorldSectorChunkInfo* qzsg__sgpWorldSectorChunkInfoRead(SgStream* s, SgpWorldSectorChunkInfo* info, int32_t* size) {
  return read_info(s, info, size);
}
SgpPlaneSectorChunkInfo* qzsg__sgpPlaneSectorChunkInfoRead(SgStream* s, SgpPlaneSectorChunkInfo* info, int32_t* size) {
  return read_info(s, info, size);
}

// ---- Rights to render ----

SgRightsRecord* sg_world_rights() { return &g_world_rights; }
SgRightsRecord* sg_sector_rights() { return &g_sector_rights; }

// Only fills the record; qzsg_SgpWorldStreamRead acts on it after the last extension chunk.
SgStream* qzsg__sgpReadWorldRights(SgStream* s, int32_t length, void*, int32_t, int32_t) {
  return read_rights(s, length, &g_world_rights);
}
QZ_HOSTFN(qzsg__sgpReadWorldRights, "ppipii");
SgStream* qzsg__sgpReadSectRights(SgStream* s, int32_t length, void*, int32_t, int32_t) {
  return read_rights(s, length, &g_sector_rights);
}
QZ_HOSTFN(qzsg__sgpReadSectRights, "ppipii");
// Atomics use the record behind sg_rights_record, not one of this file's two, so whoever reads the
// atomic has to clear and apply it.
SgStream* qzsg__sgpReadAtomicRights(SgStream* s, int32_t length, void*, int32_t, int32_t) {
  return read_rights(s, length, sg_rights_record());
}
QZ_HOSTFN(qzsg__sgpReadAtomicRights, "ppipii");

SgStream* qzsg__sgpWriteWorldRights(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  return write_rights(s, static_cast<SgpWorld*>(object)->pipeline);
}
QZ_HOSTFN(qzsg__sgpWriteWorldRights, "ppipii");
SgStream* qzsg__sgpWriteSectRights(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  return write_rights(s, static_cast<SgpWorldSector*>(object)->pipeline);
}
QZ_HOSTFN(qzsg__sgpWriteSectRights, "ppipii");
// The pipeline comes through the service table and not from a field, as it does for worlds and
// sectors.
SgStream* qzsg__sgpWriteAtomicRights(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  return write_rights(s, sg_world_services().atomicPipeline(qz_h2g(object)));
}
QZ_HOSTFN(qzsg__sgpWriteAtomicRights, "ppipii");

// Has to agree with the writer, which puts out 8 bytes whenever it is called, because this size
// goes into the headers.
int32_t qzsg__sgpSizeWorldRights(void* object, int32_t, int32_t) {
  return static_cast<int32_t>(rights_size(static_cast<SgpWorld*>(object)->pipeline));
}
QZ_HOSTFN(qzsg__sgpSizeWorldRights, "ipii");
int32_t qzsg__sgpSizeSectRights(void* object, int32_t, int32_t) {
  return static_cast<int32_t>(rights_size(static_cast<SgpWorldSector*>(object)->pipeline));
}
QZ_HOSTFN(qzsg__sgpSizeSectRights, "ipii");
int32_t qzsg__sgpSizeAtomicRights(void* object, int32_t, int32_t) {
  return static_cast<int32_t>(rights_size(sg_world_services().atomicPipeline(qz_h2g(object))));
}
QZ_HOSTFN(qzsg__sgpSizeAtomicRights, "ipii");

// Keeps a count of opens and nothing else, so each open needs one matching close.
void* qzsg__sgpBinaryWorldOpen(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgBinaryWorldOpenCount, qz_guest_read32(kSgBinaryWorldOpenCount) + 1);
  return instance;
}
QZ_HOSTFN(qzsg__sgpBinaryWorldOpen, "ppii");
void* qzsg__sgpBinaryWorldClose(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgBinaryWorldOpenCount, qz_guest_read32(kSgBinaryWorldOpenCount) - 1);
  return instance;
}
QZ_HOSTFN(qzsg__sgpBinaryWorldClose, "ppii");
