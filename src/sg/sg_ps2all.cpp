// The console object pipeline node: its definition, the hand-over of every atomic and world sector
// to GL drawing, its private record and set-up operations, the build of one object pipeline from
// its template, and the default atomic pipeline that the world device open installs.
#include "sg/sg_ps2all.h"

#include <cstring>

#include "platform/gl/renderer_services.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/sg_base.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_platform_pipes.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_world.h"

namespace {

// The two node definitions live in guest memory made once per guest block.
GuestAddress gObjectDef = 0, gMaterialDef = 0;
void forget_definitions() { gObjectDef = gMaterialDef = 0; }
const bool kDefsHookRegistered = (qz_guest_on_init(forget_definitions), true);

int32_t material_body(void*, void*) {
  // A material pipeline is never executed: reaching its body stops the program.
  return qzpc_trap("PS2AllMat node body", 0, __builtin_return_address(0));
}

SgPs2AllPrivate* private_of(GuestAddress node) {
  if (!node) return nullptr;
  const GuestAddress p = sgx<SgxPipelineNode>(node)->privateData;
  return p ? qz_guest_ptr<SgPs2AllPrivate>(p) : nullptr;
}

const char* definition_name(GuestAddress def) {
  return static_cast<const char*>(qz_g2h(sgx<SgxNodeDef>(def)->name));
}

// Template words of an object pipe.
enum : uint32_t { kTplPluginId, kTplPluginData, kTplSetUp, kTplFinalize, kTplMaterialPipeline };

}  // namespace

// A console node definition of one node without clusters or outputs, whose private data holds the
// node's record. The console's own definitions are data of the executable whose addresses this
// build does not rely on; it makes its own with the fields the pipelines need.
GuestAddress sg_ps2_node_definition(const char* name, GuestAddress body, GuestAddress nodeInit, uint32_t privateSize) {
  const GuestAddress d = qz_gport_alloc(sizeof(SgxNodeDef) + 32, 16);
  if (!d) return 0;
  const GuestAddress text = d + sizeof(SgxNodeDef);
  std::strncpy(static_cast<char*>(qz_g2h(text)), name, 31);
  SgxNodeDef* def = sgx<SgxNodeDef>(d);
  def->name = text;
  def->methods[kSgxNodeBody] = body;
  def->methods[kSgxPipelineNodeInit] = nodeInit;
  def->pvtDataSize = privateSize;
  return d;
}

SgPs2AllServices& sg_ps2all_services() {
  static SgPs2AllServices s{qzgl_atomic_draw};
  return s;
}

int32_t qzsg_func_003cf140(void*, void* params) {
  const GuestAddress object = static_cast<const SgxNodeBodyParams*>(params)->data;
  return sg_ps2all_services().draw(object ? qz_g2h(object) : nullptr);
}
QZ_HOSTFN(qzsg_func_003cf140, "ipp");

int32_t qzsg_func_003cf610(void* pipeData) {
  const GuestAddress object = static_cast<const uint32_t*>(pipeData)[2];
  return sg_ps2all_services().draw(object ? qz_g2h(object) : nullptr);
}
QZ_HOSTFN(qzsg_func_003cf610, "ip");

int32_t qzsg_func_003cf070(void* node) {
  const GuestAddress record = static_cast<SgxPipelineNode*>(node)->privateData;
  if (!record) return 1;
  SgPs2AllPrivate* r = qz_guest_ptr<SgPs2AllPrivate>(record);
  static const uint8_t kLow[] = {1, 2, 1, 1, 3, 1}, kHigh[] = {0, 1, 0, 2, 2, 0};
  std::memcpy(r->settings + 1, kLow, sizeof kLow);
  std::memcpy(r->settings + 8, kHigh, sizeof kHigh);
  r->objectSetUp = r->objectFinalize = r->groupMaterialPipeline = 0;
  r->bufferBase = 976;
  r->blockSize = 32;
  r->transferHeader = (record + 40 + 15) & ~15u;
  const uint32_t header[8] = {0, 0, 0x01000404, (r->bufferBase + 4) | 0x6C010000, 0, 0, 0, 0};
  std::memcpy(qz_g2h(r->transferHeader), header, sizeof header);
  return 1;
}
QZ_HOSTFN(qzsg_func_003cf070, "ip");

GuestAddress qzsg_func_003cf9b0(GuestAddress node, int32_t type, GuestAddress callback) {
  SgPs2AllPrivate* r = private_of(node);
  if (!r) return 0;
  if (type == 1) {
    if (!callback) return 0;
    r->objectSetUp = callback;
  } else if (type == 2) {
    r->objectFinalize = callback;
  } else {
    return 0;
  }
  return node;
}
QZ_HOSTFN(qzsg_func_003cf9b0, "iiii");

GuestAddress qzsg_func_003cfa30(GuestAddress node, GuestAddress materialPipeline) {
  SgPs2AllPrivate* r = private_of(node);
  if (!r) return 0;
  r->groupMaterialPipeline = materialPipeline;
  return node;
}
QZ_HOSTFN(qzsg_func_003cfa30, "iii");

GuestAddress qzsg_func_003cfa70() {
  if (!gObjectDef)
    gObjectDef = sg_ps2_node_definition("PS2All", sg_host_fn(&qzsg_func_003cf140, "ipp"), sg_host_fn(&qzsg_func_003cf070, "ip"),
                                 kSgPs2AllPrivateSize);
  return gObjectDef;
}
QZ_HOSTFN(qzsg_func_003cfa70, "i");

GuestAddress qzsg_func_003d3a80() {
  if (!gMaterialDef)
    gMaterialDef = sg_ps2_node_definition("PS2AllMat", sg_host_fn(&material_body, "ipp"), sg_host_fn(&qzsg_func_003d30b0, "ip"),
                                   4 * kSgPs2AllMatPrivateWords);
  return gMaterialDef;
}
QZ_HOSTFN(qzsg_func_003d3a80, "i");

GuestAddress sg_ps2_single_node_pipeline(GuestAddress def, uint32_t pluginId, uint32_t pluginData,
                                         void (*configure)(GuestAddress node, GuestAddress tmpl), GuestAddress tmpl) {
  // Mend: every step is tested; a failure destroys what was made and gives no pipeline, so that a
  // missing default pipe shows as a null lookup rather than a half-built pipeline.
  if (!def) return 0;
  const GuestAddress p = qzsg_SgxPipelineCreate();
  if (!p) return 0;
  sgx<SgxPipeline>(p)->pluginId = pluginId;
  sgx<SgxPipeline>(p)->pluginData = pluginData;
  const GuestAddress defs[] = {def, 0};
  const char* name = definition_name(def);
  bool ok = qzsg_SgxPipelineLock(p) && qzsg_SgxLockedPipeAddFragment(p, 0, defs);
  if (ok && configure) {
    const GuestAddress locked = qzsg_SgxPipelineFindNodeByName(p, name, 0, 0);
    ok = locked != 0;
    if (ok) configure(locked, tmpl);
  }
  ok = ok && qzsg_SgxLockedPipeUnlock(p) && qzsg_SgxPipelineFindNodeByName(p, name, 0, 0);
  if (!ok) {
    qzsg__sgxPipelineDestroy(p);
    return 0;
  }
  return p;
}

GuestAddress qzsg_func_0039bdf0(GuestAddress objectTemplate) {
  const auto* t = qz_guest_ptr<uint32_t>(objectTemplate);
  const GuestAddress p = sg_ps2_single_node_pipeline(qzsg_func_003cfa70(), t[kTplPluginId], t[kTplPluginData], nullptr, 0);
  if (!p) return 0;
  const GuestAddress node = qzsg_SgxPipelineFindNodeByName(p, definition_name(qzsg_func_003cfa70()), 0, 0);
  // A refused set-up callback (a null one) keeps the record's 0, as the template asks for none.
  qzsg_func_003cf9b0(node, 1, t[kTplSetUp]);
  qzsg_func_003cf9b0(node, 2, t[kTplFinalize]);
  qzsg_func_003cfa30(node, t[kTplMaterialPipeline]);
  return p;
}
QZ_HOSTFN(qzsg_func_0039bdf0, "ii");

// The same step as the platform atomic pipelines' create.
int qzsg_func_003d4ea0() { return func_004a5330(); }
QZ_HOSTFN(qzsg_func_003d4ea0, "i");
