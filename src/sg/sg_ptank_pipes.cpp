// The particle-tank plug-in's pipeline set: made at engine open, destroyed at engine close. The
// pipelines are never executed (tanks draw through GL directly); a builder that fails leaves its
// word 0 and the open goes on. Beside them the console select step, fast-instance step and
// register-word helpers, and the console data they read.
#include <cstring>
#include <initializer_list>

#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_ps2all.h"
#include "sg/sg_ptank.h"
#include "sg/sg_ptank_instance.h"
#include "sg/sg_texture.h"

// Console callbacks of the material pipelines that are not built yet (trap bodies).
int32_t qzsg_func_003d0850(void* pipeData);
int32_t qzsg_func_003a6570(void* nodeData, void* atomic);
int32_t qzsg_func_003a7970(void* nodeData, void* atomic);
// The 2D object pipeline's object set-up (not built yet: a trap body).
int32_t qzsg_func_003a6df0(void* nodeData, void* matrix);

namespace {

// ---- Console functions this program does not have: reaching one stops the run ----

int32_t absent(const char* what, const void* caller) { return qzpc_trap(what, 0, caller); }

// The return address is taken here and not inside absent, so the trap reports who called the node
// body. The stubs below do the same.
int32_t node_body(void*, void*) { return absent("particle-tank node body", __builtin_return_address(0)); }
int32_t bridge_2d(void*) { return absent("qzsg_func_003a6650 (particle-tank 2D bridge)", __builtin_return_address(0)); }
int32_t bridge_3d(void*) { return absent("qzsg_func_003a7a30 (particle-tank 3D bridge)", __builtin_return_address(0)); }
int32_t object_set_up_3d(void*, void*) {
  return absent("qzsg_func_003a8180 (particle-tank 3D object set-up)", __builtin_return_address(0));
}
int32_t object_set_up_plain(void*, void*) {
  return absent("qzsg_func_003a8d20 (particle-tank object set-up)", __builtin_return_address(0));
}
// The select step puts this stub in instance slot 0, so its parameters must match
// kSgPTankSetupSignature.
void console_setup(void*, void*, int32_t, int32_t, int32_t) {
  absent("particle-tank console setup step", __builtin_return_address(0));
}

}  // namespace

// The console position templates and the two writers the console select step stores that this
// program does not have.
#define QZ_PTANK_ABSENT_POSITION(name)                                        \
  void name(SgPTankStream*, const float*, const float*, int32_t, void*) {     \
    absent(#name " (console position template)", __builtin_return_address(0)); \
  }
// Each template has a body of its own, so the select step stores a distinct address per flag
// combination and the trap message names the template that was reached.
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosCCPM)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosCCPM, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosNCPM)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosNCPM, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosCCCSNR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosCCCSNR, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosNCCSNR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosNCCSNR, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosCCPSPR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosCCPSPR, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosNCPSPR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosNCPSPR, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosCCCSPR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosCCCSPR, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosNCCSPR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosNCCSPR, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosCCPSNR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosCCPSNR, "vpppip");
QZ_PTANK_ABSENT_POSITION(qzsg_sgpPTankGsInsPosNCPSNR)
QZ_HOSTFN(qzsg_sgpPTankGsInsPosNCPSNR, "vpppip");
// Selected for tanks with the kPTankTwoUVs flag; the other UV flags lead to different writers.
void qzsg_sgpPTankGsInsUV2(SgPTankStream*, int32_t, void*) {
  absent("qzsg_sgpPTankGsInsUV2 (console writer)", __builtin_return_address(0));
}
QZ_HOSTFN(qzsg_sgpPTankGsInsUV2, "vpip");
void qzsg_sgpPTankGsInsColorPP(SgPTankStream*, int32_t, void*) {
  absent("qzsg_sgpPTankGsInsColorPP (console writer)", __builtin_return_address(0));
}
QZ_HOSTFN(qzsg_sgpPTankGsInsColorPP, "vpip");

namespace {

// ---- Console data: this program's own, made once per guest memory ----

struct ClusterDefinition {
  // Guest addresses are 32 bits wide, so name and attributeSet are words of guest memory and not
  // host pointers.
  GuestAddress name;
  uint32_t stride;
  uint32_t defaultAttributes;
  GuestAddress attributeSet;
};
// Definitions are allocated with this size and read in place from guest memory, so a new field or
// padding would break the four-word layout.
static_assert(sizeof(ClusterDefinition) == 16);

// Holds guest addresses, which mean nothing once guest memory is set up again; forget_data
// therefore empties it at each guest init, and the next request builds the data anew.
SgPTankConsoleData gData{};
void forget_data() { gData = SgPTankConsoleData{}; }
const bool kDataHookRegistered = (qz_guest_on_init(forget_data), true);

// Copies a host string with its terminator into guest memory. A failed allocation gives 0 and
// nothing is written.
GuestAddress port_text(const char* s) {
  const GuestAddress t = qz_gport_alloc(uint32_t(std::strlen(s)) + 1, 4);
  if (t) std::strcpy(static_cast<char*>(qz_g2h(t)), s);
  return t;
}

// ALPHA words ((A - B) x C >> 7) + D: A, B, D of 0 source colour, 1 destination colour, 2 zero;
// C of 0 source alpha, 1 destination alpha, 2 the fixed alpha (bits 32 to 39).
constexpr uint64_t alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint64_t fix = 0) {
  // Example: alpha(0, 1, 0, 1) is 0 + 4 + 0 + 64 = 0x44, source minus destination, times source
  // alpha, plus destination. A fixed alpha of 0x80 shifted right by 7 is a factor of one.
  return a | b << 2 | c << 4 | d << 6 | fix << 32;
}
// Marks a blend pair with no ALPHA word. The table's real words use only bits 0 to 7 and 32 to 39,
// so all ones cannot collide with one of them.
constexpr uint64_t kNone = ~uint64_t{0};
// Rows: destination blend 1 zero, 2 one, 5 source alpha, other (inverse source alpha), 7 destination
// alpha, 8 inverse destination alpha. Columns: source blend 1, 2, 5 or other, 6, 7, 8.
constexpr uint64_t kBlendTable[6][6] = {
    {alpha(2, 2, 0, 2), alpha(0, 2, 2, 2, 0x80), alpha(0, 2, 0, 2), alpha(2, 0, 0, 0), alpha(0, 2, 1, 2), kNone},
    {alpha(2, 2, 0, 1), alpha(0, 2, 2, 1), alpha(0, 2, 0, 1), kNone, alpha(0, 2, 1, 1), kNone},
    {alpha(1, 2, 0, 2), alpha(1, 2, 0, 0), kNone, alpha(1, 0, 0, 0), kNone, kNone},
    {alpha(2, 1, 0, 1), kNone, alpha(0, 1, 0, 1), kNone, kNone, kNone},
    {alpha(1, 2, 1, 2), alpha(1, 2, 1, 0), kNone, kNone, kNone, alpha(1, 0, 1, 0)},
    {alpha(2, 1, 1, 1), kNone, kNone, kNone, alpha(0, 1, 1, 1), kNone},
};

// Fills d step by step and returns false as soon as something needed is missing. The caller then
// drops d, so half-made data is never published.
bool make_data(SgPTankConsoleData& d) {
  d.nodeDefinition = sg_ps2_node_definition("PS2PTank", sg_host_fn(&node_body, "ipp"), 0, 0);
  const GuestAddress set = port_text(kSgPs2AllMatAttributeSet);
  // D2 is the only one registered as a standard cluster (type 4), which wants 0x4000.
  static constexpr uint32_t kAttributes[4] = {0x6C000000, 0x6C004000, 0x6C000000, 0x6C000000};
  // The four definitions differ in name and attributes but share one attribute set text and a
  // stride of 16. The builders refer to them by index, so their order matters.
  for (int i = 0; i < 4; ++i) {
    static const char* const kNames[4] = {"PTank cluster 1", "PTank cluster 2", "PTank cluster 3", "PTank cluster 4"};
    d.clusters[i] = qz_gport_alloc(sizeof(ClusterDefinition), 16);
    if (!d.clusters[i]) return false;
    *qz_guest_ptr<ClusterDefinition>(d.clusters[i]) = {port_text(kNames[i]), 16, kAttributes[i], set};
  }
  // The console's vector-unit code has no place here: four empty entries each.
  d.codeArray2D = qz_gport_alloc(16, 16);
  d.codeArray3D = qz_gport_alloc(16, 16);
  d.blendTable = qz_gport_alloc(sizeof kBlendTable, 16);
  d.matrixCallbacks = qz_gport_alloc(16, 16);
  // All addresses are tested together here because the copies below write through them.
  if (!d.nodeDefinition || !set || !d.codeArray2D || !d.codeArray3D || !d.blendTable || !d.matrixCallbacks)
    return false;
  // The order is that of the callback record: allocation, creation, render, then a closing 0. The
  // signature strings must match those the functions are registered with.
  const GuestAddress matrixSteps[4] = {sg_host_fn(&qzsg_func_003a9c70, "iiiii"),
                                       sg_host_fn(&qzsg__sgpPTankGsClonePipeCreateCallBack, "iiiiii"),
                                       sg_host_fn(&qzsg_func_003a9f40, "pp"), 0};
  std::memcpy(qz_g2h(d.matrixCallbacks), matrixSteps, sizeof matrixSteps);
  std::memset(qz_g2h(d.codeArray2D), 0, 16);
  std::memset(qz_g2h(d.codeArray3D), 0, 16);
  // Rows are stored one after another, 6 x 6 words of 8 bytes, 288 bytes in all. The lookup in
  // qzsg_func_003a2bb0 relies on this layout.
  std::memcpy(qz_g2h(d.blendTable), kBlendTable, sizeof kBlendTable);
  return true;
}

// ---- Builders ----

// A 16-byte copy of a console cluster definition with its default attributes set, in a module
// static of guest memory of its own (the node compares clusters by address).
enum CopySlot : int { k2DType8, k2DType4, k2DType6, k2DType7, k3DType4, k3DType6, k3DType7, kCopies };
// One guest block per CopySlot, allocated on first use and kept. Building a pipeline again
// rewrites the same block, so its address stays the same until guest memory is set up anew.
GuestAddress gCopies[kCopies] = {};
void forget_copies() {
  for (auto& c : gCopies) c = 0;
}
const bool kCopiesHookRegistered = (qz_guest_on_init(forget_copies), true);

// Returns 0 when the block cannot be allocated or the source definition is missing, which
// material_pipeline takes as a failed build.
GuestAddress cluster_copy(int slot, GuestAddress from, uint32_t (*attributes)(uint32_t)) {
  if (!gCopies[slot]) gCopies[slot] = qz_gport_alloc(sizeof(ClusterDefinition), 16);
  if (!gCopies[slot] || !from) return 0;
  // The change is made on a local copy, so the shared console definition keeps its attributes for
  // the other registrations made from it.
  ClusterDefinition c = *qz_guest_ptr<ClusterDefinition>(from);
  c.defaultAttributes = attributes(c.defaultAttributes);
  *qz_guest_ptr<ClusterDefinition>(gCopies[slot]) = c;
  return gCopies[slot];
}
uint32_t or_d(uint32_t a) { return a | 0xD; }
// Clears bit 13 and sets the low 0xD bits, leaving the rest alone: 0x6C004000 becomes 0x6C00400D,
// so the 0x4000 of the standard cluster survives.
uint32_t d2_attributes(uint32_t a) { return (a & ~0x200Du) | 0xD; }
// Ignores the source attributes and gives a fixed word, unlike the two functions above, which keep
// most of the source bits.
uint32_t attributes_640(uint32_t) { return 0x6400000D; }
uint32_t attributes_6c0(uint32_t) { return 0x6C00000D; }

// One cluster to add to a node: cluster_copy takes slot, from and attributes, and the finished
// copy is registered under type.
struct Registration {
  int slot;
  int from;  // index into the console data's clusters
  uint32_t (*attributes)(uint32_t);
  uint32_t type;
};
struct MaterialSettings {
  Registration clusters[4];
  int clusterCount;
  int32_t stride, points;
  uint32_t bufferValue;
  // A pointer to member and not an address, because the code arrays may not exist yet when the
  // static tables are made. It is resolved against the console data during the build.
  GuestAddress SgPTankConsoleData::*codeArray;
  GuestAddress instance, bridge;
};

// One node of `def` in a fresh pipeline, unlocked; 0 when a step failed.
GuestAddress one_node(GuestAddress def, GuestAddress* node) {
  const GuestAddress p = sg_ps2_single_node_pipeline(def, kSgPTankPluginId, 0, nullptr, 0);
  *node = p ? qzsg_SgxPipelineFindNodeByName(p, static_cast<const char*>(qz_g2h(sgx<SgxNodeDef>(def)->name)), 0, 0) : 0;
  // The pipeline can come back with *node still 0 when the name is not found, so callers must test
  // both and destroy the pipeline in that case.
  return p;
}
// Destroys a half-built pipeline, if there is one, and returns 0 so that a builder can fail in a
// single return statement.
GuestAddress failed(GuestAddress p) {
  if (p) qzsg__sgxPipelineDestroy(p);
  return 0;
}

// Builds one node, registers the clusters on it, then sets sizes, code array and callbacks. Each
// step must succeed; the first failure destroys the pipeline and gives 0.
GuestAddress material_pipeline(const MaterialSettings& s) {
  // The data may be empty after a failed build. Its cluster addresses are then 0, cluster_copy
  // returns 0 and the pipeline is given up in the loop below.
  const SgPTankConsoleData& d = sg_ptank_console_data_ready();
  GuestAddress node = 0;
  const GuestAddress p = one_node(qzsg_func_003d3a80(), &node);
  if (!p || !node) return failed(p);
  for (int i = 0; i < s.clusterCount; ++i) {
    const Registration& r = s.clusters[i];
    const GuestAddress copy = cluster_copy(r.slot, d.clusters[r.from], r.attributes);
    if (!copy || !qzsg_func_003d3130(node, copy, r.type)) return failed(p);
  }
  // The chain stops at the first setter that returns 0, so later setters do not run on a node that
  // has already failed. Callback 2 is common to both material pipelines, while 3 and 4 come from
  // the settings.
  const bool ok = qzsg_func_003d3780(node, s.stride, s.points) && qzsg_func_003d38e0(node, s.bufferValue) &&
                  qzsg_func_003d3920(node, d.*s.codeArray, 4) &&
                  qzsg_func_003d39a0(node, 2, sg_host_fn(&qzsg_func_003d0850, "ip")) &&
                  qzsg_func_003d39a0(node, 3, s.instance) && qzsg_func_003d39a0(node, 4, s.bridge);
  return ok ? p : failed(p);
}

// A groupMaterial of 0 is allowed: the pipeline is then made without one. This covers both the
// plain object pipeline and a material builder that failed earlier.
GuestAddress object_pipeline(GuestAddress setUp, GuestAddress groupMaterial) {
  GuestAddress node = 0;
  const GuestAddress p = one_node(qzsg_func_003cfa70(), &node);
  if (!p || !node || !qzsg_func_003cf9b0(node, 1, setUp)) return failed(p);
  if (groupMaterial && !qzsg_func_003cfa30(node, groupMaterial)) return failed(p);
  return p;
}

// Reads a pipeline word from a set that is still being filled. A missing set, or a slot not yet
// stored, reads as 0.
GuestAddress set_word(GuestAddress set, int slot) { return set ? qz_guest_read32(set + 4 * uint32_t(slot)) : 0; }

// Maps a blend factor to a row of kBlendTable. Values not listed share row 3, so the result stays
// within 0 to 5 for any input.
uint32_t dst_row(uint32_t b) { return b == 1 ? 0 : b == 2 ? 1 : b == 5 ? 2 : b == 7 ? 4 : b == 8 ? 5 : 3; }
// Same for the columns, but here 5 and unlisted values share column 2 and 6 has column 3.
uint32_t src_column(uint32_t b) { return b == 1 ? 0 : b == 2 ? 1 : b == 6 ? 3 : b == 7 ? 4 : b == 8 ? 5 : 2; }

}  // namespace

// Gives the data as it stands, possibly empty, without building it. Use the ready variant where
// the addresses are needed.
SgPTankConsoleData& sg_ptank_console_data() { return gData; }

// Builds the data on first request. nodeDefinition serves as the sign that it is complete, which
// holds because a local struct is filled first and copied only on success. After a failure the
// fields stay 0 and the next call tries again.
const SgPTankConsoleData& sg_ptank_console_data_ready() {
  if (!gData.nodeDefinition) {
    SgPTankConsoleData made{};
    if (make_data(made)) gData = made;
  }
  return gData;
}

// The 2D material pipeline. Types 8 and 6 both start from cluster 0 but need different attributes,
// 0x6C00000D and 0x6400000D, so each has a copy slot of its own.
GuestAddress qzsg_func_003a6ba0(GuestAddress) {
  static const MaterialSettings k2D = {
      {{k2DType8, 0, or_d, 8}, {k2DType4, 1, d2_attributes, 4}, {k2DType6, 0, attributes_640, 6},
       {k2DType7, 2, attributes_6c0, 7}},
      4, 4, 53, 212, &SgPTankConsoleData::codeArray2D, 0, 0};
  // The static table holds only the fixed settings; the two callback addresses are filled into
  // this copy on each call.
  MaterialSettings s = k2D;
  s.instance = sg_host_fn(&qzsg_func_003a6570, "ipp");
  s.bridge = sg_host_fn(&bridge_2d, "ip");
  return material_pipeline(s);
}
QZ_HOSTFN(qzsg_func_003a6ba0, "ii");

// The 3D counterpart, with three clusters and no type 8. Types 6 and 7 use cluster copies separate
// from the 2D ones, with the two fixed attribute words swapped between the types.
GuestAddress qzsg_func_003a7f80(GuestAddress) {
  static const MaterialSettings k3D = {
      {{k3DType4, 1, d2_attributes, 4}, {k3DType6, 3, attributes_6c0, 6}, {k3DType7, 2, attributes_640, 7}},
      3, 3, 80, 240, &SgPTankConsoleData::codeArray3D, 0, 0};
  MaterialSettings s = k3D;
  s.instance = sg_host_fn(&qzsg_func_003a7970, "ipp");
  s.bridge = sg_host_fn(&bridge_3d, "ip");
  return material_pipeline(s);
}
QZ_HOSTFN(qzsg_func_003a7f80, "ii");

// Reads the 2D material pipeline from the set, so that slot must be stored before this runs. If it
// is 0, the object pipeline is still made, without a group material.
GuestAddress qzsg_func_003a7160(GuestAddress set) {
  return object_pipeline(sg_host_fn(&qzsg_func_003a6df0, "ipp"), set_word(set, kPTankPipe2DMaterial));
}
QZ_HOSTFN(qzsg_func_003a7160, "ii");

GuestAddress qzsg_func_003a8500(GuestAddress set) {
  return object_pipeline(sg_host_fn(&object_set_up_3d, "ipp"), set_word(set, kPTankPipe3DMaterial));
}
QZ_HOSTFN(qzsg_func_003a8500, "ii");

GuestAddress qzsg_func_003a92d0(GuestAddress) { return object_pipeline(sg_host_fn(&object_set_up_plain, "ipp"), 0); }
QZ_HOSTFN(qzsg_func_003a92d0, "ii");

// Needs no node look-up or further set-up: the tank's own node definition alone makes the
// pipeline.
GuestAddress qzsg_func_003a8ca0(GuestAddress) {
  const GuestAddress def = sg_ptank_console_data_ready().nodeDefinition;
  return def ? sg_ps2_single_node_pipeline(def, kSgPTankPluginId, 0, nullptr, 0) : 0;
}
QZ_HOSTFN(qzsg_func_003a8ca0, "ii");

// The plug-in's open step. offset is the byte distance from instance to the word that holds the
// set's address. Only a failed allocation of the set makes the open fail.
void* qzsg_func_003a2ce0(void* instance, int32_t offset, int32_t) {
  const GuestAddress word = qz_h2g(instance) + static_cast<uint32_t>(offset);
  const GuestAddress set = sg_malloc_guest(4 * kPTankPipeCount, kSgPTankSetHint);
  // Stored before the test, so after a failed allocation the word holds 0 and the close step finds
  // nothing to release.
  qz_guest_write32(word, set);
  if (!set) return nullptr;
  // The builders are given the set while it is being filled, so slots not yet stored must read as
  // 0.
  std::memset(qz_g2h(set), 0, 4 * kPTankPipeCount);
  auto store = [set](int slot, GuestAddress pipeline) { qz_guest_write32(set + 4 * uint32_t(slot), pipeline); };
  // Each material pipeline is stored before its object pipeline, because the object builder reads
  // the material word back from the set.
  store(kPTankPipe3DMaterial, qzsg_func_003a7f80(set));
  store(kPTankPipe3DObject, qzsg_func_003a8500(set));
  store(kPTankPipe2DMaterial, qzsg_func_003a6ba0(set));
  store(kPTankPipe2DObject, qzsg_func_003a7160(set));
  store(kPTankPipeDefault, qzsg_func_003a8ca0(set));
  store(kPTankPipePlainObject, qzsg_func_003a92d0(set));
  return instance;
}
QZ_HOSTFN(qzsg_func_003a2ce0, "ppii");

// The plug-in's close step. It copes with a set that was never made and with slots whose builder
// failed.
void* qzsg_func_003a2d90(void* instance, int32_t offset, int32_t) {
  const GuestAddress word = qz_h2g(instance) + static_cast<uint32_t>(offset);
  const GuestAddress set = qz_guest_read32(word);
  if (!set) return instance;
  // Object pipelines go before the material pipelines they were given as group material, the
  // reverse of the order in which they were built.
  for (int slot : {kPTankPipe2DObject, kPTankPipe2DMaterial, kPTankPipe3DObject, kPTankPipe3DMaterial,
                   kPTankPipePlainObject, kPTankPipeDefault}) {
    const GuestAddress pipeline = qz_guest_read32(set + 4 * uint32_t(slot));
    if (pipeline) qzsg__sgxPipelineDestroy(pipeline);
  }
  sg_free_guest(set);
  // Clearing the word keeps a second close from freeing the set again.
  qz_guest_write32(word, 0);
  return instance;
}
QZ_HOSTFN(qzsg_func_003a2d90, "ppii");

// ---- Console select step, fast instancing and the register words ----

void qzsg__sgpPTankGsInstanceSelectCB(GuestAddress atomic) {
  SgpPTankRecord* r = sg_ptank_record(qz_guest_ptr<SgpAtomic>(atomic));
  if (!r) return;
  const uint32_t d = r->dataFlags;
  // Each pair below lists the template with the centre offset first and the one without it second.
  const bool c = d & kPTankCentreOffset;
  GuestAddress* slots = r->instanceSlots;
  slots[0] = sg_host_fn(&console_setup, kSgPTankSetupSignature);
  SgPTankPositionTemplate* pos;
  // The first match wins: per-particle matrices, then a constant matrix, then rotations with
  // sizes, rotations alone, sizes alone. A constant matrix selects the same templates as a tank
  // with none of these flags. Rotations and sizes with a centre offset give the CCPSPR template.
  if (d & kPTankMatrices) pos = c ? qzsg_sgpPTankGsInsPosCCPM : qzsg_sgpPTankGsInsPosNCPM;
  else if (d & kPTankConstMatrix) pos = c ? qzsg_sgpPTankGsInsPosCCCSNR : qzsg_sgpPTankGsInsPosNCCSNR;
  else if ((d & kPTankRotations) && (d & kPTankSizes)) pos = c ? qzsg_sgpPTankGsInsPosCCPSPR : qzsg_sgpPTankGsInsPosNCPSPR;
  else if (d & kPTankRotations) pos = c ? qzsg_sgpPTankGsInsPosCCCSPR : qzsg_sgpPTankGsInsPosNCCSPR;
  else if (d & kPTankSizes) pos = c ? qzsg_sgpPTankGsInsPosCCPSNR : qzsg_sgpPTankGsInsPosNCPSNR;
  else pos = c ? qzsg_sgpPTankGsInsPosCCCSNR : qzsg_sgpPTankGsInsPosNCCSNR;
  slots[1] = sg_host_fn(pos, "vpppip");
  // If several UV flags are set, the first in this order counts. With none set, slot 2 becomes 0,
  // as the tank has no UV stream.
  SgPTankStreamWriter* uv = (d & kPTankTwoUVs)         ? qzsg_sgpPTankGsInsUV2
                            : (d & kPTankFourUVs)      ? qzsg_sgpPTankGsInsUV4
                            : (d & kPTankConstTwoUVs)  ? qzsg_sgpPTankGsInsUV2C
                            : (d & kPTankConstFourUVs) ? qzsg_func_003b4120
                                                       : nullptr;
  slots[2] = uv ? sg_host_fn(uv, "vpip") : 0;
  // Unlike the UVs there is always a colour writer: without a colour flag the tank's constant
  // colour is used.
  SgPTankStreamWriter* colour = (d & kPTankColours)              ? qzsg_sgpPTankGsInsColorPP
                                : (d & kPTankVertexColours)      ? qzsg_sgpPTankGsInsColorPV
                                : (d & kPTankConstVertexColours) ? qzsg_sgpPTankGsInsColorPVC
                                                                 : qzsg_sgpPTankGsInsColorPPC;
  slots[3] = sg_host_fn(colour, "vpip");
  if (d & kPTankNormals) slots[4] = sg_host_fn(qzsg_func_003b4230, "vpip");
  slots[5] = sg_host_fn(&qzsg_func_003b6cb0, kSgPTankEndSignature);
}
QZ_HOSTFN(qzsg__sgpPTankGsInstanceSelectCB, "vi");

// Gives the ALPHA word for the tank's blend pair, or 0 when the table is not available or has no
// word for the pair.
uint64_t qzsg_func_003a2bb0(GuestAddress arrayBlock) {
  const SgpPTankRecord* r = sg_ptank_from_array_block(arrayBlock);
  const GuestAddress table = sg_ptank_console_data_ready().blendTable;
  if (!table) return 0;
  uint64_t word;
  // Example: source blend 5 and destination blend 6 give column 2 and row 3, so entry 6 x 3 + 2 =
  // 20 at byte 160, which holds 0x44.
  std::memcpy(&word, qz_g2h(table + 8 * (6 * dst_row(r->dstBlend) + src_column(r->srcBlend))), 8);
  if (word == kNone) return 0;
  // The entry for one plus one uses the fixed alpha but carries none. Bit 39 makes it 0x80, a
  // factor of one: 0x68 becomes 0x8000000068, source plus destination.
  if (r->srcBlend == 2 && r->dstBlend == 2) word |= uint64_t{1} << 39;
  return word;
}

// Returns 0 only for an addressing mode other than 1 or 3, before anything is written. No texture,
// or no instance block to write to, still counts as success.
uint32_t qzsg__sgpPTankGsSetupRenderStateAddress(GuestAddress arrayBlock, GuestAddress texture) {
  if (!texture) return 1;
  const uint32_t modes = qz_guest_ptr<SgTexture>(texture)->filterAddressing;
  // Example: modes of 0x3100 give u = 1 and v = 3, so the clamp word is 4; 0x1300 gives u = 3 and
  // v = 1, so it is 1.
  const uint32_t u = (modes >> 8) & 0xF, v = (modes >> 12) & 0xF;
  if ((u != 1 && u != 3) || (v != 1 && v != 3)) return 0;
  const SgpPTankRecord* r = sg_ptank_from_array_block(arrayBlock);
  if (r->instanceBlock)
    qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock)->clamp = (u == 3 ? 1u : 0u) + (v == 3 ? 4u : 0u);
  return 1;
}
QZ_HOSTFN(qzsg__sgpPTankGsSetupRenderStateAddress, "iii");

// The changed-flags bit of a new ALPHA word (set register word clears it).
constexpr uint32_t kAlphaChanged = 0x10000000;

int32_t qzsg__sgpPTankGsFastInstance(void*, void* arrayBlock, int32_t, uint32_t flags) {
  SgpPTankRecord* r = sg_ptank_from_array_block(qz_h2g(arrayBlock));
  flags |= r->changedFlags;  // the buffer flags still pending
  // The word is worked out again only when the blend change is flagged and there is a block to
  // hold it. The pending flags are read here but not cleared.
  if ((flags & kAlphaChanged) && r->instanceBlock) {
    const uint64_t word = qzsg_func_003a2bb0(qz_h2g(arrayBlock));
    qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock)->alpha = word;
  }
  // The console buffers hold no arrays in this program (their addresses stay 0), so no constant
  // has a buffer to go to.
  return 1;
}
QZ_HOSTFN(qzsg__sgpPTankGsFastInstance, "ippii");

// ---- The 2D setup step and the register words of a texture ----

namespace {
void transfer_setup(void*, void*, int32_t, int32_t, int32_t) {
  absent("particle-tank console transfer set-up", __builtin_return_address(0));
}
}  // namespace

void qzsg_sgpPTankGsInsSetup_Spr2dGenNoSwapping(void* instancing, void* atomic, int32_t arrayBlock, int32_t count,
                                                int32_t flags) {
  const GuestAddress block = GuestAddress(arrayBlock);
  SgpPTankRecord* r = sg_ptank_from_array_block(block);
  // The ALPHA word is brought up to date before the transfer set-up is called.
  if ((uint32_t(flags) & kAlphaChanged) && r->instanceBlock)
    qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock)->alpha = qzsg_func_003a2bb0(block);
  transfer_setup(instancing, atomic, arrayBlock, count, flags);
  // The record is looked up again after the call and not carried across it.
  r = sg_ptank_from_array_block(block);
  auto* ins = static_cast<SgPTankInstancing*>(instancing);
  const uint32_t d = r->dataFlags;
  ins->setupWords[0] = 1;
  // Either bit of a mask turns the word on. Words 1, 2 and 3 then decide whether the uvs, colours
  // and normals descriptors are filled below.
  ins->setupWords[1] = (d & 0x80080) != 0;
  ins->setupWords[2] = (d & 0x2002) != 0;
  ins->setupWords[3] = (d & 0x4004) != 0;
  // Without an instance block there are no buffers to point at: the set-up words are written but
  // the descriptors keep their values.
  if (!r->instanceBlock) return;
  const SgPTankBuffer& b = sg_ptank_current_buffer(*qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock));
  ins->positions = SgPTankDescriptor{b.arrays[kPTankArrPositions], 16};
  if (ins->setupWords[1]) ins->uvs = SgPTankDescriptor{b.arrays[kPTankArrTwoUVs], 16};
  if (ins->setupWords[2]) ins->colours = SgPTankDescriptor{b.arrays[kPTankArrColours], 4};
  // The normals descriptor carries the sizes array here, with 8 bytes per particle.
  if (ins->setupWords[3]) ins->normals = SgPTankDescriptor{b.arrays[kPTankArrSizes], 8};
}
QZ_HOSTFN(qzsg_sgpPTankGsInsSetup_Spr2dGenNoSwapping, "vppiii");

void qzsg_func_003a29f0(GuestAddress, GuestAddress) {
  absent("qzsg_func_003a29f0 (console raster register words)", __builtin_return_address(0));
}
QZ_HOSTFN(qzsg_func_003a29f0, "vii");

// The node's data word is a guest address. It is turned into a host pointer for the draw service,
// with 0 passed on as null, and the service's result becomes the node's.
int32_t qzsg_func_003a8840(void*, void* params) {
  const GuestAddress object = static_cast<const SgxNodeBodyParams*>(params)->data;
  return sg_ptank_services().draw(object ? qz_g2h(object) : nullptr);
}
QZ_HOSTFN(qzsg_func_003a8840, "ipp");
