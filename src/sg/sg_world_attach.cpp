// The world family's attachment to the engine: the engine modules of materials, meshes, geometry,
// clumps, lights, sectors, worlds and binary worlds, and the world-object extensions of cameras,
// atomics, clumps and lights with the mesh, native-data and rights-to-render stream plug-ins.
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_engine.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_world.h"

namespace {

// Turns a host function into a guest address that the registries can store; the signature must
// match the function's real parameters.
template <class F>
GuestAddress h(F* f, const char* signature) {
  return sg_host_fn(f, signature);
}
// The first letter is the result and the rest are the parameters, p for a pointer and i for an
// integer: "ppii" returns a pointer and takes a pointer and two integers.
constexpr const char* kModule = "ppii";
// Used for the stream writers as well as the readers, since both take the same parameters.
constexpr const char* kRead = "ppipii";
constexpr const char* kSize = "ipii";

}  // namespace

// Registers the per-object extensions first, then the stream plug-ins. A failure does not stop the
// sequence or undo earlier registrations; it only turns the final result into 0.
int qzsg__sgpWorldObjRegisterExtensions() {
  bool ok = true;
  // Remembers whether any registration returned a negative offset and hands the offset back
  // unchanged, so a later success cannot hide an earlier failure.
  auto keep = [&](int32_t offset) {
    ok = ok && offset >= 0;
    return offset;
  };
  // The same plug-in id serves the engine globals and the camera, atomic, clump and light
  // extensions, each registered with its own object type. The globals hold the pass counter and
  // the tie free list that the world-object code shares.
  keep(qzsg_SgEngineRegisterPlugin(sizeof(WorldObjGlobals), kSgpWorldObjPluginId, h(&WorldObjectOpen, kModule),
                                   h(&WorldObjectClose, kModule)));
  const int32_t camera = keep(qzsg_SgCameraRegisterPlugin(sizeof(WorldCameraExt), kSgpWorldObjPluginId,
                                                          h(&qzsg_WorldInitCameraExt, kModule),
                                                          h(&WorldDeInitCameraExt, kModule),
                                                          h(&qzsg_WorldCopyCameraExt, "pppii")));
  // The accessors add this word to an object's address to find its extension, so it must be
  // written before the first camera is created. The same holds for the three words below.
  qz_guest_write32(kSgWorldCameraExtWord, uint32_t(camera));
  const int32_t atomic = keep(qzsg_SgpAtomicRegisterPlugin(sizeof(WorldAtomicExt), kSgpWorldObjPluginId,
                                                           h(&WorldInitAtomicExt, kModule),
                                                           h(&WorldDeInitAtomicExt, kModule),
                                                           h(&WorldCopyAtomicExt, "pppii")));
  // A negative offset is stored too, but the function then returns 0, so the word must not be used
  // after a failed attachment.
  qz_guest_write32(kSgWorldAtomicExtWord, uint32_t(atomic));
  const int32_t clump = keep(qzsg_SgpClumpRegisterPlugin(sizeof(WorldClumpExt), kSgpWorldObjPluginId,
                                                         h(&WorldInitClumpExt, kModule), h(&WorldDeInitClumpExt, kModule),
                                                         h(&WorldCopyClumpExt, "pppii")));
  qz_guest_write32(kSgWorldClumpExtWord, uint32_t(clump));
  const int32_t light = keep(qzsg_SgpLightRegisterPlugin(sizeof(WorldLightExt), kSgpWorldObjPluginId,
                                                         h(&qzsg_WorldInitLightExt, kModule),
                                                         h(&WorldDeInitLightExt, kModule),
                                                         h(&qzsg_WorldCopyLightExt, "pppii")));
  qz_guest_write32(kSgWorldLightExtWord, uint32_t(light));
  // Mesh and native-data streams on geometry and world sectors.
  keep(qzsg_func_003c2b70(0, kSgpMeshStreamPluginId, 0, 0, 0));
  // Zero bytes and no constructor, destructor or copy: the id reserves no room in the object and
  // exists here to carry the stream functions attached under it below.
  keep(qzsg_SgpWorldSectorRegisterPlugin(0, kSgpMeshStreamPluginId, 0, 0, 0));
  // Read, write and size go in together under the id registered above; the size function returns
  // an integer and therefore needs its own signature.
  keep(qzsg_func_003c2ba0(kSgpMeshStreamPluginId, h(&qzsg_readGeometryMesh, kRead), h(&qzsg_writeGeometryMesh, kRead),
                          h(&sizeGeometryMesh, kSize)));
  keep(qzsg_SgpWorldSectorRegisterPluginStream(kSgpMeshStreamPluginId, h(&qzsg_readSectorMesh, kRead),
                                               h(&qzsg_writeSectorMesh, kRead), h(&qzsg_sizeSectorMesh, kSize)));
  // Native data follows the same pattern under a separate id, so its stream functions stay apart
  // from the mesh ones.
  keep(qzsg_func_003c2b70(0, kSgpNativeStreamPluginId, 0, 0, 0));
  keep(qzsg_SgpWorldSectorRegisterPlugin(0, kSgpNativeStreamPluginId, 0, 0, 0));
  keep(qzsg_func_003c2ba0(kSgpNativeStreamPluginId, h(&qzsg_readGeometryNative, kRead), h(&writeGeometryNative, kRead),
                          h(&sizeGeometryNative, kSize)));
  keep(qzsg_SgpWorldSectorRegisterPluginStream(kSgpNativeStreamPluginId, h(&qzsg_readWorldSectorNative, kRead),
                                               h(&writeWorldSectorNative, kRead), h(&sizeWorldSectorNative, kSize)));
  // Rights to render on atomics, worlds, world sectors and materials.
  keep(qzsg_SgpAtomicRegisterPlugin(0, kSgpRightsPluginId, 0, 0, 0));
  // The rights data also takes no extension bytes of its own in the four object types; each gets
  // its own three stream functions under the shared id.
  keep(qzsg_SgpAtomicRegisterPluginStream(kSgpRightsPluginId, h(&qzsg__sgpReadAtomicRights, kRead),
                                          h(&qzsg__sgpWriteAtomicRights, kRead), h(&qzsg__sgpSizeAtomicRights, kSize)));
  keep(qzsg_SgpWorldRegisterPlugin(0, kSgpRightsPluginId, 0, 0, 0));
  keep(qzsg_SgpWorldRegisterPluginStream(kSgpRightsPluginId, h(&qzsg__sgpReadWorldRights, kRead),
                                         h(&qzsg__sgpWriteWorldRights, kRead), h(&qzsg__sgpSizeWorldRights, kSize)));
  keep(qzsg_SgpWorldSectorRegisterPlugin(0, kSgpRightsPluginId, 0, 0, 0));
  keep(qzsg_SgpWorldSectorRegisterPluginStream(kSgpRightsPluginId, h(&qzsg__sgpReadSectRights, kRead),
                                               h(&qzsg__sgpWriteSectRights, kRead), h(&qzsg__sgpSizeSectRights, kSize)));
  keep(qzsg_SgpMaterialRegisterPlugin(0, kSgpRightsPluginId, 0, 0, 0));
  keep(qzsg_SgpMaterialRegisterPluginStream(kSgpRightsPluginId, h(&qzsg__sgpReadMaterialRights, kRead),
                                            h(&qzsg__sgpWriteMaterialRights, kRead),
                                            h(&qzsg__sgpSizeMaterialRights, kSize)));
  return ok ? 1 : 0;
}

// Registers the engine modules, then the extensions that build on them, and last attaches the
// device data. Returns 1 only if every stage succeeded.
int qzsg_SgpWorldPluginAttach() {
  // One row per engine module: the bytes it asks for in the engine's globals, its id, and the
  // functions that open and close it.
  struct Module {
    int32_t size;
    uint32_t id;
    void* (*open)(void*, int32_t, int32_t);
    void* (*close)(void*, int32_t, int32_t);
  };
  // Rows are registered from top to bottom. A size of 0, as for sectors and binary worlds, asks
  // for no global storage but still registers open and close.
  const Module modules[] = {
      {4, kSgMaterialPlugin, qzsg__sgpMaterialOpen, qzsg__sgpMaterialClose},
      {48, kSgMeshPluginId, qzsg__sgpMeshOpen, qzsg__sgpMeshClose},
      {4, kSgGeometryPluginId, qzsg__sgpGeometryOpen, qzsg__sgpGeometryClose},
      {8, kSgpClumpPlugin, qzsg__sgpClumpOpen, qzsg__sgpClumpClose},
      {4, kSgpLightPlugin, qzsg__sgpLightOpen, qzsg__sgpLightClose},
      {0, kSgpSectorPluginId, qzsg__sgpSectorOpen, qzsg__sgpSectorClose},
      {12, kSgpWorldPluginId, WorldOpen, WorldClose},
      {0, kSgpBinaryWorldPluginId, qzsg__sgpBinaryWorldOpen, qzsg__sgpBinaryWorldClose},
  };
  bool ok = true;
  // The registration stands to the left of && ok, so it runs even after a failure. If the second
  // module returns -1, the other six are still registered and ok stays false.
  for (const Module& m : modules)
    ok = qzsg_SgEngineRegisterPlugin(m.size, m.id, h(m.open, kModule), h(m.close, kModule)) >= 0 && ok;
  // Here the order does short-circuit: a failed module skips the extensions, and a failed
  // extension step skips what comes after it, including the device data.
  return ok && qzsg__sgpWorldObjRegisterExtensions() && qzsg__sgpClumpRegisterExtensions() &&
                 sg_world_services().deviceDataAttach()
             ? 1
             : 0;
}

// The attachment that the game's engine start-up performs.
int qzsg_func_003ca430() { return qzsg_SgpWorldPluginAttach(); }
