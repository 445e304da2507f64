// What worlds use of materials, textures, meshes, pipelines and atomics, gathered in one table so
// that tests can stand in for the parts they do not exercise.
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_cache.h"
#include "sg/sg_mesh_generate.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_texture.h"
#include "sg/sg_world.h"


namespace {

// Adapts the material, mesh, pipeline, atomic and clump functions to one table of function
// pointers that world code calls through. Most wrappers turn guest addresses into typed host
// pointers on the way in and turn results back into guest addresses or plain success flags. The
// mesh-cache wrappers first look up the word that holds an object's cache, and treat a missing
// word as an empty cache. sg_world_services builds the table on its first call and then hands out
// that same table.
SgpMaterialList* list_at(GuestAddress list) { return qz_guest_ptr<SgpMaterialList>(list); }
void list_init(GuestAddress list) { qzsg__sgpMaterialListInitialize(list_at(list)); }
void list_deinit(GuestAddress list) { qzsg__sgpMaterialListDeinitialize(list_at(list)); }
bool list_read(SgStream* s, GuestAddress list) { return qzsg__sgpMaterialListStreamRead(s, list_at(list)) != nullptr; }
bool list_write(GuestAddress list, SgStream* s) { return qzsg__sgpMaterialListStreamWrite(list_at(list), s) != nullptr; }
uint32_t list_size(GuestAddress list) { return qzsg__sgpMaterialListStreamGetSize(list_at(list)); }
void set_texture(GuestAddress m, GuestAddress t) { qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(m), qz_g2h(t)); }
GuestAddress material_texture(GuestAddress m) { return qz_guest_ptr<SgpMaterial>(m)->texture; }
GuestAddress material_pipeline(GuestAddress m) { return qz_guest_ptr<SgpMaterial>(m)->pipeline; }
GuestAddress texture_raster(GuestAddress t) { return qz_guest_ptr<SgTexture>(t)->raster; }
GuestAddress build_mesh_create(uint32_t n) { return qz_h2g(qzsg__sgpBuildMeshCreate(n)); }
bool build_mesh_add(GuestAddress bm, GuestAddress material, uint16_t v0, uint16_t v1, uint16_t v2, uint16_t index,
                    uint16_t texture, uint16_t raster, uint16_t pipeline) {
  return qzsg__sgpBuildMeshAddTriangle(qz_guest_ptr<SgpBuildMesh>(bm), material, v0, v1, v2, index, texture, raster,
                                       pipeline) != nullptr;
}
void build_mesh_destroy(GuestAddress bm) { qzsg__sgpBuildMeshDestroy(qz_guest_ptr<SgpBuildMesh>(bm)); }
GuestAddress mesh_optimise(GuestAddress bm, uint32_t flags) {
  return qz_h2g(qzsg__sgpMeshOptimise(qz_guest_ptr<SgpBuildMesh>(bm), flags));
}
void mesh_destroy(GuestAddress header) { qzsg__sgpMeshDestroy(qz_guest_ptr<SgpMeshHeader>(header)); }

// Copies the sphere out, so the caller holds no pointer into the atomic. On false, out is left
// untouched.
bool atomic_sphere(GuestAddress a, SgSphere* out) {
  const SgSphere* s = qzsg_SgpAtomicGetWorldBoundingSphere(qz_guest_ptr<SgpAtomic>(a));
  if (!s) return false;
  *out = *s;
  return true;
}
// A null object is passed on as guest address 0, without going through the address conversion.
bool pipeline_execute(GuestAddress pipeline, void* object, int32_t heapReset) {
  return sgx_pipeline_execute(pipeline, object ? qz_h2g(object) : 0, heapReset) != 0;
}
void pipeline_owner(GuestAddress pipeline, uint32_t* id, uint32_t* data) {
  const SgxPipeline* p = sgx<SgxPipeline>(pipeline);
  *id = p->pluginId;
  *data = p->pluginData;
}
// Console-native data through the mesh-cache plug-in.
bool native_geometry_read(SgStream* s, void* g) { return qzsg_func_003ce560(s, g) != 0; }
bool native_sector_read(SgStream* s, void* ws) { return qzsg__sgpWorldSectorNativeRead(s, ws) != 0; }
// The flag must match the object's kind, since an untyped pointer cannot show whether it is a
// sector or a geometry.
GuestAddress cache_word(void* object, bool sector) {
  return sector ? sg_mesh_cache_word_sector(object) : sg_mesh_cache_word_geometry(object);
}
// 0 means either that the object has no cache word or that the word is empty; callers cannot tell
// the two apart.
GuestAddress mesh_cache(void* object, bool sector) {
  const GuestAddress w = cache_word(object, sector);
  return w ? qz_guest_read32(w) : 0;
}
uint32_t platform_word(bool) { return kSgNativePlatform; }
// The remake call returns the address of a word, not the cache itself, so the result is read
// through it.
GuestAddress mesh_cache_remake(void* object, bool sector, uint32_t count) {
  const GuestAddress w = cache_word(object, sector);
  return w ? qz_guest_read32(qzsg_func_003ce050(w, count)) : 0;
}

// A light or camera from its link in a clump's list: the link lies in its clump extension.
GuestAddress clump_member(GuestAddress link, bool camera) {
  // Lights and cameras keep their clump extension at different offsets, so a wrong flag gives a
  // wrong address. With an extension offset of 0x40 and a link 4 bytes into it, a link at 0x1044
  // belongs to the object at 0x1000.
  const uint32_t ext = qz_guest_read32(camera ? kSgClumpCameraExtOffset : kSgClumpLightExtOffset);
  return link - offsetof(SgpClumpExtension, link) - ext;
}

}  // namespace

// Returns a reference that can be written to, so an entry replaced by one caller is replaced for
// all until it is put back.
SgWorldServices& sg_world_services() {
  // The entries are matched by position, so their order must follow the members of
  // SgWorldServices. Two neighbours of the same type, such as the material texture and pipeline
  // getters, could be swapped without a compile error.
  static SgWorldServices s{list_init,                   list_deinit,                  list_read,
                           list_write,                  list_size,                    set_texture,
                           material_texture,            material_pipeline,            texture_raster,
                           build_mesh_create,           build_mesh_add,               build_mesh_destroy,
                           mesh_optimise,               mesh_destroy,                 pipeline_execute,
                           qzsg_func_0039b6e0,          qzsg__sgxWorldDevicePluginAttach,   atomic_sphere,
                           sg_world_atomic_render,      sg_world_atomic_render_frame_word, sg_world_atomic_pipeline,
                           pipeline_owner,              clump_member,                 native_geometry_read,
                           native_sector_read,          mesh_cache,                   sg_native_entry_packet,
                           platform_word,               mesh_cache_remake};
  return s;
}
