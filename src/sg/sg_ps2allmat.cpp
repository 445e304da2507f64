// The console material pipeline node: its private record, its initialisation data (registered
// clusters and buffer sizes of one primitive class) and the build of a material pipeline from its
// template. Nothing reads either record while drawing.
#include <cstring>

#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_ps2all.h"

// Turns a 33-word material template into a pipeline of one node. The shared builder runs
// configure_locked while the pipeline is locked, which puts the template's clusters and primitive
// sizes into the node's initialisation data. After the unlock the buffer value, the code array and
// the callbacks go into the private record, over the values that the node init wrote. Each setter
// gives the node back when it accepts its input and 0 when it refuses. The build does not look at
// these answers, so a refused template entry leaves the earlier value in place.
const char kSgPs2AllMatAttributeSet[] = "PS2";

namespace {

constexpr uint32_t kCallbacks = 5;
// Words 0 to 4 hold callbacks 1 to 5; word 202 is the last of the 203-word record.
enum : uint32_t { kWordBuffer = 5, kWordCodeArray = 6, kWordCodeLength = 7, kWordConstant = 202 };
// Words 0 to 9 hold one cluster definition per type, so these four come after them; word 15 is the
// last of the 64-byte block.
enum : uint32_t { kInitBuffer1 = 12, kInitBuffer2 = 13, kInitStride = 14, kInitMask = 15 };
// The three classes share no bits. Each refusal mask below is the rest of the low five bits, such
// as 0x1F without 3 giving 0x1C.
constexpr uint32_t kMaskTriangles = 3, kMaskLines = 12, kMaskPoints = 16;
constexpr uint32_t kPs2AllMatPlugin = 305;
constexpr int32_t kErrPrimitiveType = 0;

uint32_t* private_words(GuestAddress node) {
  if (!node) return nullptr;
  const GuestAddress p = sgx<SgxPipelineNode>(node)->privateData;
  return p ? qz_guest_ptr<uint32_t>(p) : nullptr;
}

// The node's initialisation data, made on first use.
uint32_t* init_data(GuestAddress node) {
  GuestAddress d = qzsg_SgxPipelineNodeGetInitData(node);
  if (!d) d = qz_ps2allmat_new_initdata(node);
  return d ? qz_guest_ptr<uint32_t>(d) : nullptr;
}

// Cluster attribute masks of the standard cluster types 0 to 5.
constexpr uint32_t kTypeMask[6] = {0x68000000, 0x6C000000, 0x64000000, 0x6C000000, 0x6E000000, 0x6E000000};

// Read directly from guest memory, so the order and the 32-bit width of the fields must stay as
// they are.
struct ClusterDefinition {
  GuestAddress name;
  uint32_t stride;
  uint32_t defaultAttributes;
  GuestAddress attributeSet;
};

bool attribute_set_matches(const ClusterDefinition& c) {
  return c.attributeSet && func_00524128(static_cast<const char*>(qz_g2h(c.attributeSet)), kSgPs2AllMatAttributeSet) == 0;
}

// Stores one primitive class's sizes unless the mask holds another class.
GuestAddress set_sizes(GuestAddress node, uint32_t refused, uint32_t mask, int32_t stride, int64_t first,
                       int64_t second, bool setFirst) {
  uint32_t* d = init_data(node);
  // Once triangles have stored mask 3, a lines call tests 3 & 0x13, finds 3 and is refused. A
  // second triangles call tests 3 & 0x1C, finds 0 and replaces the sizes.
  if (!d || (d[kInitMask] & refused)) return 0;
  // Points skip this word, which keeps the 276 set at creation.
  if (setFirst) d[kInitBuffer1] = static_cast<uint32_t>(first);
  d[kInitBuffer2] = static_cast<uint32_t>(second);
  d[kInitStride] = static_cast<uint32_t>(stride);
  d[kInitMask] = mask;
  return node;
}

// Material template words.
enum : uint32_t { kTplPluginId = 0, kTplPluginData = 1, kTplClusters = 2, kTplPrimitive = 22, kTplSizes = 23,
                  kTplBuffer = 26, kTplCodeRecord = 27, kTplCallbacks = 28 };

void configure_locked(GuestAddress node, GuestAddress tmpl) {
  const auto* t = qz_guest_ptr<uint32_t>(tmpl);
  // Words 2 to 21 are up to ten {definition, type} pairs; the first zero definition ends the list.
  for (uint32_t i = 0; i < 10 && t[kTplClusters + 2 * i]; ++i)
    qzsg_func_003d3130(node, t[kTplClusters + 2 * i], t[kTplClusters + 2 * i + 1]);
  const int32_t a = int32_t(t[kTplSizes]), b = int32_t(t[kTplSizes + 1]), c = int32_t(t[kTplSizes + 2]);
  // Points use only the first two sizes. A value outside 1 to 6 reports an error and stores no
  // sizes, but the build goes on.
  switch (t[kTplPrimitive]) {
    case 3: case 4: case 5: qzsg_func_003d3460(node, a, b, c); break;
    case 1: case 2: qzsg_func_003d35f0(node, a, b, c); break;
    case 6: qzsg_func_003d3780(node, a, b); break;
    default: sg_error(kPs2AllMatPlugin, kErrPrimitiveType);
  }
}

}  // namespace

int32_t qzsg_func_003d30b0(void* node) {
  const GuestAddress record = static_cast<SgxPipelineNode*>(node)->privateData;
  // A node without a private record still counts as initialised.
  if (!record) return 1;
  uint32_t* w = qz_guest_ptr<uint32_t>(record);
  for (uint32_t i = 0; i < kCallbacks; ++i) w[i] = 0;
  w[kWordBuffer] = 276;
  w[kWordCodeArray] = kSgPs2AllMatCodeArray;
  w[kWordCodeLength] = kSgPs2AllMatCodeArrayLength;
  w[kWordConstant] = 0x34F9;
  return 1;
}
QZ_HOSTFN(qzsg_func_003d30b0, "ip");

GuestAddress qz_ps2allmat_new_initdata(GuestAddress node) {
  const GuestAddress d = qzsg_SgxPipelineNodeCreateInitData(node, kSgPs2AllMatInitDataSize);
  if (!d) return 0;
  uint32_t* w = qz_guest_ptr<uint32_t>(d);
  for (uint32_t i = 0; i < 10; ++i) w[i] = 0;
  w[kInitBuffer1] = w[kInitBuffer2] = 276;
  w[kInitStride] = 4;
  // Mask 0 lets whichever primitive class comes first store its sizes.
  w[kInitMask] = 0;
  return d;
}

GuestAddress qzsg_func_003d3130(GuestAddress node, GuestAddress clusterDef, uint32_t type) {
  // Type 9 is the last of the ten cluster slots.
  if (!node || !clusterDef || type > 9) return 0;
  const ClusterDefinition c = *qz_guest_ptr<ClusterDefinition>(clusterDef);
  if (type <= 5) {
    // One shared bit is enough: attributes 0x04000000 pass for type 2 (0x64000000) but fail for
    // type 0 (0x68000000).
    if (!(c.defaultAttributes & kTypeMask[type])) return 0;
    if (type == 4 && !(c.defaultAttributes & 0x4000)) return 0;
    if (!attribute_set_matches(c)) return 0;
  }
  if (!attribute_set_matches(c)) return node;  // a user cluster of another set: nothing to keep
  uint32_t* d = init_data(node);
  if (!d) return 0;
  // Only the address is kept, and a later definition of the same type replaces it.
  d[type] = clusterDef;
  return node;
}
QZ_HOSTFN(qzsg_func_003d3130, "iiii");

GuestAddress qzsg_func_003d3460(GuestAddress node, int32_t stride, int32_t vertices, int32_t triangles) {
  if (!node || stride <= 0 || vertices <= 2 || triangles <= 0) return 0;
  // With stride 4, 20 vertices and 10 triangles the sizes are 80 and 120. The products are made in
  // 64 bits, and set_sizes stores their low 32 bits.
  return set_sizes(node, 0x1C, kMaskTriangles, stride, int64_t(stride) * vertices, int64_t(stride) * triangles * 3, true);
}
QZ_HOSTFN(qzsg_func_003d3460, "iiiii");

GuestAddress qzsg_func_003d35f0(GuestAddress node, int32_t stride, int32_t vertices, int32_t lines) {
  if (!node || stride <= 0 || vertices <= 1 || lines <= 0) return 0;
  return set_sizes(node, 0x13, kMaskLines, stride, int64_t(stride) * vertices, int64_t(stride) * lines * 2, true);
}
QZ_HOSTFN(qzsg_func_003d35f0, "iiiii");

GuestAddress qzsg_func_003d3780(GuestAddress node, int32_t stride, int32_t points) {
  if (!node || stride <= 0 || points <= 0) return 0;
  return set_sizes(node, 0x0F, kMaskPoints, stride, 0, int64_t(stride) * points, false);
}
QZ_HOSTFN(qzsg_func_003d3780, "iiii");

GuestAddress qzsg_func_003d38e0(GuestAddress node, uint32_t value) {
  uint32_t* w = private_words(node);
  if (!w) return 0;
  w[kWordBuffer] = value;
  return node;
}
QZ_HOSTFN(qzsg_func_003d38e0, "iii");

GuestAddress qzsg_func_003d3920(GuestAddress node, GuestAddress codeArray, uint32_t length) {
  uint32_t* w = private_words(node);
  if (!w) return 0;
  // A null array selects the built-in one and ignores the length passed in; an array of the
  // caller's own needs a length above 0.
  if (!codeArray) {
    codeArray = kSgPs2AllMatCodeArray;
    length = kSgPs2AllMatCodeArrayLength;
  } else if (length == 0) {
    return 0;
  }
  w[kWordCodeArray] = codeArray;
  w[kWordCodeLength] = length;
  return node;
}
QZ_HOSTFN(qzsg_func_003d3920, "iiii");

GuestAddress qzsg_func_003d39a0(GuestAddress node, int32_t type, GuestAddress callback) {
  uint32_t* w = private_words(node);
  if (!w || type < 1 || type > 5) return 0;
  // Callbacks 1 and 5 may be cleared with null; 2, 3 and 4 may not.
  if (!callback && type >= 2 && type <= 4) return 0;
  w[type - 1] = callback;
  return node;
}
QZ_HOSTFN(qzsg_func_003d39a0, "iiii");

GuestAddress qzsg_func_0039bbd0(GuestAddress materialTemplate) {
  const auto* t = qz_guest_ptr<uint32_t>(materialTemplate);
  const GuestAddress def = qzsg_func_003d3a80();
  const GuestAddress p = sg_ps2_single_node_pipeline(def, t[kTplPluginId], t[kTplPluginData], configure_locked,
                                                     materialTemplate);
  if (!p) return 0;
  const GuestAddress node =
      qzsg_SgxPipelineFindNodeByName(p, static_cast<const char*>(qz_g2h(sgx<SgxNodeDef>(def)->name)), 0, 0);
  qzsg_func_003d38e0(node, t[kTplBuffer]);
  // The code record is {array address, length}; without one the built-in array is selected.
  if (const GuestAddress code = t[kTplCodeRecord])
    qzsg_func_003d3920(node, qz_guest_read32(code), qz_guest_read32(code + 4));
  else
    qzsg_func_003d3920(node, 0, 0);
  // A zero template word leaves 0 in the record whether it is accepted or refused, because the
  // node init cleared all five.
  for (int32_t type = 1; type <= 5; ++type) qzsg_func_003d39a0(node, type, t[kTplCallbacks + type - 1]);
  return p;
}
QZ_HOSTFN(qzsg_func_0039bbd0, "ii");
