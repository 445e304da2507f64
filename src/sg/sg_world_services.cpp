// What worlds use of materials, textures, meshes, pipelines and atomics, gathered in one table so
// that tests can stand in for the parts they do not exercise.
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_generate.h"
#include "sg/sg_texture.h"
#include "sg/sg_world.h"

namespace sg_world_pending {
void pending_material_list_init(GuestAddress);
void pending_material_list_deinit(GuestAddress);
bool pending_material_list_read(SgStream*, GuestAddress);
bool pending_material_list_write(GuestAddress, SgStream*);
uint32_t pending_material_list_size(GuestAddress);
void pending_material_set_texture(GuestAddress, GuestAddress);
bool pending_pipeline_execute(GuestAddress, void*, int32_t);
GuestAddress pending_pipeline_lookup(uint32_t);
int pending_device_data_attach();
bool pending_atomic_sphere(GuestAddress, SgSphere*);
void pending_atomic_render(GuestAddress);
GuestAddress pending_atomic_render_frame(GuestAddress);
GuestAddress pending_atomic_pipeline(GuestAddress);
void pending_pipeline_owner(GuestAddress, uint32_t*, uint32_t*);
}  // namespace sg_world_pending

namespace {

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

}  // namespace

SgWorldServices& sg_world_services() {
  using namespace sg_world_pending;
  static SgWorldServices s{pending_material_list_init,  pending_material_list_deinit, pending_material_list_read,
                           pending_material_list_write, pending_material_list_size,   pending_material_set_texture,
                           material_texture,            material_pipeline,            texture_raster,
                           build_mesh_create,           build_mesh_add,               build_mesh_destroy,
                           mesh_optimise,               mesh_destroy,                 pending_pipeline_execute,
                           pending_pipeline_lookup,     pending_device_data_attach,   pending_atomic_sphere,
                           pending_atomic_render,       pending_atomic_render_frame,  pending_atomic_pipeline,
                           pending_pipeline_owner};
  return s;
}
