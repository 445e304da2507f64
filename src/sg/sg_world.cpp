// Worlds: creation and destruction, locking and unlocking (the rebuild of the sectors' meshes),
// instancing, and world rendering through the per-world sector render callback.
#include <vector>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_resources.h"
#include "sg/sg_world.h"

namespace {

// Creates, destroys, locks, instances and renders worlds, each a record with a tree of sectors.
// Unlocking builds a mesh for the sectors that lack one and locking destroys those meshes, so
// geometry changes belong between the two. Rendering asks the camera for the sectors in its
// frustum, sends each through the current world's render callback and then draws the atomics tied
// to it. The default callback runs a pipeline on the sector. Instancing uses the same callback, so
// it also depends on which world is current.
constexpr uint32_t kTextureTableHint = 0x10006, kRasterTableHint = 0x10507, kPipelineTableHint = 0x10507;
constexpr uint8_t kAtomicRender = 0x04;

// The list is not a separate object: its three words (array, count, space) sit inside the world
// record from this field on.
GuestAddress material_list(SgpWorld* w) { return qz_h2g(w) + offsetof(SgpWorld, materials); }
GuestAddress default_render_callback() { return sg_host_fn(&qzsg__sgpSectorDefaultRenderCallBack, "pp"); }

void init_lists(SgpWorld* w) {
  const GuestAddress self = qz_h2g(w);
  sg_link_init(self + offsetof(SgpWorld, clumpList));
  sg_link_init(self + offsetof(SgpWorld, localLights));
  sg_link_init(self + offsetof(SgpWorld, globalLights));
  w->numClumps = 0;
  // The clump cursor starts at the list head itself, the position that means no clump in an empty
  // list.
  w->currentClumpLink = self + offsetof(SgpWorld, clumpList);
}

// The position of a value in a table of distinct values, appended when new.
uint16_t index_in(std::vector<GuestAddress>& table, GuestAddress value) {
  // Linear search, so indices follow first appearance: values A, B, A give 0, 1, 0. Address 0 (no
  // texture or raster) is a value like any other and gets its own index.
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] == value) return static_cast<uint16_t>(i);
  table.push_back(value);
  return static_cast<uint16_t>(table.size() - 1);
}

// Builds a mesh header for one world sector; false when it cannot be built.
bool build_sector_mesh(SgpWorld* world, SgpWorldSector* s) {
  SgWorldServices& svc = sg_world_services();
  const GuestAddress bm = svc.buildMeshCreate(s->numTriangles);
  // Nothing has been allocated yet, so there is nothing to release.
  if (!bm) return false;
  const int32_t n = world->numMaterials;
  // A sector without a triangle array (a native world's, whose mesh comes from its mesh extension)
  // adds no triangles rather than reading them from address 0.
  if (n > 0 && s->triangles) {
    // The three sort tables (distinct textures, rasters and pipelines) hold at most one entry per
    // material; they are kept on the host.
    std::vector<GuestAddress> textures, rasters, pipelines;
    textures.reserve(n);
    rasters.reserve(n);
    pipelines.reserve(n);
    for (uint32_t t = 0; t < s->numTriangles; ++t) {
      // A triangle record is 8 bytes: three vertex indices and a material index.
      const auto* tri = qz_guest_ptr<SgpWorldTriangle>(s->triangles + 8 * t);
      // Triangle materials are relative to the sector's window into the world's list: base 40 with
      // material 3 means entry 43.
      const uint32_t index = s->matListWindowBase + tri->material;
      // A triangle whose material lies outside the list is not drawn (the stream reader refuses
      // such triangles; a world built in memory may still hold one).
      if (index >= static_cast<uint32_t>(n)) continue;
      const GuestAddress material = qz_guest_read32(world->materials + 4 * index);
      const GuestAddress texture = svc.materialTexture(material);
      const uint16_t ti = index_in(textures, texture);
      const uint16_t ri = index_in(rasters, texture ? svc.textureRaster(texture) : 0);
      const uint16_t pi = index_in(pipelines, svc.materialPipeline(material));
      svc.buildMeshAddTriangle(bm, material, tri->vertex[0], tri->vertex[1], tri->vertex[2],
                               static_cast<uint16_t>(index), ti, ri, pi);
    }
  }
  // Reached even when no triangle was added, so an empty sector still gets whatever header
  // meshOptimise returns, and a null header counts as failure.
  const GuestAddress header = svc.meshOptimise(bm, world->worldFlags & kSgpWorldTriStrip);
  if (!header) {
    // Only this failure path destroys the build mesh here; after a success the code does not touch
    // bm again.
    svc.buildMeshDestroy(bm);
    return false;
  }
  s->mesh = header;
  return true;
}

}  // namespace

SgpWorld* qzsg_SgpWorldCreate(const SgBBox* box) {
  if (!sg_world_records_fit()) return nullptr;
  // The size comes from the registry, not from sizeof, because plug-in data follows the record.
  // The check above makes sure that size covers the record itself.
  auto* w = static_cast<SgpWorld*>(sg_malloc(sg_world_registry()->sizeOfStruct, kSgpWorldHint));
  if (!w) {
    sg_error(kSgpWorldPlugin, kSgErrNoMemory);
    return nullptr;
  }
  w->type = kSgpWorldType;
  w->subType = w->flags = w->privateFlags = 0;
  w->parent = 0;
  sg_world_services().materialListInit(material_list(w));
  w->worldFlags = 0;
  w->renderOrder = 2;
  auto* s = static_cast<SgpWorldSector*>(sg_malloc(sg_world_sector_registry()->sizeOfStruct, kSgpWorldHint));
  if (!s) {
    sg_error(kSgpWorldPlugin, kSgErrNoMemory);
    sg_free(w);
    return nullptr;
  }
  // The type must be negative: sg_world_walk takes 0 or more as a plane sector and would follow
  // child links that do not exist here.
  s->type = kSgpWorldSectorType;
  s->repEntry = 0;
  // Must be 0 before the unlock below, which skips sectors that already have a mesh.
  s->mesh = 0;
  s->pipeline = 0;
  sg_link_init(qz_h2g(s) + offsetof(SgpWorldSector, atomicTies));
  sg_link_init(qz_h2g(s) + offsetof(SgpWorldSector, lightTies));
  s->numVertices = s->numTriangles = 0;
  s->matListWindowBase = 0;
  s->pad = 0;
  s->triangles = s->vertices = s->normals = s->preLit = 0;
  for (GuestAddress& set : s->texCoords) set = 0;
  // With no vertices yet, both the full and the tight box start as the caller's box.
  s->boundingBox = *box;
  s->tightBoundingBox = *box;
  w->rootSector = qz_h2g(s);
  w->numTexCoordSets = 0;
  w->origin = {0.0f, 0.0f, 0.0f};
  w->boundingBox = *box;
  init_lists(w);
  w->renderCallBack = default_render_callback();
  w->pipeline = 0;
  // Registered before the unlock, because the failure path goes through qzsg_SgpWorldDestroy,
  // which unregisters the world first.
  qzsg__sgpWorldRegisterWorld(w, sg_world_registry()->sizeOfStruct);
  qzsg__sgPluginRegistryInitObject(sg_world_registry(), w);
  qzsg__sgPluginRegistryInitObject(sg_world_sector_registry(), s);
  // A new world is returned unlocked, with a mesh header on its single empty sector.
  if (!qzsg_SgpWorldUnlock(w)) {
    qzsg_SgpWorldDestroy(w);
    return nullptr;
  }
  return w;
}

void* qzsg_func_003c9eb0(const SgBBox* box) {
  SgpWorld* w = qzsg_SgpWorldCreate(box);
  // Same default rendering, but through the entry that takes and returns guest addresses, hence
  // the "ii" signature.
  if (w) w->renderCallBack = sg_host_fn(&qzsg_func_003c9640, "ii");
  return w;
}

int qzsg_SgpWorldDestroy(SgpWorld* world) {
  qzsg__sgpWorldUnregisterWorld(world);
  // Destroys the sector meshes while the tree can still be walked; the sectors may be freed
  // further down.
  qzsg_SgpWorldLock(world);
  sg_world_services().materialListDeinit(material_list(world));
  if (world->rootSector) {
    // In a single-block world the sectors live in the world's own allocation, so they are only
    // deinstanced here and their memory goes with sg_free(world). Otherwise the sectors are
    // destroyed one by one.
    if (world->privateFlags & kSgpWorldSingleBlock)
      qzsg__sgpWorldSectorDeinstanceAll(qz_g2h(world->rootSector));
    else
      qzsg__sgpWorldSectorDestroyRecurse(qz_g2h(world->rootSector));
  }
  qzsg__sgPluginRegistryDeInitObject(sg_world_registry(), world);
  sg_free(world);
  return 1;
}
int32_t qzsg_func_003c9d40(GuestAddress world) { return qzsg_SgpWorldDestroy(sg_world_at(world)); }
QZ_HOSTFN(qzsg_func_003c9d40, "ii");

SgpWorld* qzsg_SgpWorldLock(SgpWorld* world) {
  if (!world->rootSector) return nullptr;
  sg_world_walk(world->rootSector, [](GuestAddress a) {
    SgpWorldSector* s = sg_world_sector_at(a);
    // Clearing the field makes a second lock harmless and tells the next unlock to rebuild this
    // sector.
    if (s->mesh) {
      sg_world_services().meshDestroy(s->mesh);
      s->mesh = 0;
    }
    return true;
  });
  return world;
}

SgpWorld* qzsg_SgpWorldUnlock(SgpWorld* world) {
  if (!world->rootSector) return nullptr;
  const bool done = sg_world_walk(world->rootSector, [&](GuestAddress a) {
    SgpWorldSector* s = sg_world_sector_at(a);
    // Sectors that still have a mesh are skipped. The first failure ends the walk and the function
    // returns null, but meshes already built stay, so a later unlock carries on with the sectors
    // still lacking one.
    return s->mesh || build_sector_mesh(world, s);
  });
  return done ? world : nullptr;
}

int qzsg_SgpWorldInstance(SgpWorld* world) {
  // A native world has already been instanced, so the call succeeds at once.
  if (world->worldFlags & kSgpWorldNative) return 1;
  // This flag is set just for the duration of the walk and cleared below.
  world->worldFlags |= kSgpWorldInstancing;
  bool ok = true;
  sg_world_walk(world->rootSector, [&](GuestAddress a) {
    SgpWorldSector* s = sg_world_sector_at(a);
    // Any old instance data is released first, so that the render that follows has to make it
    // afresh.
    if (s->repEntry) qzsg_SgResourcesFreeResEntry(qz_guest_ptr<SgResEntry>(s->repEntry));
    // Goes through the callback of sg_current_world(), not of the argument, so the caller needs
    // this world to be current. A failure is noted but the remaining sectors are still tried.
    if (!qzsg_SgpWorldSectorRender(s)) ok = false;
    return true;
  });
  world->worldFlags &= ~(kSgpWorldNative | kSgpWorldInstancing);
  // A world whose sectors could not all be instanced stays non-native, so that it is drawn from
  // its arrays and instanced again later.
  if (ok) world->worldFlags |= kSgpWorldNative;
  // Returns 1 even when a sector failed; the native flag in worldFlags tells the two outcomes
  // apart.
  return 1;
}

SgpWorld* qzsg_SgpWorldRender(SgpWorld* world) {
  const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
  // The world is passed as callback data, but WorldSectorRender ignores it and draws with the
  // current world.
  qzsg_SgCameraForAllSectorsInFrustum(qz_guest_ptr<SgCamera>(camera), WorldSectorRender, world);
  return world;
}
GuestAddress qzsg_func_003c9d00(GuestAddress world) {
  const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
  qzsg_SgCameraForAllSectorsInFrustum(qz_guest_ptr<SgCamera>(camera), WorldSectorRender, qz_g2h(world));
  return world;
}
QZ_HOSTFN(qzsg_func_003c9d00, "ii");

SgpWorldSector* WorldSectorRender(SgpWorldSector* sector, void*) {
  // When the sector itself is not rendered its atomics are skipped too, yet the sector is still
  // returned, not null.
  if (!qzsg_SgpWorldSectorRender(sector)) return sector;
  SgWorldServices& svc = sg_world_services();
  const uint16_t frame = sg_render_frame();
  const auto* camera = qz_guest_ptr<SgCamera>(qz_guest_read32(kSgCurrentCameraWord));
  const GuestAddress head = qz_h2g(sector) + offsetof(SgpWorldSector, atomicTies);
  // The tie list is circular: the walk ends when it comes back to the head inside the sector, so
  // an empty list does no iterations.
  for (GuestAddress l = sg_link_next(head); l != head; l = sg_link_next(l)) {
    const GuestAddress atomic = qz_guest_ptr<SgpTie>(l)->object;
    if (!atomic || !(*qz_guest_ptr<uint8_t>(atomic + 2) & kAtomicRender)) continue;
    uint16_t* stamp = qz_guest_ptr<uint16_t>(svc.atomicRenderFrameWord(atomic));
    // An atomic can be tied to several sectors. The frame stamp makes the first visible sector
    // handle it: one tied to three visible sectors is tested and drawn once, not three times.
    if (*stamp == frame) continue;
    SgSphere sphere;
    if (svc.atomicWorldSphere(atomic, &sphere) && qzsg_SgCameraFrustumTestSphere(camera, &sphere))
      svc.atomicRender(atomic);
    *stamp = frame;
  }
  return sector;
}
GuestAddress qzsg_func_003c8dd0(GuestAddress sector, GuestAddress data) {
  return qz_h2g(WorldSectorRender(sg_world_sector_at(sector), qz_g2h(data)));
}
QZ_HOSTFN(qzsg_func_003c8dd0, "iii");

SgpWorldSector* qzsg_SgpWorldSectorRender(SgpWorldSector* sector) {
  SgpWorld* world = sg_current_world();
  // Null means not rendered: no current world, no callback, or a callback that returned null.
  if (!world || !world->renderCallBack) return nullptr;
  return qz_fn_call_target<SgpWorldSector*(SgpWorldSector*)>(world->renderCallBack, qz_fn_sig_parse("pp"))(sector);
}

SgpWorldSector* qzsg__sgpSectorDefaultRenderCallBack(SgpWorldSector* sector) {
  // An empty sector counts as rendered, so it does not make qzsg_SgpWorldInstance record a
  // failure.
  if (sector->numTriangles == 0) return sector;
  // The most specific pipeline wins: the sector's own, then the current world's, then the module
  // default.
  GuestAddress pipeline = sector->pipeline;
  if (!pipeline) {
    if (SgpWorld* world = sg_current_world()) pipeline = world->pipeline;
  }
  if (!pipeline) pipeline = sg_default_pipeline(kSgDefaultSectorPipeline);
  return sg_world_services().pipelineExecute(pipeline, sector, 1) ? sector : nullptr;
}
QZ_HOSTFN(qzsg__sgpSectorDefaultRenderCallBack, "pp");
GuestAddress qzsg_func_003c9640(GuestAddress sector) {
  return qz_h2g(qzsg__sgpSectorDefaultRenderCallBack(sg_world_sector_at(sector)));
}
QZ_HOSTFN(qzsg_func_003c9640, "ii");

SgpWorld* qzsg_SgpWorldSetSectorRenderCallBack(SgpWorld* world, SgpSectorRenderCallBack callback) {
  // A null callback restores the default, so this setter does not leave the world without one.
  world->renderCallBack = callback ? sg_host_fn(callback, "pp") : default_render_callback();
  return world;
}
SgpSectorRenderCallBack qzsg_SgpWorldGetSectorRenderCallBack(const SgpWorld* world) {
  // The record holds a guest address; this turns it into a function the host can call directly.
  return qz_fn_call_target<SgpWorldSector*(SgpWorldSector*)>(world->renderCallBack, qz_fn_sig_parse("pp"));
}
