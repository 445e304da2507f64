// Pipeline editing tests: definitions with chosen clusters of interest (requirement and presence
// words) and outputs (validity words), counted init methods, and pipelines built by editing.
#pragma once
#include <initializer_list>

#include "pipeline_fixture.h"

namespace sgtest {

struct Interest {
  GuestAddress cluster;
  uint32_t requirement;
  uint32_t presence;
};
struct Output {
  std::vector<uint32_t> validity;  // one word per cluster of interest
  uint32_t others;
};

// The definition whose nodes' pipeline-node init fails (nodes move with their block: the
// definition names them).
inline GuestAddress& failing_node_init() {
  static GuestAddress def = 0;
  return def;
}
inline int32_t test_node_init(void* def) {
  record("init", def);
  return 1;
}
inline int32_t test_pipeline_node_init(void* node) {
  const GuestAddress def = static_cast<SgxPipelineNode*>(node)->nodeDef;
  record("pninit", qz_g2h(def));
  return def == failing_node_init() ? 0 : 1;
}

class Editing : public Pipelines {
 protected:
  void SetUp() override {
    Pipelines::SetUp();
    failing_node_init() = 0;
    take_error();
  }
  static uint32_t m() { return sgx_globals()->maxNodesPerPipeline; }
  // A cluster definition: three words, the third its default attributes.
  static GuestAddress cluster(uint32_t attributes = 0x55) {
    const GuestAddress k = block(12);
    qz_guest_write32(k, 0);
    qz_guest_write32(k + 4, 0);
    qz_guest_write32(k + 8, attributes);
    return k;
  }
  static GuestAddress def(const char* name, std::vector<Interest> interests, std::vector<Output> outputs) {
    const GuestAddress d = definition({}, {});
    SgxNodeDef* nd = sgx<SgxNodeDef>(d);
    nd->name = text(name);
    nd->methods[kSgxNodeInit] = fn(&test_node_init, "ip");
    nd->methods[kSgxPipelineNodeInit] = fn(&test_pipeline_node_init, "ip");
    const uint32_t n = static_cast<uint32_t>(interests.size());
    nd->numClustersOfInterest = n;
    nd->clustersOfInterest = block(12 * n + 4);
    nd->inputRequirements = block(4 * n + 4);
    for (uint32_t i = 0; i < n; ++i) {
      *sgx<SgxClusterInterest>(nd->clustersOfInterest + 12 * i) = {interests[i].cluster, interests[i].presence, 0};
      qz_guest_write32(nd->inputRequirements + 4 * i, interests[i].requirement);
    }
    nd->numOutputs = static_cast<uint32_t>(outputs.size());
    nd->outputs = block(12 * nd->numOutputs + 4);
    for (uint32_t o = 0; o < nd->numOutputs; ++o) {
      const GuestAddress v = block(4 * n + 4);
      for (uint32_t i = 0; i < n; ++i) qz_guest_write32(v + 4 * i, i < outputs[o].validity.size() ? outputs[o].validity[i] : 0);
      *sgx<SgxNodeOutputSpec>(nd->outputs + 12 * o) = {text("out"), v, outputs[o].others};
    }
    return d;
  }
  // A definition with n outputs that leave every cluster unchanged and no clusters of interest.
  static GuestAddress plain(uint32_t outputs, const char* name = "plain") {
    return def(name, {}, std::vector<Output>(outputs, Output{{}, 0}));
  }
  static GuestAddress locked() {
    const GuestAddress p = qzsg_SgxPipelineCreate();
    EXPECT_EQ(qzsg_SgxPipelineLock(p), p);
    return p;
  }
  // Adds one node per definition, unconnected; gives the index of the first.
  static uint32_t add(GuestAddress p, std::initializer_list<GuestAddress> defs) {
    uint32_t first = kSgxUnconnected;
    for (GuestAddress d : defs) {
      const GuestAddress one[] = {d, 0};
      const GuestAddress out = block(4);
      EXPECT_EQ(qzsg_SgxLockedPipeAddFragment(p, out, one), p);
      if (first == kSgxUnconnected) first = qz_guest_read32(out);
    }
    return first;
  }
  static GuestAddress output_word(GuestAddress p, uint32_t n, uint32_t o) {
    return sgx<SgxPipelineNode>(node(p, n))->outputs + 4 * o;
  }
  static void path(GuestAddress p, uint32_t from, uint32_t o, uint32_t to) {
    EXPECT_EQ(qzsg_SgxLockedPipeAddPath(p, output_word(p, from, o), node(p, to)), p) << from << "->" << to;
  }
  static std::vector<GuestAddress> defs_of(GuestAddress p) {
    std::vector<GuestAddress> v;
    for (uint32_t i = 0; i < sgx<SgxPipeline>(p)->numNodes; ++i) v.push_back(sgx<SgxPipelineNode>(node(p, i))->nodeDef);
    return v;
  }
  static uint32_t word(GuestAddress table, uint32_t i) { return qz_guest_read32(table + 4 * i); }
  // The calls with pipeline-node terms by name only (their node addresses move with the block).
  static std::vector<std::string> calls_by_definition() {
    std::vector<std::string> v;
    for (const auto& c : method_calls()) v.push_back(c.rfind("pnterm:", 0) == 0 ? "pnterm" : c);
    return v;
  }
  static int count_calls(const std::string& what) {
    int n = 0;
    for (const auto& c : method_calls()) n += c == what;
    return n;
  }
};

}  // namespace sgtest
