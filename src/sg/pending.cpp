// Trap bodies of the scene-graph engine, which is not built yet.
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_base.h"

// ---- Used by the guest library's engine shims ----
#include "platform/runtime/bindings.h"

int qzsg_func_003cc170() { return QZPC_PENDING("qzsg_func_003cc170"); }


#include "sg/sg_engine.h"
#include "platform/runtime/bindings.h"

// ---- Start-up, world, lights, cameras and the frame show (the game kernel's calls) ----
int qzsg_func_0039b5a0(int32_t) { return QZPC_PENDING("qzsg_func_0039b5a0"); }
int qzsg_func_0039b680(const SgPdsPipeRecord*) { return QZPC_PENDING("qzsg_func_0039b680"); }
#include "sg/sg_pds_lookup.h"
void qzsg_PDSRegistryCreatePipes(GuestAddress) { QZPC_PENDING("qzsg_PDSRegistryCreatePipes"); }
int qzsg_func_00390520() { return QZPC_PENDING("qzsg_func_00390520"); }
int qzsg_func_003bbe20() { return QZPC_PENDING("qzsg_func_003bbe20"); }
int qzsg_func_003999a0() { return QZPC_PENDING("qzsg_func_003999a0"); }
int qzsg_func_003b82d0() { return QZPC_PENDING("qzsg_func_003b82d0"); }
int qzsg_func_0039b380() { return QZPC_PENDING("qzsg_func_0039b380"); }
int qzsg_SgpUVAnimPluginAttach() { return QZPC_PENDING("qzsg_SgpUVAnimPluginAttach"); }
int qzsg_func_00417470() { return QZPC_PENDING("qzsg_func_00417470"); }
int qzsg_func_003a16c0() { return QZPC_PENDING("qzsg_func_003a16c0"); }
int qzsg_func_00410360() { return QZPC_PENDING("qzsg_func_00410360"); }
int qzsg_func_00418b18(GuestAddress) { return QZPC_PENDING("qzsg_func_00418b18"); }
void* func_00490050(void*) { return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_00490050 (no body yet)", 0x490050, __builtin_return_address(0)))); }
QZ_NATIVE(0x490050, func_00490050, "pp");

// ---- Streams and object reads (the TMX reader and the asynchronous file worker) ----
void* qzsg_func_003bba90(const char*) { return reinterpret_cast<void*>(uintptr_t(QZPC_PENDING("qzsg_func_003bba90"))); }

// ---- Splines (the control-point setter) and the console driver's DMA flush ----
#include "sg/sg_dma_settings.h"
#include "sg/sg_plugin_statics.h"
void* qzsg_func_003b9a40(void*, const float*) {
  return reinterpret_cast<void*>(uintptr_t(QZPC_PENDING("qzsg_func_003b9a40")));
}
void qzsg_func_003f4a80() { QZPC_PENDING("qzsg_func_003f4a80"); }

// ---- Materials, meshes, pipelines and atomics as worlds use them ----
#include "sg/sg_world.h"
namespace sg_world_pending {
int pending_device_data_attach() { return QZPC_PENDING("qzsg_func_003d4c70"); }
bool pending_native_geometry_read(SgStream*, void*) { return QZPC_PENDING("qzsg_func_003ce560"); }
bool pending_native_sector_read(SgStream*, void*) { return QZPC_PENDING("qzsg__sgpWorldSectorNativeRead"); }
GuestAddress pending_mesh_cache(void*, bool) { return QZPC_PENDING("the device data plug-in's mesh cache"); }
GuestAddress pending_entry_packet(GuestAddress) { return QZPC_PENDING("the instanced-data entry's packet"); }
uint32_t pending_platform_word(bool) { return QZPC_PENDING("the native data platform words"); }
GuestAddress pending_mesh_cache_remake(void*, bool, uint32_t) { return QZPC_PENDING("qzsg_func_003ce050"); }
}  // namespace sg_world_pending

// ---- Pipelines and native instance data (what atomics call, sg/sg_atomic.h) ----
struct SgpGeometry;


// ---- The collision plug-in's tree readers ----
#include "sg/sg_coll_tree.h"
GuestAddress qzsg_func_0038fd30(SgStream*) { return static_cast<GuestAddress>(QZPC_PENDING("qzsg_func_0038fd30")); }
GuestAddress qzsg_func_0038fe90(SgStream*, int32_t, int32_t, const SgBBox*, int32_t*) {
  return static_cast<GuestAddress>(QZPC_PENDING("qzsg_func_0038fe90"));
}
int func_0046bd00(GuestAddress, GuestAddress) {
  return qzpc_trap("func_0046bd00 (no body yet)", 0x46BD00, __builtin_return_address(0));
}
QZ_NATIVE(0x46BD00, func_0046bd00, "iii");
