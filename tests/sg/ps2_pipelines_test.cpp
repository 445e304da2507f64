// The console object and material pipelines, their registry and the drawing road from a render
// callback to GL drawing (through a stand-in for the GL atomic draw).
#include <cstdlib>
#include <string>
#include <vector>

#include "case_in_child.h"
#include "platform/runtime/trap.h"

#include "sg/sg_atomic.h"
#include "sg/sg_engine.h"
#include "sg/sg_material.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_platform_pipes.h"
#include "sg/sg_ps2all.h"
#include "sg/sg_world.h"
#include "pipeline_fixture.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// The GL draw stand-in: records each object and answers as GL drawing does for the two kinds it
// knows (first byte 1 atomic, 255 world sector), 0 otherwise.
std::vector<GuestAddress> gDrawn;
int draw_double(void* object) {
  gDrawn.push_back(object ? qz_h2g(object) : 0);
  const uint8_t kind = object ? *static_cast<const uint8_t*>(object) : 0;
  return kind == 1 || kind == 255 ? 1 : 0;
}

int32_t object_set_up(void*, void*) { return 1; }

struct PipeRow {
  uint32_t id, kind;
  GuestAddress tmpl;
  uint32_t material;
};

class Ps2Pipelines : public Pipelines {
 protected:
  void SetUp() override {
    Pipelines::SetUp();
    gDrawn.clear();
    saved_draw_ = sg_ps2all_services().draw;
    sg_ps2all_services().draw = draw_double;
    *qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry) = SgPdsRegistry{};
    qz_guest_write32(kSgPdsOpenCount, 0);
    set_up_ = fn(&object_set_up, "ipp");
  }
  void TearDown() override {
    sg_ps2all_services().draw = saved_draw_;
    arena().fail_hint = 0;
    Pipelines::TearDown();
  }
  // An object template {plug-in id, data, set-up, finalize, group material pipeline}.
  GuestAddress object_template(GuestAddress at, GuestAddress finalize = 0, GuestAddress group = 0) const {
    const uint32_t w[5] = {0x131, 0x77, set_up_, finalize, group};
    std::memcpy(qz_g2h(at), w, sizeof w);
    return at;
  }

 public:
  // A material template of triangle lists (stride 4, 3 vertices, 1 triangle), no clusters, the
  // built-in code array.
  static GuestAddress material_template(GuestAddress at, uint32_t primitive = 3) {
    std::memset(qz_g2h(at), 0, 33 * 4);
    qz_guest_write32(at, 0x131);
    qz_guest_write32(at + 22 * 4, primitive);
    qz_guest_write32(at + 23 * 4, 4);
    qz_guest_write32(at + 24 * 4, 3);
    qz_guest_write32(at + 25 * 4, 1);
    qz_guest_write32(at + 26 * 4, 0x200);
    return at;
  }

 protected:
  void write_template(const PipeRow& r) const {
    if (r.kind == 1) material_template(r.tmpl);
    else object_template(r.tmpl);
  }
  void register_rows(const std::vector<PipeRow>& rows) const {
    for (const PipeRow& r : rows) {
      write_template(r);
      const SgPdsPipeRecord d{r.tmpl, r.material, r.id, r.kind, 0};
      qzsg_func_0039b680(&d);
    }
  }
  static SgPdsRegistry* registry() { return qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry); }
  static SgPdsPipeRecord* entry(int i) { return qz_guest_ptr<SgPdsPipeRecord>(registry()->entries) + i; }
  static GuestAddress only_node(GuestAddress p) {
    EXPECT_EQ(sgx<SgxPipeline>(p)->numNodes, 1u);
    return sgx<SgxPipeline>(p)->nodes;
  }
  static SgPs2AllPrivate* object_record(GuestAddress p) {
    return qz_guest_ptr<SgPs2AllPrivate>(sgx<SgxPipelineNode>(only_node(p))->privateData);
  }
  static uint32_t* init_words(GuestAddress p) {
    return qz_guest_ptr<uint32_t>(sgx<SgxPipelineNode>(only_node(p))->initializationData);
  }
  static uint32_t* material_words(GuestAddress p) {
    return qz_guest_ptr<uint32_t>(sgx<SgxPipelineNode>(only_node(p))->privateData);
  }
  GuestAddress set_up_ = 0;
  int (*saved_draw_)(void*) = nullptr;
};

const std::vector<PipeRow> kDefaults = {{0x1001, 1, 0x6B4F20, 0}, {0x1002, 2, 0x6B4FB0, 0x1001}, {0x1003, 2, 0x6B4FD0, 0x1001},
                                        {0x11001, 1, 0x6B53A0, 0}, {0x11002, 2, 0x6B5430, 0x11001}};

// ---- The object node and its template build ----

TEST_F(Ps2Pipelines, AnObjectPipelineHoldsOneNodeWhosePrivateRecordIsFilledAtUnlock) {
  const GuestAddress material = qzsg_func_0039bbd0(material_template(0x6B4F20));
  ASSERT_NE(material, 0u);
  const GuestAddress p = qzsg_func_0039bdf0(object_template(0x6B4FB0, 0x4321, material));
  ASSERT_NE(p, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->locked, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->pluginId, 0x131u);
  EXPECT_EQ(sgx<SgxPipeline>(p)->pluginData, 0x77u);
  EXPECT_EQ(sgx<SgxPipelineNode>(only_node(p))->nodeDef, qzsg_func_003cfa70());
  const GuestAddress recordAt = sgx<SgxPipelineNode>(only_node(p))->privateData;
  const SgPs2AllPrivate* r = object_record(p);
  const uint8_t bytes[] = {1, 2, 1, 1, 3, 1};
  const uint8_t high[] = {0, 1, 0, 2, 2, 0};
  EXPECT_EQ(std::memcmp(r->settings + 1, bytes, 6), 0);
  EXPECT_EQ(std::memcmp(r->settings + 8, high, 6), 0);
  EXPECT_EQ(r->objectSetUp, set_up_);
  EXPECT_EQ(r->objectFinalize, 0x4321u);
  EXPECT_EQ(r->groupMaterialPipeline, material);
  EXPECT_EQ(r->bufferBase, 976u);
  EXPECT_EQ(r->blockSize, 32u);
  EXPECT_EQ(r->transferHeader % 16, 0u);
  EXPECT_GE(r->transferHeader, recordAt + 40);
  EXPECT_LE(r->transferHeader + 32, recordAt + sgx<SgxNodeDef>(qzsg_func_003cfa70())->pvtDataSize);
  const uint32_t header[8] = {0, 0, 0x01000404, 0x6C0103D4, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(qz_g2h(r->transferHeader), header, sizeof header), 0);
  // A template whose word 4 is 0 has no group material pipeline.
  const GuestAddress bare = qzsg_func_0039bdf0(object_template(0x6B4FD0));
  ASSERT_NE(bare, 0u);
  EXPECT_EQ(object_record(bare)->groupMaterialPipeline, 0u);
}

TEST_F(Ps2Pipelines, TheObjectCallbackSetterKeepsOrClearsByType) {
  const GuestAddress p = qzsg_func_0039bdf0(object_template(0x6B4FB0, 0x4321));
  const GuestAddress node = only_node(p);
  struct Case {
    int32_t type;
    GuestAddress fn;
    bool returnsNode;
    GuestAddress setUp, finalize;
  };
  const Case cases[] = {
      {1, 0, false, set_up_, 0x4321},  // a null set-up is refused, the old one kept
      {2, 0, true, set_up_, 0},        // a null finalize clears it
      {1, 0x1234, true, 0x1234, 0},
      {3, 0x5678, false, 0x1234, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzsg_func_003cf9b0(node, c.type, c.fn), c.returnsNode ? node : 0u) << c.type;
    EXPECT_EQ(object_record(p)->objectSetUp, c.setUp) << c.type;
    EXPECT_EQ(object_record(p)->objectFinalize, c.finalize) << c.type;
  }
  EXPECT_EQ(qzsg_func_003cf9b0(0, 1, 0x1234), 0u);
  EXPECT_EQ(qzsg_func_003cfa30(0, 0x99), 0u);
  EXPECT_EQ(qzsg_func_003cfa30(node, 0x99), node);
  EXPECT_EQ(object_record(p)->groupMaterialPipeline, 0x99u);
}

TEST_F(Ps2Pipelines, AFailedBuildStepGivesNoPipelineAndExecutionRefusesTheMissingDefault) {
  // The lock's super-block cannot be had: the build destroys its pipeline and returns 0.
  arena().fail_hint = kSgxHintSuperBlock;
  EXPECT_EQ(qzsg_func_0039bdf0(object_template(0x6B4FB0)), 0u);
  EXPECT_EQ(qzsg_func_0039bbd0(material_template(0x6B4F20)), 0u);
  // Registered and opened that way, pipe 0x1002 is missing: the default is 0, the error recorded
  // and an atomic without its own pipeline is not drawn.
  register_rows({kDefaults[0], kDefaults[1]});
  qzsg_func_0039b450(nullptr, 0, 0);
  arena().fail_hint = 0;
  EXPECT_EQ(qzsg_func_0039b6e0(0x1002), 0u);
  take_error();
  EXPECT_EQ(qzsg_func_003d4ea0(), 1);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000006u));  // common codes keep no plug-in id
  EXPECT_EQ(sg_default_pipeline(kSgDefaultAtomicPipeline), 0u);
  auto* atomic = qz_guest_ptr<SgpAtomic>(block(sizeof(SgpAtomic)));
  std::memset(atomic, 0, sizeof *atomic);
  atomic->type = 1;
  EXPECT_EQ(qzsg_AtomicDefaultRenderCallBack(atomic), nullptr);
  EXPECT_TRUE(gDrawn.empty());
}

// ---- The drawing road ----

TEST_F(Ps2Pipelines, AtomicsAndSectorsReachGlDrawingThroughTheirPipelines) {
  register_rows(kDefaults);
  qzsg_func_0039b450(nullptr, 0, 0);
  EXPECT_EQ(qzsg_func_003d4ea0(), 1);
  const GuestAddress atomicPipe = qzsg_func_0039b6e0(0x1002);
  ASSERT_NE(atomicPipe, 0u);
  EXPECT_EQ(sg_default_pipeline(kSgDefaultAtomicPipeline), atomicPipe);
  EXPECT_EQ(sg_default_pipeline(kSgPlatformAtomicPipeline), atomicPipe);

  auto* atomic = qz_guest_ptr<SgpAtomic>(block(sizeof(SgpAtomic)));
  std::memset(atomic, 0, sizeof *atomic);
  atomic->type = 1;
  const GuestAddress a = qz_h2g(atomic);
  // No pipeline of its own: the default 0x1002.
  EXPECT_EQ(qzsg_AtomicDefaultRenderCallBack(atomic), atomic);
  // Rights-to-render data naming 0x11002 give it that pipeline, which draws the same.
  EXPECT_EQ(qzsg__sgpTeamDictionaryAtomicRights(atomic, 0, 0, 0x11002), 1);
  EXPECT_EQ(atomic->pipeline, qzsg_func_0039b6e0(0x11002));
  EXPECT_NE(atomic->pipeline, atomicPipe);
  EXPECT_EQ(qzsg_AtomicDefaultRenderCallBack(atomic), atomic);
  // A direct draw of the same atomic gives the same answer.
  const int direct = draw_double(atomic);
  EXPECT_EQ(direct, 1);
  EXPECT_EQ(gDrawn, (std::vector<GuestAddress>{a, a, a}));

  // A world object (first byte 7) makes the body fail, and with it the execution.
  auto* world = qz_guest_ptr<uint8_t>(block(64));
  std::memset(world, 0, 64);
  world[0] = 7;
  EXPECT_EQ(sgx_pipeline_execute(atomicPipe, qz_h2g(world), 1), 0u);
  EXPECT_EQ(gDrawn.back(), qz_h2g(world));

  // A sector without polygons never reaches a pipeline; one with polygons takes the default sector
  // pipe (installed the same way).
  sg_world_open_default_pipeline(kSgPlatformSectorPipeline, 0x1003);
  qz_guest_write32(kSgCurrentWorldWord, 0);  // no current world
  auto* sector = qz_guest_ptr<SgpWorldSector>(block(sizeof(SgpWorldSector)));
  std::memset(sector, 0, sizeof *sector);
  sector->type = -1;
  gDrawn.clear();
  EXPECT_EQ(qzsg__sgpSectorDefaultRenderCallBack(sector), sector);
  EXPECT_TRUE(gDrawn.empty());
  sector->numTriangles = 4;
  EXPECT_EQ(qzsg__sgpSectorDefaultRenderCallBack(sector), sector);
  EXPECT_EQ(gDrawn, (std::vector<GuestAddress>{qz_h2g(sector)}));
}

// ---- The material node ----

GuestAddress cluster(uint32_t attributes, const char* set) {
  const GuestAddress c = gblock(16);
  const GuestAddress name = gblock(16);
  std::strcpy(static_cast<char*>(qz_g2h(name)), set);
  const uint32_t w[4] = {0, 4, attributes, name};
  std::memcpy(qz_g2h(c), w, sizeof w);
  return c;
}

TEST_F(Ps2Pipelines, TheMaterialNodeRegistersClustersByTheirAttributes) {
  const GuestAddress p = qzsg_func_0039bbd0(material_template(0x6B4F20));
  ASSERT_NE(p, 0u);
  const GuestAddress node = only_node(p);
  struct Case {
    uint32_t type, attributes;
    const char* set;
    bool returnsNode, stored;
  };
  const Case cases[] = {
      {0, 0x08000000, kSgPs2AllMatAttributeSet, true, true},
      {0, 0x00000001, kSgPs2AllMatAttributeSet, false, false},
      {4, 0x02000000, kSgPs2AllMatAttributeSet, false, false},  // the mask, but not 0x4000
      {4, 0x02004000, kSgPs2AllMatAttributeSet, true, true},
      {5, 0x02000000, "other", false, false},
      {7, 0, "other", true, false},  // a user cluster of another set: nothing kept
      {8, 0, kSgPs2AllMatAttributeSet, true, true},
      {10, 0x08000000, kSgPs2AllMatAttributeSet, false, false},
  };
  for (const Case& c : cases) {
    const GuestAddress def = cluster(c.attributes, c.set);
    EXPECT_EQ(qzsg_func_003d3130(node, def, c.type), c.returnsNode ? node : 0u) << c.type << " " << c.attributes;
    if (c.type <= 9) {
      EXPECT_EQ(init_words(p)[c.type] == def, c.stored) << c.type;
    }
  }
  EXPECT_EQ(qzsg_func_003d3130(node, 0, 0), 0u);
}

TEST_F(Ps2Pipelines, TheMaterialNodeKeepsSizesOfOnePrimitiveClass) {
  const GuestAddress p = qzsg_func_0039bbd0(material_template(0x6B4F20));
  const GuestAddress node = only_node(p);
  const uint32_t* d = init_words(p);
  EXPECT_EQ(d[12], 12u);
  EXPECT_EQ(d[13], 12u);
  EXPECT_EQ(d[14], 4u);
  EXPECT_EQ(d[15], 3u);
  EXPECT_EQ(qzsg_func_003d35f0(node, 4, 3, 1), 0u);  // lines after triangles
  EXPECT_EQ(qzsg_func_003d3780(node, 4, 3), 0u);
  EXPECT_EQ(qzsg_func_003d3460(node, 8, 6, 2), node);  // the same class again overwrites
  EXPECT_EQ(d[12], 48u);
  EXPECT_EQ(d[13], 48u);
  EXPECT_EQ(qzsg_func_003d3460(node, 4, 2, 1), 0u);  // too few vertices
  EXPECT_EQ(qzsg_func_003d3460(node, 0, 3, 1), 0u);

  // A fresh node of lines, then of points.
  const GuestAddress lines = only_node(qzsg_func_0039bbd0(material_template(0x6B4FF0, 1)));
  const uint32_t* l = qz_guest_ptr<uint32_t>(sgx<SgxPipelineNode>(lines)->initializationData);
  EXPECT_EQ(l[13], 8u);
  EXPECT_EQ(l[15], 12u);
  EXPECT_EQ(qzsg_func_003d3460(lines, 4, 3, 1), 0u);
  const GuestAddress points = only_node(qzsg_func_0039bbd0(material_template(0x6B5080, 6)));
  const uint32_t* pt = qz_guest_ptr<uint32_t>(sgx<SgxPipelineNode>(points)->initializationData);
  EXPECT_EQ(pt[12], 276u);
  EXPECT_EQ(pt[13], 12u);
  EXPECT_EQ(pt[15], 16u);
}

TEST_F(Ps2Pipelines, TheMaterialPrivateRecordTakesTheTemplateAndTheSetters) {
  // A bad primitive type records error 0 of plug-in 305 and the pipeline is still built.
  take_error();
  const GuestAddress p = qzsg_func_0039bbd0(material_template(0x6B4F20, 9));
  ASSERT_NE(p, 0u);
  EXPECT_TRUE(error_is(take_error(), 305, 0));
  uint32_t* w = material_words(p);
  EXPECT_EQ(w[5], 0x200u);
  EXPECT_EQ(w[6], kSgPs2AllMatCodeArray);
  EXPECT_EQ(w[7], 32u);
  EXPECT_EQ(w[202], 0x34F9u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w[i], 0u) << i;
  const GuestAddress node = only_node(p);
  EXPECT_EQ(qzsg_func_003d3920(node, 0x1000, 5), node);
  EXPECT_EQ(w[6], 0x1000u);
  EXPECT_EQ(w[7], 5u);
  EXPECT_EQ(qzsg_func_003d3920(node, 0x2000, 0), 0u);
  EXPECT_EQ(w[6], 0x1000u);
  EXPECT_EQ(qzsg_func_003d3920(node, 0, 7), node);
  EXPECT_EQ(w[6], 0x77F130u);
  EXPECT_EQ(w[7], 32u);
  for (int type = 1; type <= 5; ++type) EXPECT_EQ(qzsg_func_003d39a0(node, type, 0x100u + type), node);
  EXPECT_EQ(qzsg_func_003d39a0(node, 1, 0), node);
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(qzsg_func_003d39a0(node, 5, 0), node);
  EXPECT_EQ(w[4], 0u);
  EXPECT_EQ(qzsg_func_003d39a0(node, 3, 0), 0u);
  EXPECT_EQ(w[2], 0x103u);
  EXPECT_EQ(qzsg_func_003d39a0(node, 6, 1), 0u);
  EXPECT_EQ(qzsg_func_003d38e0(node, 9), node);
  EXPECT_EQ(w[5], 9u);
  EXPECT_EQ(qzsg_func_003d38e0(0, 9), 0u);
  // The template's code record and callbacks.
  const GuestAddress t = material_template(0x6B4FF0);
  const GuestAddress record = gblock(8);
  qz_guest_write32(record, 0x3000);
  qz_guest_write32(record + 4, 12);
  qz_guest_write32(t + 27 * 4, record);
  for (uint32_t i = 0; i < 5; ++i) qz_guest_write32(t + (28 + i) * 4, 0x500 + i);
  const uint32_t* m = material_words(qzsg_func_0039bbd0(t));
  EXPECT_EQ(m[6], 0x3000u);
  EXPECT_EQ(m[7], 12u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(m[i], 0x500 + i);
}

// ---- Console callbacks off the drawing road ----

// Reaching a console instancing routine, or the body of a material pipeline, reports the stop
// (here with traps continuing, so the call returns 0).
TEST_F(Ps2Pipelines, ConsoleInstancingAndMaterialBodiesStop) {
  if (!case_runs_fresh()) return;  // a trap is reported once a process
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  auto* sector = qz_guest_ptr<int32_t>(block(16));
  *sector = -1;
  auto* atomic = qz_guest_ptr<uint8_t>(block(16));
  *atomic = 1;
  uint32_t pipeData[12] = {};
  testing::internal::CaptureStderr();
  pipeData[2] = qz_h2g(sector);
  EXPECT_EQ(qzsg_SgpMeshPS2AllInstanceCallBack(pipeData), 0);
  pipeData[2] = qz_h2g(atomic);
  EXPECT_EQ(qzsg_SgpMeshPS2AllInstanceCallBack(pipeData), 0);
  const GuestAddress material = qzsg_func_0039bbd0(material_template(0x6B4F20));
  EXPECT_EQ(sgx_pipeline_execute(material, qz_h2g(atomic), 1), 0u);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("QZPC_TRAP_CONTINUE");
  qzpc_trap_configure();
  EXPECT_NE(err.find("console world-sector instancing"), std::string::npos) << err;
  EXPECT_NE(err.find("console atomic instancing"), std::string::npos) << err;
  EXPECT_NE(err.find("PS2AllMat node body"), std::string::npos) << err;
  EXPECT_EQ(qzsg_func_003d2710(), 1);
  EXPECT_EQ(qzsg_func_003d3120(), 0);
}

// ---- The registry ----

TEST_F(Ps2Pipelines, RegistrationsGrowTheArrayByDoublingAndRefuseADuplicateId) {
  qzsg_PDSRegistrySetup(kSgPdsRegistry, 0);
  EXPECT_EQ(registry()->capacity, 9);
  qzsg_PDSRegistrySetup(kSgPdsRegistry, 7);
  std::vector<int32_t> capacities;
  for (uint32_t i = 0; i < 33; ++i) {
    register_rows({{0x2000 + i, 1, 0x6B4F20, 0}});
    capacities.push_back(registry()->capacity);
  }
  EXPECT_EQ(registry()->count, 33);
  EXPECT_EQ(registry()->capacity, 56);
  EXPECT_EQ(capacities[6], 7);
  EXPECT_EQ(capacities[7], 14);
  EXPECT_EQ(capacities[14], 28);
  EXPECT_EQ(capacities[28], 56);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(entry(i)->pipeId, 0x2000u + uint32_t(i)) << i;

  qzsg_PDSRegistrySetup(kSgPdsRegistry, 7);
  take_error();
  register_rows({{0x1002, 2, 0x6B4FB0, 0x1001}});
  register_rows({{0x1002, 2, 0x6B4FD0, 0}});
  EXPECT_TRUE(error_is(take_error(), 305, 2));
  EXPECT_EQ(registry()->count, 1);
  EXPECT_EQ(entry(0)->pipeTemplate, 0x6B4FB0u);
  EXPECT_EQ(entry(0)->linkedId, 0x1001u);
}

TEST_F(Ps2Pipelines, AFailedGrowthKeepsEveryEarlierEntry) {
  qzsg_PDSRegistrySetup(kSgPdsRegistry, 2);
  register_rows({{0x1001, 1, 0x6B4F20, 0}, {0x1002, 2, 0x6B4FB0, 0x1001}});
  const GuestAddress before = registry()->entries;
  take_error();
  arena().fail_hint = kSgHintEngine | kSgHintResizable | kSgPdsPlugin;
  register_rows({{0x1003, 2, 0x6B4FD0, 0x1001}});
  arena().fail_hint = 0;
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  EXPECT_EQ(registry()->entries, before);
  EXPECT_EQ(registry()->count, 2);
  EXPECT_EQ(registry()->capacity, 2);
  EXPECT_EQ(entry(0)->pipeId, 0x1001u);
  EXPECT_EQ(entry(1)->pipeId, 0x1002u);
  // The next registration grows it.
  register_rows({{0x1003, 2, 0x6B4FD0, 0x1001}});
  EXPECT_EQ(registry()->count, 3);
  EXPECT_EQ(registry()->capacity, 4);
}

TEST_F(Ps2Pipelines, OpenBuildsMaterialPipesFirstAndCloseDestroysOnce) {
  qzsg_PDSRegistrySetup(kSgPdsRegistry, 7);
  // The object pipe comes before its material pipe, and one object pipe names no material pipe.
  register_rows({{0x1002, 2, 0x6B4FB0, 0x1001}, {0x1001F, 2, 0x6B5AE0, 0}, {0x1001, 1, 0x6B4F20, 0},
                 {0x10021, 1, 0x6B5B00, 0}});
  qz_guest_write32(0x6B5AE0 + 16, 0xDEAD);  // the build writes 0 over it
  EXPECT_EQ(registry()->created, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(entry(i)->pipeline, 0u);
  qzsg_func_0039b450(nullptr, 0, 0);
  EXPECT_EQ(registry()->created, 1);
  const GuestAddress material = qzsg_func_0039b6e0(0x1001);
  ASSERT_NE(material, 0u);
  EXPECT_EQ(object_record(qzsg_func_0039b6e0(0x1002))->groupMaterialPipeline, material);
  EXPECT_EQ(qz_guest_read32(0x6B4FB0 + 16), material);
  EXPECT_EQ(object_record(qzsg_func_0039b6e0(0x1001F))->groupMaterialPipeline, 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sgx<SgxPipeline>(entry(i)->pipeline)->pluginData, entry(i)->pipeId) << i;

  // Rights naming a registered material pipe give it; an unregistered id clears the word.
  auto* m = qz_guest_ptr<SgpMaterial>(block(sizeof(SgpMaterial)));
  std::memset(m, 0, sizeof *m);
  EXPECT_EQ(qzsg_PDSMaterialRights(m, 0, 0, 0x10021), 1);
  EXPECT_EQ(m->pipeline, qzsg_func_0039b6e0(0x10021));
  EXPECT_NE(m->pipeline, 0u);
  EXPECT_EQ(qzsg_PDSMaterialRights(m, 0, 0, 0x5555), 1);
  EXPECT_EQ(m->pipeline, 0u);

  // A registration once created builds at once; a bad kind records error 1.
  register_rows({{0x1003, 2, 0x6B4FD0, 0x1001}});
  EXPECT_NE(qzsg_func_0039b6e0(0x1003), 0u);
  take_error();
  const SgPdsPipeRecord odd{0x6B5110, 0, 0x6, 3, 0};
  qzsg_func_0039b680(&odd);
  EXPECT_TRUE(error_is(take_error(), 305, 1));

  // Two opens build once; two closes destroy once.
  const GuestAddress built = qzsg_func_0039b6e0(0x1002);
  qzsg_func_0039b450(nullptr, 0, 0);
  EXPECT_EQ(qzsg_func_0039b6e0(0x1002), built);
  qzsg_func_0039b4b0(nullptr, 0, 0);
  EXPECT_EQ(qzsg_func_0039b6e0(0x1002), built);
  std::vector<GuestAddress> blocks;
  for (int i = 0; i < registry()->count; ++i)
    if (entry(i)->pipeline) blocks.push_back(sgx<SgxPipeline>(entry(i)->pipeline)->superBlock);
  ASSERT_EQ(blocks.size(), 5u);
  for (GuestAddress b : blocks) EXPECT_TRUE(live(b));
  qzsg_func_0039b4b0(nullptr, 0, 0);
  EXPECT_EQ(registry()->entries, 0u);
  EXPECT_EQ(registry()->count, 0);
  EXPECT_EQ(registry()->capacity, 0);
  EXPECT_EQ(registry()->created, 1);
  for (GuestAddress b : blocks) EXPECT_FALSE(live(b));
  const uint32_t liveBlocks = arena().live;
  qzsg_func_0039b4b0(nullptr, 0, 0);
  EXPECT_EQ(qz_guest_read32(kSgPdsOpenCount), 0u);
  EXPECT_EQ(arena().live, liveBlocks);  // nothing freed twice or again
  // A registration after close sets the registry up again and waits for the next open.
  register_rows({{0x1001, 1, 0x6B4F20, 0}});
  EXPECT_EQ(registry()->count, 1);
  EXPECT_EQ(registry()->created, 0);
  EXPECT_EQ(entry(0)->pipeline, 0u);
}

// A material read from a stream with rights-to-render data naming a registry pipe gets that pipe:
// the registry's attach installs the rights callback, the material's write stores {305, pipe id}.
// (The object modules take the pipeline fixture's data offset: the pipeline module opens at one
// of its own here.)
class Ps2Rights : public Engine {
 protected:
  static constexpr int32_t kOwnPipelineOffset = 0x420;
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    open_registry();
    ASSERT_TRUE(open_object_modules(false, true));
    qz_guest_write32(kSgxPipelineOpenFlag, 0);
    qz_guest_write32(kSgxHeapSizeSetting, 1024);
    qz_guest_write32(kSgxMaxNodesSetting, kMaxNodes);
    qzsg_SgxPipelineSetFreeListCreateParams(4, 1);
    ASSERT_NE(qzsg__sgRenderPipelineOpen(globals(), kOwnPipelineOffset, 96), nullptr);
    *qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry) = SgPdsRegistry{};
  }
  void TearDown() override {
    qzsg__sgRenderPipelineClose(globals(), kOwnPipelineOffset, 96);
    close_object_modules(false, true);
    Engine::TearDown();
  }
};

TEST_F(Ps2Rights, AMaterialReadWithRightsNamingAPipeGetsIt) {
  SgPluginRegistry* reg = qzsg_SgpMaterialGetRegistry();
  ASSERT_GE(qzsg__sgPluginRegistryAddPlugin(reg, 0, 31, 0, 0, 0), 0);
  ASSERT_GE(qzsg__sgPluginRegistryAddPluginStream(reg, 31, fn(&qzsg__sgpReadMaterialRights, "ppipii"),
                                                  fn(&qzsg__sgpWriteMaterialRights, "ppipii"),
                                                  fn(&qzsg__sgpSizeMaterialRights, "ipii")),
            0);
  ASSERT_EQ(qzsg_func_0039b5a0(7), 1);
  for (const auto& [id, at] : {std::pair<uint32_t, GuestAddress>{0x10020, 0x6B5A50}, {0x10021, 0x6B5B00}}) {
    Ps2Pipelines::material_template(at);
    const SgPdsPipeRecord d{at, 0, id, 1, 0};
    qzsg_func_0039b680(&d);
  }
  qzsg_func_0039b450(nullptr, 0, 0);
  const GuestAddress pipe = qzsg_func_0039b6e0(0x10021);
  ASSERT_NE(pipe, 0u);
  EXPECT_EQ(sgx<SgxPipeline>(pipe)->pluginId, 305u);
  EXPECT_EQ(sgx<SgxPipeline>(pipe)->pluginData, 0x10021u);

  auto* l = qzsg__sgpMaterialListInitialize(qz_guest_ptr<SgpMaterialList>(block(sizeof(SgpMaterialList))));
  auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
  m->pipeline = pipe;
  qzsg__sgpMaterialListAppendMaterial(l, m);
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_EQ(qzsg__sgpMaterialListStreamWrite(l, w), l);
  SgMemory written{};
  qzsg_SgStreamClose(w, &written);
  const auto* p = static_cast<const uint8_t*>(qz_g2h(written.start));
  const std::vector<uint8_t> bytes(p, p + written.length);

  auto* back = qzsg__sgpMaterialListInitialize(qz_guest_ptr<SgpMaterialList>(block(sizeof(SgpMaterialList))));
  SgStream* s = read_stream(bytes);
  ASSERT_TRUE(qzsg_SgStreamFindChunk(s, kSgChunkMaterialList, nullptr, nullptr));
  ASSERT_EQ(qzsg__sgpMaterialListStreamRead(s, back), back);
  qzsg_SgStreamClose(s, nullptr);
  const SgpMaterial* read = static_cast<const SgpMaterial*>(qzsg__sgpMaterialListGetMaterial(back, 0));
  EXPECT_EQ(read->pipeline, pipe);
}

// ---- The platform pipelines of the world plug-in's open and close ----

GuestAddress pipeline_word(uint32_t i) { return sg_default_pipeline(SgDefaultPipelineWord(i)); }
void plant_words(uint32_t value) {
  for (uint32_t i = 0; i < 9; ++i) {
    const GuestAddress w = kSgEngineGlobals + qz_guest_read32(kSgRenderPipelineOffsetWord) + 4 * i;
    qz_guest_write32(w, value + i);
  }
}

TEST_F(Ps2Pipelines, TheWorldOpenInstallsThePlatformPipelinesAsTheDefaults) {
  register_rows(kDefaults);
  qzsg_func_0039b450(nullptr, 0, 0);
  plant_words(0x5000);
  ASSERT_EQ(qzsg__sgpWorldPipelineOpen(), 1);
  const GuestAddress material = qzsg_func_0039b6e0(0x1001), atomic = qzsg_func_0039b6e0(0x1002),
                     sector = qzsg_func_0039b6e0(0x1003);
  ASSERT_NE(material, 0u);
  ASSERT_NE(atomic, 0u);
  ASSERT_NE(sector, 0u);
  EXPECT_EQ(pipeline_word(6), atomic);
  EXPECT_EQ(pipeline_word(7), sector);
  EXPECT_EQ(pipeline_word(8), material);
  EXPECT_EQ(pipeline_word(0), atomic);
  EXPECT_EQ(pipeline_word(1), sector);
  EXPECT_EQ(pipeline_word(2), material);
  for (uint32_t i = 3; i < 6; ++i) EXPECT_EQ(pipeline_word(i), 0u) << i;  // cleared before the creates

  // A destroy puts the platform pipeline back as the current default and leaves the platform word.
  EXPECT_EQ(qzsg_SgpAtomicSetDefaultPipeline(0x1234), 0x1234u);
  EXPECT_EQ(func_004a5320(), atomic);
  EXPECT_EQ(pipeline_word(0), atomic);
  // The close: every default back to its platform pipeline, the platform words kept.
  qzsg_SgpMaterialSetDefaultPipeline(0x4321);
  qzsg_SgpWorldSetDefaultSectorPipeline(0x5678);
  EXPECT_EQ(qzsg__sgpWorldPipelineClose(), 1);
  for (uint32_t i : {0u, 6u}) EXPECT_EQ(pipeline_word(i), atomic) << i;
  for (uint32_t i : {1u, 7u}) EXPECT_EQ(pipeline_word(i), sector) << i;
  for (uint32_t i : {2u, 8u}) EXPECT_EQ(pipeline_word(i), material) << i;
  EXPECT_EQ(func_004a5290(), sector);
  EXPECT_EQ(func_004a5200(), material);

  // The creates reached at their guest addresses, as the game's data calls them.
  plant_words(0x6000);
  auto create = [](GuestAddress at) { return qz_fn_call_target<int32_t()>(at, qz_fn_sig_parse("i"))(); };
  EXPECT_EQ(create(0x4A5330), 1);
  EXPECT_EQ(pipeline_word(6), atomic);
  EXPECT_EQ(pipeline_word(0), atomic);
  EXPECT_EQ(create(0x4A52A0), 1);
  EXPECT_EQ(pipeline_word(1), sector);
  EXPECT_EQ(create(0x4A5210), 1);
  EXPECT_EQ(pipeline_word(2), material);

  // The game's world module open reaches the same open step by its device-open name.
  plant_words(0x8000);
  EXPECT_EQ(qzsg_func_003cc170(), 1);
  for (uint32_t i : {0u, 6u}) EXPECT_EQ(pipeline_word(i), atomic) << i;
  for (uint32_t i : {1u, 7u}) EXPECT_EQ(pipeline_word(i), sector) << i;
  for (uint32_t i : {2u, 8u}) EXPECT_EQ(pipeline_word(i), material) << i;
  for (uint32_t i = 3; i < 6; ++i) EXPECT_EQ(pipeline_word(i), 0u) << i;
}

TEST_F(Ps2Pipelines, AMissingSectorPipelineLeavesItsDefaultZeroAndTheOpenSucceeds) {
  register_rows({kDefaults[0], kDefaults[1]});
  qzsg_func_0039b450(nullptr, 0, 0);
  plant_words(0x7000);
  take_error();
  EXPECT_EQ(qzsg__sgpWorldPipelineOpen(), 1);
  EXPECT_EQ(pipeline_word(7), 0u);
  EXPECT_EQ(pipeline_word(1), 0u);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000006u));  // common codes keep no plug-in id
  EXPECT_EQ(pipeline_word(6), qzsg_func_0039b6e0(0x1002));
  EXPECT_EQ(pipeline_word(8), qzsg_func_0039b6e0(0x1001));
  // The create itself reports success all the same.
  EXPECT_EQ(func_004a52a0(), 1);
  EXPECT_EQ(func_004a5290(), 0u);
}

TEST_F(Ps2Pipelines, TheDrawingNodeWordHandsTheParameterObjectToGlDrawing) {
  auto* params = qz_guest_ptr<SgxNodeBodyParams>(block(sizeof(SgxNodeBodyParams)));
  auto body = qz_fn_call_target<int32_t(void*, void*)>(0x49F5D0, qz_fn_sig_parse("ipp"));
  auto* object = qz_guest_ptr<uint8_t>(block(64));
  std::memset(object, 0, 64);
  // The draw's answer comes back unchanged: 1 for an atomic, 0 for another object.
  for (uint8_t kind : {uint8_t{1}, uint8_t{7}}) {
    gDrawn.clear();
    object[0] = kind;
    *params = SgxNodeBodyParams{qz_h2g(object), 0x99};
    EXPECT_EQ(body(nullptr, params), kind == 1 ? 1 : 0) << int(kind);
    EXPECT_EQ(gDrawn, (std::vector<GuestAddress>{qz_h2g(object)}));
  }
  // The node's initialisation word fills the drawing node's record as the engine's own does.
  auto* node = qz_guest_ptr<SgxPipelineNode>(block(sizeof(SgxPipelineNode)));
  std::memset(node, 0, sizeof *node);
  node->privateData = block(kSgPs2AllPrivateSize);
  EXPECT_EQ(qz_fn_call_target<int32_t(void*)>(0x49F500, qz_fn_sig_parse("ip"))(node), 1);
  EXPECT_EQ(qz_guest_ptr<SgPs2AllPrivate>(node->privateData)->bufferBase, 976u);
}

std::vector<std::pair<uint32_t, uint32_t>> gStates;
int32_t record_state(uint32_t state, uint32_t value) {
  gStates.emplace_back(state, value);
  return 1;
}

TEST_F(Ps2Pipelines, TheWorldNodeBodyCopiesWordOneAndClearsTheTextureRaster) {
  const GuestAddress saved = qz_guest_read32(kSgRenderStateSetterWord);
  qz_guest_write32(kSgRenderStateSetterWord, fn(&record_state, "iii"));
  auto body = qz_fn_call_target<int32_t(void*, void*)>(0x49C7A0, qz_fn_sig_parse("ipp"));
  auto* params = qz_guest_ptr<SgxNodeBodyParams>(block(sizeof(SgxNodeBodyParams)));
  auto* object = qz_guest_ptr<uint32_t>(block(32));
  struct Case {
    uint32_t first, word3;
    int32_t result;
    bool cleared;
  } cases[] = {{0, 0, 0, false}, {5, 0, 1, true}, {5, 1, 1, false}, {5, 2, 1, true}};
  for (const Case& c : cases) {
    gStates.clear();
    std::memset(object, 0, 32);
    object[0] = c.first;
    object[1] = 0x1234;
    object[3] = c.word3;
    *params = SgxNodeBodyParams{qz_h2g(object), 0};
    EXPECT_EQ(body(nullptr, params), c.result);
    EXPECT_EQ(object[6], c.result ? 0x1234u : 0u);
    using States = std::vector<std::pair<uint32_t, uint32_t>>;
    const States expected = c.cleared ? States{{1, 0}} : States{};
    EXPECT_EQ(gStates, expected);
  }
  *params = SgxNodeBodyParams{0, 0};
  EXPECT_EQ(body(nullptr, params), 0);
  qz_guest_write32(kSgRenderStateSetterWord, saved);
}

TEST_F(Ps2Pipelines, CallbackWordsWithoutAnEngineBodyStopWithTheirName) {
  if (!case_runs_fresh()) return;  // a trap is reported once a process
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  testing::internal::CaptureStderr();
  uint32_t pipeData[12] = {};
  for (GuestAddress at : {0x4A09D0u, 0x4A4060u, 0x4A2560u, 0x4A0CE0u})
    qz_fn_call_target<int32_t(void*)>(at, qz_fn_sig_parse("ip"))(pipeData);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("QZPC_TRAP_CONTINUE");
  qzpc_trap_configure();
  for (const char* name : {"func_004a09d0", "func_004a4060", "func_004a2560", "func_004a0ce0"})
    EXPECT_NE(err.find(name), std::string::npos) << name << ": " << err;
}

}  // namespace
