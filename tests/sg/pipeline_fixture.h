// Pipeline tests: the engine base with the pipeline module opened at a data offset of its own,
// small module settings, native test functions standing in for node bodies and methods (each call
// counted), and hand-built pipelines, nodes and definitions in guest memory.
#pragma once
#include <string>
#include <vector>

#include "sg/sg_lifecycle.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_world.h"
#include "sg_fixture.h"

namespace sgtest {

constexpr int32_t kPipelineOffset = 0x300;
constexpr uint32_t kMaxNodes = 8;

inline GuestAddress gblock(uint32_t n) { return qz_h2g(arena_alloc(n, 0)); }

// The calls the test methods saw, as "method:argument".
inline std::vector<std::string>& method_calls() {
  static std::vector<std::string> calls;
  return calls;
}
inline int32_t& body_result() {
  static int32_t r = 1;
  return r;
}
// What the body does before returning, set by a test.
inline void (*&body_action())(GuestAddress node, GuestAddress params) {
  static void (*action)(GuestAddress, GuestAddress) = nullptr;
  return action;
}
inline void record(const char* what, const void* p) { method_calls().push_back(std::string(what) + ":" + std::to_string(qz_h2g(p))); }
inline int32_t test_body(void* node, void* params) {
  record("body", node);
  if (body_action()) body_action()(qz_h2g(node), qz_h2g(params));
  return body_result();
}
inline int32_t test_node_term(void* def) {
  record("term", def);
  return 1;
}
inline int32_t test_pipeline_node_term(void* node) {
  record("pnterm", node);
  return 1;
}
inline std::string call(const char* what, GuestAddress a) { return std::string(what) + ":" + std::to_string(a); }

class Pipelines : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    method_calls().clear();
    body_result() = 1;
    body_action() = nullptr;
    qz_guest_write32(kSgxPipelineOpenFlag, 0);
    qz_guest_write32(kSgxHeapSizeSetting, 1024);
    qz_guest_write32(kSgxMaxNodesSetting, kMaxNodes);
    qzsg_SgxPipelineSetFreeListCreateParams(4, 1);
    ASSERT_NE(qzsg__sgRenderPipelineOpen(globals(), kPipelineOffset, 96), nullptr);
  }
  void TearDown() override {
    qzsg__sgRenderPipelineClose(globals(), kPipelineOffset, 96);
    Engine::TearDown();
  }
  static SgxHeap* heap() { return sgx<SgxHeap>(qzsg_SgxHeapGetGlobalHeap()); }
  // A definition of `clusters` clusters of interest and the named outputs (every validity word
  // 0x10 + output, every all-others word 0x20 + output), with the test body and terms.
  static GuestAddress definition(std::vector<GuestAddress> clusters, std::vector<const char*> outputs) {
    const GuestAddress d = block(sizeof(SgxNodeDef));
    auto* def = sgx<SgxNodeDef>(d);
    std::memset(def, 0, sizeof *def);
    def->name = text("test node");
    def->methods[kSgxNodeBody] = fn(&test_body, "ipp");
    def->methods[kSgxNodeTerm] = fn(&test_node_term, "ip");
    def->methods[kSgxPipelineNodeTerm] = fn(&test_pipeline_node_term, "ip");
    const uint32_t n = static_cast<uint32_t>(clusters.size());
    def->numClustersOfInterest = n;
    def->clustersOfInterest = block(12 * n + 4);
    def->inputRequirements = block(4 * n + 4);
    for (uint32_t i = 0; i < n; ++i) {
      *sgx<SgxClusterInterest>(def->clustersOfInterest + 12 * i) = {clusters[i], 1, 0};
      qz_guest_write32(def->inputRequirements + 4 * i, 1);
    }
    def->numOutputs = static_cast<uint32_t>(outputs.size());
    def->outputs = block(12 * def->numOutputs + 4);
    for (uint32_t o = 0; o < def->numOutputs; ++o) {
      const GuestAddress validity = block(4 * n + 4);
      for (uint32_t i = 0; i < n; ++i) qz_guest_write32(validity + 4 * i, 0x10 + o);
      *sgx<SgxNodeOutputSpec>(def->outputs + 12 * o) = {text(outputs[o]), validity, 0x20 + o};
    }
    def->pvtDataSize = 16;
    return d;
  }
  static GuestAddress text(const char* s) {
    const GuestAddress t = block(static_cast<uint32_t>(std::strlen(s)) + 1);
    std::strcpy(static_cast<char*>(qz_g2h(t)), s);
    return t;
  }
  // A pipeline of nodes running the definitions, locked in the locked form's super-block (node
  // array, output arrays, sort data) or unlocked with each definition's input pipes counted.
  static GuestAddress pipeline(const std::vector<GuestAddress>& defs, bool locked) {
    const GuestAddress p = qzsg_SgxPipelineCreate();
    SgxPipeline* pl = sgx<SgxPipeline>(p);
    const uint32_t size = kMaxNodes * (40 + 4 * kSgxOutputsPerNode + 4 * kSgxSortDataWords);
    pl->superBlock = sg_malloc_guest(size, 0x1030409);
    std::memset(qz_g2h(pl->superBlock), 0, size);
    pl->superBlockSize = size;
    pl->nodes = pl->superBlock;
    pl->locked = locked;
    pl->numNodes = static_cast<uint32_t>(defs.size());
    for (uint32_t i = 0; i < pl->numNodes; ++i) {
      SgxPipelineNode* n = sgx_node(pl->nodes, i);
      n->nodeDef = defs[i];
      n->outputs = pl->nodes + kMaxNodes * 40 + i * 4 * kSgxOutputsPerNode;
      n->topSortData = pl->nodes + kMaxNodes * (40 + 4 * kSgxOutputsPerNode) + i * 12;
      if (!locked) ++sgx<SgxNodeDef>(defs[i])->inputPipesCnt;
    }
    return p;
  }
  static GuestAddress node(GuestAddress p, uint32_t i) { return sgx<SgxPipeline>(p)->nodes + 40 * i; }
  static void connect(GuestAddress p, uint32_t from, std::vector<uint32_t> to) {
    SgxPipelineNode* n = sgx<SgxPipelineNode>(node(p, from));
    n->numOutputs = static_cast<uint32_t>(to.size());
    for (uint32_t o = 0; o < to.size(); ++o) qz_guest_write32(n->outputs + 4 * o, to[o]);
  }
  static std::vector<uint32_t> outputs_of(GuestAddress p, uint32_t i) {
    const SgxPipelineNode* n = sgx<SgxPipelineNode>(node(p, i));
    std::vector<uint32_t> v;
    for (uint32_t o = 0; o < n->numOutputs; ++o) v.push_back(qz_guest_read32(n->outputs + 4 * o));
    return v;
  }
  static bool live(GuestAddress b) { return arena_header(qz_g2h(b))[1] == kLive; }
};

}  // namespace sgtest
