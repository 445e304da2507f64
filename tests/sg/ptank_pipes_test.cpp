// Particle-tank console pipelines and instancing: the six pipelines of the engine open and close,
// the select steps, the blend table and CLAMP word, the writers (empty runs, zero sizes, the UV
// quads, the console fills and copies, signed strides, the binding sum groupings), the driver's
// count and slot rules and the render step.
#include <cstdlib>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "case_in_child.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_ps2all.h"
#include "sg/sg_ptank.h"
#include "sg/sg_ptank_instance.h"
#include "sg/sg_texture.h"
#include "sg_clump_fixture.h"

namespace {

using namespace sgtest;

constexpr int32_t kPipeOffset = 0x700;  // behind the object modules' globals

int fake_state_get(uint32_t n, uint32_t* out) {
  *out = 100 + n;
  return 1;
}
std::vector<std::pair<uint32_t, uint32_t>> gStatesSet;
int fake_state_set(uint32_t n, uint32_t v) {
  gStatesSet.push_back({n, v});
  return 1;
}
int gCallbackRuns = 0;
void* saved_callback(void* atomic) {
  ++gCallbackRuns;
  return atomic;
}

// The engine objects with the pipeline module open and the tank plug-in attached with its own
// pipeline set open and close.
class PTankPipes : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    qz_guest_write32(kSgxPipelineOpenFlag, 0);
    qz_guest_write32(kSgxHeapSizeSetting, 1024);
    qz_guest_write32(kSgxMaxNodesSetting, 8);
    qzsg_SgxPipelineSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgRenderPipelineOpen(globals(), kPipeOffset, 96), nullptr);
    ASSERT_EQ(qzsg_func_003a16c0(), 1);
    open_all();
    saved_get_ = qz_guest_read32(kSgDeviceRecord + 0x14);
    saved_set_ = qz_guest_read32(kSgDeviceRecord + 0x10);
    qz_guest_write32(kSgDeviceRecord + 0x14, fn(&fake_state_get, "iip"));
    qz_guest_write32(kSgDeviceRecord + 0x10, fn(&fake_state_set, "iii"));
    gStatesSet.clear();
    gCallbackRuns = 0;
  }
  void TearDown() override {
    qz_guest_write32(kSgDeviceRecord + 0x14, saved_get_);
    qz_guest_write32(kSgDeviceRecord + 0x10, saved_set_);
    qzsg__sgRenderPipelineClose(globals(), kPipeOffset, 96);
    Clumps::TearDown();
  }
  static int32_t set_offset() { return int32_t(sg_ptank_pipeline_set_word() - kSgEngineGlobals); }
  static GuestAddress open_set() {
    qzsg_func_003a2ce0(globals(), set_offset(), 4);
    return qz_guest_read32(sg_ptank_pipeline_set_word());
  }
  static GuestAddress pipe(GuestAddress set, int slot) { return qz_guest_read32(set + 4 * uint32_t(slot)); }
  static GuestAddress first_node(GuestAddress p) { return sgx<SgxPipeline>(p)->nodes; }
  static SgPs2AllPrivate* object_private(GuestAddress p) {
    return qz_guest_ptr<SgPs2AllPrivate>(sgx<SgxPipelineNode>(first_node(p))->privateData);
  }
  static const uint32_t* material_private(GuestAddress p) {
    return qz_guest_ptr<uint32_t>(sgx<SgxPipelineNode>(first_node(p))->privateData);
  }
  static const uint32_t* material_init(GuestAddress p) {
    return qz_guest_ptr<uint32_t>(sgx<SgxPipelineNode>(first_node(p))->initializationData);
  }
  static bool live(GuestAddress b) { return arena_header(qz_g2h(b))[1] == kLive; }
  uint32_t saved_get_ = 0, saved_set_ = 0;
};

TEST_F(PTankPipes, OpenBuildsSixDistinctPipelinesWithTheirSettingsAndCloseDestroysEachOnce) {
  const GuestAddress set = open_set();
  ASSERT_NE(set, 0u);
  std::set<GuestAddress> distinct;
  for (int s = 0; s < kPTankPipeCount; ++s) {
    EXPECT_NE(pipe(set, s), 0u) << s;
    distinct.insert(pipe(set, s));
  }
  EXPECT_EQ(distinct.size(), size_t(kPTankPipeCount));
  // The object pipelines and their group material pipelines.
  EXPECT_EQ(object_private(pipe(set, kPTankPipe2DObject))->groupMaterialPipeline, pipe(set, kPTankPipe2DMaterial));
  EXPECT_EQ(object_private(pipe(set, kPTankPipe3DObject))->groupMaterialPipeline, pipe(set, kPTankPipe3DMaterial));
  EXPECT_EQ(object_private(pipe(set, kPTankPipePlainObject))->groupMaterialPipeline, 0u);
  for (int s : {kPTankPipe2DObject, kPTankPipe3DObject, kPTankPipePlainObject})
    EXPECT_NE(object_private(pipe(set, s))->objectSetUp, 0u) << s;
  // The default pipeline runs the tank node.
  const SgPTankConsoleData& data = sg_ptank_console_data();
  EXPECT_EQ(sgx<SgxPipelineNode>(first_node(pipe(set, kPTankPipeDefault)))->nodeDef, data.nodeDefinition);
  // Material settings: buffer value, code array of four, point sizes, and the cluster copies with
  // their attributes, each a guest block of its own.
  const struct {
    int slot;
    uint32_t buffer;
    GuestAddress code;
    uint32_t stride, points;
    std::vector<std::pair<uint32_t, uint32_t>> clusters;  // type, attributes
  } materials[] = {
      {kPTankPipe2DMaterial, 212, data.codeArray2D, 4, 53,
       {{8, 0x6C00000D}, {4, 0x6C00400D}, {6, 0x6400000D}, {7, 0x6C00000D}}},
      {kPTankPipe3DMaterial, 240, data.codeArray3D, 3, 80, {{4, 0x6C00400D}, {6, 0x6C00000D}, {7, 0x6400000D}}},
  };
  std::set<GuestAddress> copies;
  for (const auto& m : materials) {
    SCOPED_TRACE(m.slot);
    const uint32_t* w = material_private(pipe(set, m.slot));
    EXPECT_EQ(w[5], m.buffer);
    EXPECT_EQ(w[6], m.code);
    EXPECT_EQ(w[7], 4u);
    for (int cb = 1; cb <= 3; ++cb) EXPECT_NE(w[cb], 0u) << cb;  // callbacks 2, 3 and 4
    const uint32_t* init = material_init(pipe(set, m.slot));
    EXPECT_EQ(init[13], m.stride * m.points);
    EXPECT_EQ(init[14], m.stride);
    for (const auto& [type, attributes] : m.clusters) {
      const GuestAddress copy = init[type];
      ASSERT_NE(copy, 0u) << type;
      for (GuestAddress original : data.clusters) EXPECT_NE(copy, original);
      EXPECT_EQ(qz_guest_read32(copy + 8), attributes) << type;
      copies.insert(copy);
    }
  }
  EXPECT_EQ(copies.size(), 7u);

  // Close: every pipeline's blocks freed once, the set freed, the word cleared.
  std::vector<GuestAddress> blocks;
  for (int s = 0; s < kPTankPipeCount; ++s) blocks.push_back(sgx<SgxPipeline>(pipe(set, s))->superBlock);
  const uint32_t badFrees = arena().bad_frees;
  qzsg_func_003a2d90(globals(), set_offset(), 4);
  EXPECT_EQ(arena().bad_frees, badFrees);
  for (GuestAddress b : blocks) EXPECT_FALSE(live(b));
  EXPECT_FALSE(live(set));
  EXPECT_EQ(qz_guest_read32(sg_ptank_pipeline_set_word()), 0u);
}

TEST_F(PTankPipes, AFailedBuilderLeavesItsWordZeroAndTheOpenGoesOn) {
  arena().fail_hint = kSgxHintSuperBlock;  // no pipeline can be unlocked
  const GuestAddress set = open_set();
  arena().fail_hint = 0;
  ASSERT_NE(set, 0u);
  for (int s = 0; s < kPTankPipeCount; ++s) EXPECT_EQ(pipe(set, s), 0u) << s;
  qzsg_func_003a2d90(globals(), set_offset(), 4);
  EXPECT_FALSE(live(set));
}

TEST_F(PTankPipes, ANewTankAtomicGetsTheSetsDefaultPipeline) {
  const GuestAddress set = open_set();
  SgpAtomic* a = qzsg_func_003a2340(8, 0x3, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pipeline, pipe(set, kPTankPipeDefault));
  EXPECT_EQ(sg_ptank_record(a)->instanceStep, fn(&qzsg__sgpPTankGsFastInstance, "ippii"));
  qzsg_func_003a2760(a);
  qzsg_func_003a2d90(globals(), set_offset(), 4);
}

TEST_F(PTankPipes, TheConsoleSelectStepPicksTheConsoleWriters) {
  SgpAtomic* a = qzsg_func_003a2340(8, 0x27, 0);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = sg_ptank_record(a);
  r->dataFlags = 0x10000027;
  r->instanceSlots[4] = 0x1234;
  qzsg__sgpPTankGsInstanceSelectCB(qz_h2g(a));
  EXPECT_EQ(r->instanceSlots[1], fn(&qzsg_sgpPTankGsInsPosNCPSPR, "vpppip"));
  EXPECT_EQ(r->instanceSlots[2], 0u);
  EXPECT_EQ(r->instanceSlots[3], fn(&qzsg_sgpPTankGsInsColorPP, "vpip"));
  EXPECT_EQ(r->instanceSlots[4], 0x1234u);  // without normals the slot keeps its value
  EXPECT_EQ(r->instanceSlots[5], fn(&qzsg_func_003b6cb0, kSgPTankEndSignature));
  EXPECT_NE(r->instanceSlots[0], 0u);
  const struct {
    uint32_t flags;
    GuestAddress uv, colour, normal;
  } cases[] = {
      {0x100, fn(&qzsg_sgpPTankGsInsUV4, "vpip"), fn(qzsg_sgpPTankGsInsColorPPC, "vpip"), 0},
      {0x80000 | 0x40, fn(qzsg_sgpPTankGsInsUV2C, "vpip"), fn(&qzsg_sgpPTankGsInsColorPV, "vpip"), 0},
      {0x100000 | 0x40000 | 0x10, fn(&qzsg_func_003b4120, "vpip"), fn(&qzsg_sgpPTankGsInsColorPVC, "vpip"),
       fn(qzsg_func_003b4230, "vpip")},
  };
  for (const auto& c : cases) {
    r->dataFlags = c.flags;
    r->instanceSlots[4] = 0;
    qzsg__sgpPTankGsInstanceSelectCB(qz_h2g(a));
    EXPECT_EQ(r->instanceSlots[2], c.uv) << std::hex << c.flags;
    EXPECT_EQ(r->instanceSlots[3], c.colour) << std::hex << c.flags;
    EXPECT_EQ(r->instanceSlots[4], c.normal) << std::hex << c.flags;
  }
  qzsg_func_003a2760(a);
}

TEST_F(PTankPipes, TheGenericSelectStepPicksTemplatesByTheFlags) {
  SgpAtomic* a = qzsg_func_003a2340(8, 0x3, 0);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = sg_ptank_record(a);
  using T = SgPTankPositionTemplate*;
  const struct {
    uint32_t flags;
    T position;
    SgPTankStreamWriter* colour;
  } cases[] = {
      {0x8 | 0x20, qzsg_func_003b5ac0, qzsg_func_003b61e0},          // the matrix test comes first
      {0x8 | 0x1000000, qzsg_func_003b5bf0, qzsg_func_003b61e0},
      {0x1, qzsg_func_003b4ab0, qzsg_func_003b61e0},                 // neither matrix, rotation nor size
      {0x8000, qzsg_func_003b4ab0, qzsg_func_003b61e0},              // a constant matrix
      {0x8000 | 0x1000000, qzsg_func_003b4c10, qzsg_func_003b61e0},
      {0x20 | 0x4 | 0x2, qzsg_sgpPTankGENInsPosNCPSPR, qzsg_func_003b5d20},
      {0x20 | 0x4 | 0x1000000, qzsg_func_003b5820, qzsg_func_003b61e0},
      {0x20 | 0x40, qzsg_func_003b4db0, qzsg_func_003b5fb0},
      {0x20 | 0x1000000, qzsg_func_003b53b0, qzsg_func_003b61e0},
      {0x4 | 0x40000, qzsg_func_003b4ff0, qzsg_func_003b6020},
      {0x4 | 0x1000000, qzsg_func_003b5650, qzsg_func_003b61e0},
      {0x20000, qzsg_func_003b4ab0, qzsg_func_003b61e0},             // a constant rotation is no rotation
  };
  for (const auto& c : cases) {
    r->dataFlags = c.flags;
    r->instanceSlots[4] = 0x1234;
    qzsg_func_003b47f0(qz_h2g(a));
    EXPECT_EQ(r->instanceSlots[1], fn(c.position, "vpppip")) << std::hex << c.flags;
    EXPECT_EQ(r->instanceSlots[3], fn(c.colour, "vpip")) << std::hex << c.flags;
    EXPECT_EQ(r->instanceSlots[4], 0u) << std::hex << c.flags;  // no normals, no normal writer
  }
  r->dataFlags = 0x10 | 0x80;
  qzsg_func_003b47f0(qz_h2g(a));
  EXPECT_EQ(r->instanceSlots[4], fn(&qzsg_func_003b65d0, "vpip"));
  EXPECT_EQ(r->instanceSlots[2], fn(&qzsg_func_003b6390, "vpip"));
  qzsg_func_003a2760(a);
}

TEST_F(PTankPipes, TheRenderStepWrapsTheSavedCallbackInTheTanksBlendStates) {
  SgpAtomic* a = qzsg_func_003a2340(8, 0x3, 0);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = sg_ptank_record(a);
  r->savedRenderCallback = fn(&saved_callback, "pp");
  const GuestAddress block = qz_h2g(&r->arrayBlock);
  r->blendFlag = 0;
  EXPECT_EQ(qzsg_func_003b6cc0(qz_h2g(a), block), 1);
  EXPECT_TRUE(gStatesSet.empty());
  EXPECT_EQ(gCallbackRuns, 0);
  r->blendFlag = 1;
  r->srcBlend = 5;
  r->dstBlend = 6;
  EXPECT_EQ(qzsg_func_003b6cc0(qz_h2g(a), block), 0);
  EXPECT_EQ(gCallbackRuns, 1);
  EXPECT_EQ(gStatesSet, (std::vector<std::pair<uint32_t, uint32_t>>{{11, 6}, {10, 5}, {11, 111}, {10, 110}}));
  qzsg_func_003a2760(a);
}

TEST_F(PTankPipes, TheBlendTableGivesTheAlphaWordAndTheClampWordFollowsTheAddressModes) {
  SgpAtomic* a = qzsg_func_003a2340(8, 0x3, 0);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = sg_ptank_record(a);
  const GuestAddress block = qz_h2g(&r->arrayBlock);
  // A table of the test's own: entry = row * 6 + column, one entry of all ones.
  const GuestAddress table = this->block(36 * 8);
  for (uint64_t i = 0; i < 36; ++i) std::memcpy(qz_g2h(table + 8 * uint32_t(i)), &i, 8);
  const uint64_t ones = ~uint64_t{0};
  std::memcpy(qz_g2h(table + 8 * 14), &ones, 8);
  SgPTankConsoleData& data = sg_ptank_console_data();
  sg_ptank_console_data_ready();
  const GuestAddress savedTable = data.blendTable;
  data.blendTable = table;
  const struct {
    uint32_t src, dst;
    uint64_t word;
  } cases[] = {
      {1, 1, 0}, {2, 1, 1}, {5, 1, 2}, {3, 1, 2}, {6, 1, 3}, {7, 1, 4}, {8, 1, 5},
      {1, 2, 6}, {1, 5, 12}, {1, 6, 18}, {1, 4, 18}, {1, 7, 24}, {1, 8, 30}, {6, 8, 33},
      {2, 2, 7 | uint64_t{1} << 39},  // the fixed-alpha bit
      {5, 5, 0},                      // entry 14 is all ones
  };
  for (const auto& c : cases) {
    r->srcBlend = c.src;
    r->dstBlend = c.dst;
    EXPECT_EQ(qzsg_func_003a2bb0(block), c.word) << c.src << " " << c.dst;
  }
  data.blendTable = savedTable;
  // The program's own table: the tank default (source alpha, inverse source alpha) is 0x44.
  r->srcBlend = 5;
  r->dstBlend = 6;
  EXPECT_EQ(qzsg_func_003a2bb0(block), 0x44u);

  SgPTankInstanceBlock* ib = qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock);
  EXPECT_EQ(qzsg__sgpPTankGsSetupRenderStateAddress(block, 0), 1u);
  const GuestAddress texture = this->block(sizeof(SgTexture));
  const struct {
    uint32_t u, v, result;
    uint64_t clamp;
  } modes[] = {{1, 1, 1, 0}, {3, 1, 1, 1}, {1, 3, 1, 4}, {3, 3, 1, 5}, {2, 1, 0, 5}, {1, 4, 0, 5}};
  for (const auto& m : modes) {
    qz_guest_ptr<SgTexture>(texture)->filterAddressing = m.u << 8 | m.v << 12 | 2;
    EXPECT_EQ(qzsg__sgpPTankGsSetupRenderStateAddress(block, texture), m.result) << m.u << m.v;
    EXPECT_EQ(ib->clamp, m.clamp) << m.u << m.v;
  }
  qzsg_func_003a2760(a);
}

// Reaching a console function this program does not have reports the stop; with traps
// continuing the call goes on.
struct TrapsContinue {
  TrapsContinue() {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    testing::internal::CaptureStderr();
  }
  std::string end() {
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
    return err;
  }
};

TEST_F(PTankPipes, FastInstancingTakesTheAlphaWordFromTheBlendTableWhenItChanged) {
  SgpAtomic* a = qzsg_func_003a2340(8, 0x3, 0);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = sg_ptank_record(a);
  SgPTankInstanceBlock* ib = qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock);
  r->srcBlend = 2;
  r->dstBlend = 2;
  r->changedFlags = 0;
  ib->alpha = 0x1234;
  EXPECT_EQ(qzsg__sgpPTankGsFastInstance(a, &r->arrayBlock, 8, 0x3), 1);
  EXPECT_EQ(ib->alpha, 0x1234u);
  EXPECT_EQ(qzsg__sgpPTankGsFastInstance(a, &r->arrayBlock, 8, 0x10000000), 1);
  EXPECT_EQ(ib->alpha, 0x68u | uint64_t{1} << 39);  // (Cs - 0) x FIX + Cd, FIX 128
  ib->alpha = 0x1234;
  r->changedFlags = 0x10000000;  // still pending since the last instancing
  EXPECT_EQ(qzsg__sgpPTankGsFastInstance(a, &r->arrayBlock, 8, 0), 1);
  EXPECT_EQ(ib->alpha, 0x68u | uint64_t{1} << 39);
  qzsg_func_003a2760(a);
}

TEST_F(PTankPipes, TheTwoDSetupStepOpensTheStreamsOfTheCurrentConsoleBuffer) {
  if (!case_runs_fresh()) return;  // a trap is reported once a process
  SgpAtomic* a = qzsg_func_003a2340(8, 0x2 | 0x4 | 0x80, 0);
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = sg_ptank_record(a);
  SgPTankInstanceBlock* ib = qz_guest_ptr<SgPTankInstanceBlock>(r->instanceBlock);
  ib->current = 1;
  for (int k = 0; k < kPTankArrayCount; ++k) ib->buffers[1].arrays[k] = 0x100000 + 0x100 * uint32_t(k);
  r->srcBlend = 5;
  r->dstBlend = 6;
  ib->alpha = 0;
  const GuestAddress ins = block(sizeof(SgPTankInstancing));
  std::memset(qz_g2h(ins), 0, sizeof(SgPTankInstancing));
  TrapsContinue traps;
  qzsg_sgpPTankGsInsSetup_Spr2dGenNoSwapping(qz_g2h(ins), a, int32_t(qz_h2g(&r->arrayBlock)), 8, 0x10000000);
  const std::string err = traps.end();
  EXPECT_NE(err.find("particle-tank console transfer set-up"), std::string::npos) << err;
  EXPECT_EQ(ib->alpha, 0x44u);
  const auto* i = qz_guest_ptr<SgPTankInstancing>(ins);
  EXPECT_EQ(std::vector<uint32_t>(i->setupWords, i->setupWords + 4), (std::vector<uint32_t>{1, 1, 1, 1}));
  EXPECT_EQ(i->positions.data, 0x100000u);
  EXPECT_EQ(i->positions.stride, 16u);
  EXPECT_EQ(i->uvs.data, 0x100700u);
  EXPECT_EQ(i->uvs.stride, 16u);
  EXPECT_EQ(i->colours.data, 0x100400u);
  EXPECT_EQ(i->colours.stride, 4u);
  EXPECT_EQ(i->normals.data, 0x100300u);  // the size stream
  EXPECT_EQ(i->normals.stride, 8u);
  qzsg_func_003a2760(a);
}

int gDrawn = 0;
int count_draw(void*) { return ++gDrawn; }

TEST_F(PTankPipes, TheTankNodeBodyDrawsTheExecutionsObjectThroughGl) {
  const SgPTankServices saved = sg_ptank_services();
  sg_ptank_services().draw = count_draw;
  gDrawn = 0;
  const SgxNodeBodyParams params{0x123450, 0};
  EXPECT_EQ(qzsg_func_003a8840(nullptr, const_cast<SgxNodeBodyParams*>(&params)), 1);
  EXPECT_EQ(gDrawn, 1);
  sg_ptank_services() = saved;
}

TEST_F(PTankPipes, MatrixTanksOfTheSecondCallbackRecordAndTheirRenderStep) {
  if (!case_runs_fresh()) return;  // a trap is reported once a process
  const GuestAddress record = sg_ptank_console_data_ready().matrixCallbacks;
  ASSERT_NE(record, 0u);
  open_set();
  SgpAtomic* a = qzsg_func_003a2390(3, 0x1000000A, 0, qz_guest_ptr<GuestAddress>(record));
  ASSERT_NE(a, nullptr);
  SgpPTankRecord* r = sg_ptank_record(a);
  EXPECT_EQ(a->pipeline, 0u);  // no pipeline assignment
  EXPECT_EQ(r->instanceStep, qz_guest_read32(record + 8));  // the record's word, not the fast step
  ASSERT_NE(a->geometry, 0u);
  EXPECT_EQ(r->arrayCount, 2);
  const SgPTankDescriptor m = r->arrays[kPTankArrMatrices], c = r->arrays[kPTankArrColours];
  EXPECT_EQ(m.stride, 64u);
  EXPECT_EQ(c.stride, 4u);
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t w = 0; w < 16; ++w)
      EXPECT_EQ(qz_guest_read32(m.data + 64 * i + 4 * w), qzpc_ee_bits(w % 5 == 0 ? 1.0f : 0.0f)) << i << " " << w;
    EXPECT_EQ(qz_guest_read32(c.data + 4 * i), 0xFFFFFFFFu);
  }
  // The render step: blend states around the batch renderer, which stops at the console's batches.
  r->blendFlag = 1;
  r->srcBlend = 2;
  r->dstBlend = 1;
  gStatesSet.clear();
  TrapsContinue traps;
  EXPECT_EQ(qzsg_func_003a9f40(a), a);
  r->blendFlag = 0;
  qzsg_func_003a9f40(a);
  const std::string err = traps.end();
  EXPECT_NE(err.find("qzsg_func_003a93b0 (console batch pipelines)"), std::string::npos) << err;
  EXPECT_EQ(gStatesSet, (std::vector<std::pair<uint32_t, uint32_t>>{{12, 1}, {10, 2}, {11, 1}, {10, 110}, {11, 111}}));
  qzsg_func_003a2760(a);
  qzsg_func_003a2d90(globals(), set_offset(), 4);
}

// ---- Writers and driver on a tank record of the test's own ----

constexpr uint32_t kFill = 0xABABABABu;

class PTankWriters : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    rec_ = block(sizeof(SgpPTankRecord));
    std::memset(r(), 0, sizeof(SgpPTankRecord));
    r()->maxParticles = 16;
    out_ = block(4096);
    std::memset(qz_g2h(out_), 0xAB, 4096);
  }
  SgpPTankRecord* r() const { return qz_guest_ptr<SgpPTankRecord>(rec_); }
  void* array_block() const { return &r()->arrayBlock; }
  // An array of `n` elements of the given words, with the given stride.
  GuestAddress array(int kind, const std::vector<float>& values, uint32_t perElement, int32_t stride) {
    const uint32_t n = uint32_t(values.size()) / perElement;
    const GuestAddress base = block(uint32_t(std::abs(stride)) * (n + 1) + 64) + (stride < 0 ? uint32_t(-stride) * n : 0);
    for (uint32_t i = 0; i < n; ++i)
      std::memcpy(qz_g2h(base + uint32_t(int32_t(i) * stride)), &values[i * perElement], 4 * perElement);
    r()->arrays[kind] = SgPTankDescriptor{base, uint32_t(stride)};
    return base;
  }
  float out_float(uint32_t offset) const {
    float f;
    std::memcpy(&f, qz_g2h(out_ + offset), 4);
    return f;
  }
  uint32_t out_word(uint32_t offset) const { return qz_guest_read32(out_ + offset); }
  bool untouched() const {
    for (uint32_t o = 0; o < 4096; o += 4)
      if (out_word(o) != kFill) return false;
    return true;
  }
  GuestAddress rec_ = 0, out_ = 0;
  QzpcEeFloatModeScope mode_;
};

const float kRight[3] = {1, 0, 0}, kUp[3] = {0, 1, 0};

TEST_F(PTankWriters, ACountOfZeroOrLessWritesNothingOnEveryPath) {
  array(kPTankArrPositions, {1, 2, 3}, 3, 12);
  array(kPTankArrSizes, {1, 1}, 2, 8);
  array(kPTankArrRotations, {0.5f}, 1, 4);
  std::vector<float> m(16, 0.0f);
  array(kPTankArrMatrices, m, 16, 64);
  array(kPTankArrNormals, {0, 0, 1}, 3, 12);
  array(kPTankArrColours, {1}, 1, 4);
  array(kPTankArrVertexColours, {1, 2, 3, 4}, 4, 16);  // 4 x a stride of 4: the block copy
  array(kPTankArrTwoUVs, {0, 0, 1, 1}, 4, 16);
  array(kPTankArrFourUVs, {0, 0, 1, 0, 1, 1, 0, 1}, 8, 32);  // 4 x a stride of 8
  SgPTankPositionTemplate* templates[] = {qzsg_func_003b4ab0, qzsg_func_003b4c10, qzsg_func_003b4ff0,
                                          qzsg_func_003b5650, qzsg_func_003b4db0, qzsg_func_003b53b0,
                                          qzsg_sgpPTankGENInsPosNCPSPR, qzsg_func_003b5820,
                                          qzsg_func_003b5ac0, qzsg_func_003b5bf0};
  SgPTankStreamWriter* writers[] = {qzsg_func_003b6390, qzsg_func_003b6420, qzsg_func_003b64c0, qzsg_func_003b6540,
                                    qzsg_func_003b5d20, qzsg_func_003b5fb0, qzsg_func_003b6020, qzsg_func_003b61e0,
                                    qzsg_func_003b65d0, qzsg_sgpPTankGsInsUV4, qzsg_func_003b4120,
                                    qzsg_sgpPTankGsInsColorPV, qzsg_sgpPTankGsInsColorPVC, qzsg_sgpPTankGsInsColorPPC};
  for (int32_t count : {0, -1, -1000}) {
    for (int32_t stride : {4, 8, 12, 16}) {
      SgPTankStream s{out_ + 1024, uint32_t(stride)};
      for (auto* t : templates) t(&s, kRight, kUp, count, array_block());
      for (auto* w : writers) w(&s, count, array_block());
      EXPECT_TRUE(untouched()) << count << " " << stride;
    }
  }
}

TEST_F(PTankWriters, AParticleOfSizeZeroPutsAllFourVerticesOnItsPositionOrCentre) {
  array(kPTankArrPositions, {10, 20, 30}, 3, 12);
  array(kPTankArrSizes, {0, 0}, 2, 8);
  array(kPTankArrRotations, {0.7f}, 1, 4);
  r()->centre[0] = 2;
  r()->centre[1] = 3;
  const struct {
    SgPTankPositionTemplate* t;
    float x, y;
  } cases[] = {
      {qzsg_func_003b4ff0, 10, 20},
      {qzsg_sgpPTankGENInsPosNCPSPR, 10, 20},
      {qzsg_func_003b5650, 12, 23},  // Q + P
  };
  for (const auto& c : cases) {
    std::memset(qz_g2h(out_), 0xAB, 64);
    SgPTankStream s{out_, 12};
    c.t(&s, kRight, kUp, 1, array_block());
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(out_float(12 * k), c.x) << k;
      EXPECT_EQ(out_float(12 * k + 4), c.y) << k;
      EXPECT_EQ(out_float(12 * k + 8), 30.0f) << k;
    }
    EXPECT_EQ(out_word(48), kFill);
  }
}

TEST_F(PTankWriters, TheTwoUVWritersGiveTheSameQuad) {
  const float uv[4] = {0.25f, 0.5f, 0.75f, 1.0f};  // ua, va, ub, vb
  array(kPTankArrTwoUVs, {uv[0], uv[1], uv[2], uv[3]}, 4, 16);
  std::memcpy(r()->constUVs, uv, sizeof uv);
  std::vector<uint8_t> quads[2];
  int i = 0;
  for (auto* w : {qzsg_func_003b6390, qzsg_func_003b64c0}) {
    std::memset(qz_g2h(out_), 0xAB, 64);
    SgPTankStream s{out_, 8};
    w(&s, 1, array_block());
    EXPECT_EQ(out_float(24), 0.25f);  // vertex 3: (ua, va)
    EXPECT_EQ(out_float(28), 0.5f);
    EXPECT_EQ(out_float(8), 0.75f);   // vertex 1: (ub, vb)
    EXPECT_EQ(out_float(12), 1.0f);
    quads[i].assign(static_cast<uint8_t*>(qz_g2h(out_)), static_cast<uint8_t*>(qz_g2h(out_)) + 64);
    ++i;
  }
  EXPECT_EQ(quads[0], quads[1]);
}

TEST_F(PTankWriters, TheConsoleFillsAndCopiesWriteWhatTheirLoopsWrite) {
  const float four[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  std::memcpy(r()->constUVs, four, sizeof four);
  const uint8_t colours[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::memcpy(r()->constVertexColours, colours, 16);
  std::memcpy(r()->constColour, colours, 4);
  std::vector<float> pv;
  for (int i = 0; i < 12; ++i) pv.push_back(qzpc_ee_float(0x01010101u * uint32_t(i + 1)));
  std::vector<float> uv4;
  for (int i = 0; i < 24; ++i) uv4.push_back(float(i) * 0.125f);
  const struct {
    SgPTankStreamWriter *console, *loop;
    int32_t stride;
    int32_t sourceStride;  // 0: no array
    int kind;
  } cases[] = {
      {qzsg_func_003b4120, qzsg_func_003b6540, 8, 0, 0},   // the 32-byte pattern fill
      {qzsg_func_003b4120, qzsg_func_003b6540, 12, 0, 0},  // the loop
      {qzsg_sgpPTankGsInsColorPVC, qzsg_func_003b6020, 4, 0, 0},
      {qzsg_sgpPTankGsInsColorPVC, qzsg_func_003b6020, 8, 0, 0},
      {qzsg_sgpPTankGsInsColorPPC, qzsg_func_003b61e0, 4, 0, 0},
      {qzsg_sgpPTankGsInsColorPPC, qzsg_func_003b61e0, 12, 0, 0},
      {qzsg_sgpPTankGsInsColorPV, qzsg_func_003b5fb0, 4, 16, kPTankArrVertexColours},  // the block copy
      {qzsg_sgpPTankGsInsColorPV, qzsg_func_003b5fb0, 16, 20, kPTankArrVertexColours},
      {qzsg_sgpPTankGsInsColorPV, qzsg_func_003b5fb0, -4, -16, kPTankArrVertexColours},
      {qzsg_sgpPTankGsInsUV4, qzsg_func_003b6420, 8, 32, kPTankArrFourUVs},
      {qzsg_sgpPTankGsInsUV4, qzsg_func_003b6420, 12, 32, kPTankArrFourUVs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stride);
    if (c.sourceStride)
      array(c.kind, c.kind == kPTankArrFourUVs ? uv4 : pv, c.kind == kPTankArrFourUVs ? 8 : 4, c.sourceStride);
    std::vector<uint8_t> got[2];
    int i = 0;
    for (auto* w : {c.console, c.loop}) {
      std::memset(qz_g2h(out_), 0xAB, 4096);
      SgPTankStream s{out_ + 2048, uint32_t(c.stride)};
      w(&s, 3, array_block());
      got[i++].assign(static_cast<uint8_t*>(qz_g2h(out_)), static_cast<uint8_t*>(qz_g2h(out_)) + 4096);
      EXPECT_FALSE(untouched());
    }
    EXPECT_EQ(got[0], got[1]);
  }
}

TEST_F(PTankWriters, NegativeStridesAreSignedByteDistances) {
  const GuestAddress positions = array(kPTankArrPositions, {1, 2, 3, 4, 5, 6}, 3, -12);
  EXPECT_EQ(qz_guest_read32(positions - 12), qzpc_ee_bits(4.0f));  // particle 1 lies below particle 0
  array(kPTankArrNormals, {7, 8, 9, 10, 11, 12}, 3, -16);
  r()->constSize[0] = r()->constSize[1] = 0;
  SgPTankStream s{out_ + 2048, uint32_t(-12)};
  qzsg_func_003b4ab0(&s, kRight, kUp, 2, array_block());
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) {
      const uint32_t at = 2048 - 12 * uint32_t(4 * i + k);
      EXPECT_EQ(out_float(at), float(1 + 3 * i)) << i << k;
      EXPECT_EQ(out_float(at + 8), float(3 + 3 * i)) << i << k;
    }
  EXPECT_EQ(out_word(2048 + 12), kFill);
  SgPTankStream n{out_ + 1024, uint32_t(-12)};
  qzsg_func_003b65d0(&n, 2, array_block());
  EXPECT_EQ(out_float(1024 - 12 * 7 + 8), 12.0f);  // particle 1's normal on its last vertex
}

// The binding groupings: the operands make the other grouping of each sum round differently.
TEST_F(PTankWriters, TheSumGroupingsAreThoseOfTheTemplates) {
  auto add = [](float a, float b) { return qzpc_ee_add(a, b); };
  auto sub = [](float a, float b) { return qzpc_ee_sub(a, b); };
  const float tiny = 1.5f / 16777216.0f;  // above the adder's guard bit of 1, below its last bit
  // Corner first: vertex 0 of a sized template is ((-R) - U) + P.
  {
    array(kPTankArrPositions, {1, 0, 0}, 3, 12);
    array(kPTankArrSizes, {2, 2}, 2, 8);
    const float up[3] = {-tiny, 1, 0};
    SgPTankStream s{out_, 12};
    qzsg_func_003b4ff0(&s, kRight, up, 1, array_block());
    const float U = -tiny * 1.0f;
    const float want = add(sub(-1.0f, U), 1.0f), other = add(-1.0f, sub(1.0f, U));
    ASSERT_NE(qzpc_ee_bits(want), qzpc_ee_bits(other));
    EXPECT_EQ(qzpc_ee_bits(out_float(0)), qzpc_ee_bits(want));
  }
  // (corner + Q) + P with a constant size and Q once per call, against corner + (Q + P) with sizes.
  {
    array(kPTankArrPositions, {1, 0, 0}, 3, 12);
    array(kPTankArrSizes, {2, 2}, 2, 8);
    r()->constSize[0] = r()->constSize[1] = 2;
    r()->centre[0] = tiny;
    r()->centre[1] = 0;
    const float corner = sub(-1.0f, 0.0f), q = add(tiny, 0.0f);
    const float grouped = add(add(corner, q), 1.0f), nested = add(corner, add(q, 1.0f));
    ASSERT_NE(qzpc_ee_bits(grouped), qzpc_ee_bits(nested));
    SgPTankStream s{out_, 12};
    qzsg_func_003b4c10(&s, kRight, kUp, 1, array_block());
    EXPECT_EQ(qzpc_ee_bits(out_float(0)), qzpc_ee_bits(grouped));
    qzsg_func_003b5650(&s, kRight, kUp, 1, array_block());
    EXPECT_EQ(qzpc_ee_bits(out_float(0)), qzpc_ee_bits(nested));
  }
  // Matrices: vertex 1 is P - (hb + ha), vertex 3 (hb + ha) + P.
  {
    std::vector<float> m(16, 0.0f);
    m[0] = -2;        // a
    m[4] = 2 * tiny;  // b
    m[12] = 1;        // P
    array(kPTankArrMatrices, m, 16, 64);
    SgPTankStream s{out_, 12};
    qzsg_func_003b5ac0(&s, kRight, kUp, 1, array_block());
    const float ha = -1.0f, hb = tiny;
    const float v1 = sub(1.0f, add(hb, ha)), v1other = sub(sub(1.0f, hb), ha);
    const float v3 = add(add(hb, ha), 1.0f), v3other = add(hb, add(ha, 1.0f));
    ASSERT_NE(qzpc_ee_bits(v3), qzpc_ee_bits(v3other));
    EXPECT_EQ(qzpc_ee_bits(out_float(12)), qzpc_ee_bits(v1));
    EXPECT_EQ(qzpc_ee_bits(out_float(36)), qzpc_ee_bits(v3));
    (void)v1other;
  }
}

// Driver: a setup step that opens the position and colour streams and records its count.
int32_t gSetupCount = -1, gEndCount = -1, gPositionCount = -1;
GuestAddress gStreamBase = 0;
void test_setup(void* ins, void*, int32_t, int32_t n, int32_t) {
  gSetupCount = n;
  auto* i = static_cast<SgPTankInstancing*>(ins);
  i->positions = SgPTankDescriptor{gStreamBase, 12};
  i->colours = SgPTankDescriptor{gStreamBase + 1024, 4};
  i->right[0] = 1;
  i->up[1] = 1;
}
void test_position(SgPTankStream*, const float*, const float*, int32_t n, void*) { gPositionCount = n; }
void* test_end(void*, void*, int32_t, int32_t n, int32_t) {
  gEndCount = n;
  return nullptr;
}
int gUVCalls = 0;
void test_uv(SgPTankStream*, int32_t, void*) { ++gUVCalls; }

// ---- The driver over tank atomics of the plug-in ----

// The engine objects with the tank plug-in and one tank atomic of `kTankParticles` particles with
// vertex colours and four UV pairs; an output block filled with kFill.
class PTankDriver : public PTankPipes {
 protected:
  static constexpr int32_t kTankParticles = 3;
  void SetUp() override {
    PTankPipes::SetUp();
    atomic_ = qzsg_func_003a2340(kTankParticles, 0x1 | 0x40 | 0x100, 0);
    ASSERT_NE(atomic_, nullptr);
    out_ = block(4096);
    std::memset(qz_g2h(out_), 0xAB, 4096);
  }
  void TearDown() override {
    if (atomic_) qzsg_func_003a2760(atomic_);
    PTankPipes::TearDown();
  }
  SgpPTankRecord* r() const { return sg_ptank_record(atomic_); }
  void* array_block() const { return &r()->arrayBlock; }
  uint32_t out_word(uint32_t offset) const { return qz_guest_read32(out_ + offset); }
  bool untouched() const {
    for (uint32_t o = 0; o < 4096; o += 4)
      if (out_word(o) != kFill) return false;
    return true;
  }
  SgpAtomic* atomic_ = nullptr;
  GuestAddress out_ = 0;
};

TEST_F(PTankDriver, TheDriverInstancesTheGivenCountOrTheWholeTankAndSkipsClosedStreams) {
  r()->maxParticles = 16;  // the tank's first word, within its 3-particle arrays: no array is read
  gStreamBase = out_;
  std::memcpy(r()->constColour, "\x11\x22\x33\x44", 4);
  GuestAddress* slots = r()->instanceSlots;
  slots[0] = fn(&test_setup, kSgPTankSetupSignature);
  slots[1] = fn(&test_position, "vpppip");
  slots[2] = fn(&test_uv, "vpip");  // its descriptor stays closed
  slots[3] = fn(&qzsg_func_003b61e0, "vpip");
  slots[5] = fn(&test_end, kSgPTankEndSignature);
  const GuestAddress atomic = qz_h2g(atomic_);
  const struct {
    uint32_t flags;
    int32_t count, expected;
  } cases[] = {{0, 3, 3}, {0x10000000, 5, 5}, {0x8000, 3, 16}, {0x20000, 0, 16}, {0x40000, 1, 16},
               {0x80000, 2, 16}, {0x100000, 2, 16}, {0xEFFFFFFF, 2, 16}};
  for (const auto& c : cases) {
    gSetupCount = gEndCount = gPositionCount = -1;
    gUVCalls = 0;
    std::memset(qz_g2h(out_), 0xAB, 4096);
    EXPECT_EQ(qzsg__sgpPTankGENInstance(qz_g2h(atomic), array_block(), c.count, c.flags), 1);
    EXPECT_EQ(gSetupCount, c.expected) << std::hex << c.flags;
    EXPECT_EQ(gPositionCount, c.expected) << std::hex << c.flags;
    EXPECT_EQ(gEndCount, c.expected) << std::hex << c.flags;
    EXPECT_EQ(gUVCalls, 0);
    EXPECT_EQ(out_word(1024 + 16 * uint32_t(c.expected) - 4), 0x44332211u);
    EXPECT_EQ(out_word(1024 + 16 * uint32_t(c.expected)), kFill);
  }
  // Without a setup step the record stays zero: no stream is written, the end step still runs.
  slots[0] = 0;
  gPositionCount = gEndCount = -1;
  std::memset(qz_g2h(out_), 0xAB, 4096);
  EXPECT_EQ(qzsg__sgpPTankGENInstance(qz_g2h(atomic), array_block(), 4, 0), 1);
  EXPECT_EQ(gPositionCount, -1);
  EXPECT_EQ(gEndCount, 4);
  EXPECT_TRUE(untouched());
  r()->maxParticles = kTankParticles;
}

// What the driver hands its set-up and finish steps, and what the set-up opens.
struct StepCall {
  GuestAddress record, atomic, data;
  int32_t count;
  uint32_t flags;
  bool zeroed;  // all 18 words 0 on entry
  uint32_t size, hint;  // of the record's guest block
  SgPTankStream uvs, colours;  // as the finish step finds them
};
std::vector<std::string> gOrder;
std::vector<StepCall> gSteps;
SgPTankStream gOpenUVs{}, gOpenColours{};
StepCall step_call(void* ins, void* atomic, int32_t data, int32_t n, int32_t flags) {
  const auto* w = static_cast<const uint32_t*>(ins);
  bool zeroed = true;
  for (int i = 0; i < 18; ++i) zeroed = zeroed && w[i] == 0;
  const auto* rec = static_cast<const SgPTankInstancing*>(ins);
  return {qz_h2g(ins), qz_h2g(atomic), GuestAddress(data), n, uint32_t(flags), zeroed,
          arena_header(ins)[0], arena_header(ins)[2], rec->uvs, rec->colours};
}
void driver_setup(void* ins, void* atomic, int32_t data, int32_t n, int32_t flags) {
  gOrder.push_back("setup");
  gSteps.push_back(step_call(ins, atomic, data, n, flags));
  auto* rec = static_cast<SgPTankInstancing*>(ins);
  rec->uvs = gOpenUVs;
  rec->colours = gOpenColours;
}
void* driver_finish(void* ins, void* atomic, int32_t data, int32_t n, int32_t flags) {
  gOrder.push_back("finish");
  gSteps.push_back(step_call(ins, atomic, data, n, flags));
  return nullptr;
}

// Particle i's colour at corner k, its UV pair at corner k, and the tank's constants.
uint32_t colour_of(int i, int k) { return 0xC0000000u | uint32_t(i) << 16 | uint32_t(k + 1) << 8 | 0x5A; }
float u_of(int i, int k) { return float(i) + 0.25f * float(k); }
float v_of(int i, int k) { return -0.5f - float(i) - 0.125f * float(k); }
constexpr uint32_t kCornerColours[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
constexpr uint32_t kConstColour = 0x80FF4020u;

enum class W { PV, PVC, PPC, UV4 };

// The four console writers through the driver, for a 3-particle tank: each output image is the
// one computed here from the writer's rule (one block copy for a dense output whose source stride
// is 4x the vertex stride, else vertex by vertex; the constant colours vertex by vertex).
TEST_F(PTankDriver, TheFourWritersColoursAndUVsForAThreeParticleTankFollowTheirStrideCases) {
  constexpr uint32_t kOut = 2048, kSrc = 512;  // stream bases inside their blocks (room both ways)
  const GuestAddress src = block(1024);
  const struct {
    W writer;
    uint32_t dataFlags;  // what makes the select step pick the writer
    int32_t s, t;        // vertex stride, source stride
    int32_t count;
    uint32_t instanceFlags;
    bool copy;  // the writer's rule: one block copy
  } cases[] = {
      {W::PV, 0x40, 4, 16, 3, 0, true},       // dense block copy of 48 bytes
      {W::PV, 0x40, 8, 32, 3, 0, false},      // mended: t = 4s but a sparse output takes the vertex loop
      {W::PV, 0x40, 16, 20, 3, 0, false},     // particle by particle, 20 bytes apart in the source
      {W::PV, 0x40, 12, 16, 3, 0, false},
      {W::PV, 0x40, 0, 0, 3, 0, false},       // mended likewise: every vertex on one address
      {W::PV, 0x40, -16, -64, 3, 0, false},   // mended: negative strides take the vertex loop
      {W::PV, 0x40, 4, 16, 1, 0x8000, true},  // the tank's own count, 3
      {W::PVC, 0x40000, 4, 0, 3, 0, false},   // one dense run of 12 words
      {W::PVC, 0x40000, 12, 0, 3, 0, false},
      {W::PVC, 0x40000, 4, 0, 0, 0x40000, false},  // the tank's own count again
      {W::PVC, 0x40000, -8, 0, 3, 0, false},
      {W::PPC, 0, 4, 0, 3, 0, false},
      {W::PPC, 0, 16, 0, 3, 0, false},
      {W::UV4, 0x100, 8, 32, 3, 0, true},     // dense block copy of 96 bytes
      {W::UV4, 0x100, 12, 48, 3, 0, false},   // mended: t = 4s, sparse output, the vertex loop
      {W::UV4, 0x100, 12, 32, 3, 0, false},   // u at k*s, v at k*s + 4
      {W::UV4, 0x100, 16, 40, 3, 0, false},
      {W::UV4, 0x100, -12, -48, 3, 0, false}, // mended: the vertex loop
      {W::PV, 0x40, 4, 16, 0, 0, true},       // a count of 0 writes nothing
      {W::PVC, 0x40000, 4, 0, 0, 0, false},
      {W::PPC, 0, 4, 0, 0, 0, false},
      {W::UV4, 0x100, 8, 32, 0, 0, true},
  };
  // The writers' bound guest functions, which the select step's picks must equal in effect.
  const GuestAddress bound[] = {0x485070, 0x485110, 0x485440, 0x485E20};
  for (const auto& c : cases) {
    for (bool byAddress : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(c.writer) << " s " << c.s << " t " << c.t << " n " << c.count
                                      << (byAddress ? " bound" : " selected"));
      SgpPTankRecord* rec = r();
      // The source: a byte pattern, then the particles' colours or UV pairs at the source stride.
      auto* sb = static_cast<uint8_t*>(qz_g2h(src));
      for (uint32_t b = 0; b < 1024; ++b) sb[b] = uint8_t(b * 7 + 3);
      const bool uv = c.writer == W::UV4;
      for (int i = 0; i < kTankParticles; ++i)
        for (int k = 0; k < 4; ++k) {
          const GuestAddress at = src + kSrc + uint32_t(i * c.t) + (uv ? 8u : 4u) * uint32_t(k);
          if (uv) {
            const float pair[2] = {u_of(i, k), v_of(i, k)};
            std::memcpy(qz_g2h(at), pair, 8);
          } else {
            qz_guest_write32(at, colour_of(i, k));
          }
        }
      rec->arrays[uv ? kPTankArrFourUVs : kPTankArrVertexColours] = SgPTankDescriptor{src + kSrc, uint32_t(c.t)};
      std::memcpy(rec->constVertexColours, kCornerColours, 16);
      std::memcpy(rec->constColour, &kConstColour, 4);
      rec->dataFlags = c.dataFlags;
      qzsg__sgpPTankGsInstanceSelectCB(qz_h2g(atomic_));
      GuestAddress* slots = rec->instanceSlots;
      slots[0] = fn(&driver_setup, kSgPTankSetupSignature);
      slots[5] = fn(&driver_finish, kSgPTankEndSignature);
      if (byAddress) slots[uv ? 2 : 3] = bound[int(c.writer)];
      // The set-up opens only the writer's stream: the other slot's writer is not called.
      const SgPTankStream opened{out_ + kOut, uint32_t(c.s)};
      gOpenUVs = uv ? opened : SgPTankStream{0, 8};
      gOpenColours = uv ? SgPTankStream{0, 4} : opened;
      std::memset(qz_g2h(out_), 0xAB, 4096);
      gOrder.clear();
      gSteps.clear();
      ASSERT_EQ(qzsg__sgpPTankGENInstance(atomic_, array_block(), c.count, c.instanceFlags), 1);

      // The image the writer's rule gives.
      const int32_t n = (c.instanceFlags & 0x1E8000) ? kTankParticles : c.count;
      std::vector<uint8_t> want(4096, 0xAB);
      auto put_word = [&](int64_t at, uint32_t w) { std::memcpy(&want[size_t(kOut + at)], &w, 4); };
      if (c.copy) {
        const int64_t bytes = int64_t(n) * 4 * c.s;
        if (bytes > 0) std::memcpy(&want[kOut], sb + kSrc, size_t(bytes));
      }
      for (int i = 0; i < n && !c.copy; ++i)
        for (int k = 0; k < 4; ++k) {
          const int64_t at = int64_t(4 * i + k) * c.s;
          switch (c.writer) {
            case W::PV: put_word(at, colour_of(i, k)); break;
            case W::PVC: put_word(at, kCornerColours[k]); break;
            case W::PPC: put_word(at, kConstColour); break;
            case W::UV4: {
              const float u = u_of(i, k), v = v_of(i, k);
              uint32_t uw, vw;
              std::memcpy(&uw, &u, 4);
              std::memcpy(&vw, &v, 4);
              put_word(at, uw);
              put_word(at + 4, vw);
              break;
            }
          }
        }
      const auto* got = static_cast<const uint8_t*>(qz_g2h(out_));
      EXPECT_EQ(std::vector<uint8_t>(got, got + 4096), want);
      // Every vertex holds its particle's value, however it got there.
      if (c.s != 0)
        for (int i = 0; i < n; ++i)
          for (int k = 0; k < 4; ++k) {
            const uint32_t at = kOut + uint32_t((4 * i + k) * c.s);
            const uint32_t expect = c.writer == W::PV    ? colour_of(i, k)
                                    : c.writer == W::PVC ? kCornerColours[k]
                                    : c.writer == W::PPC ? kConstColour
                                                         : qzpc_ee_bits(u_of(i, k));
            EXPECT_EQ(out_word(at), expect) << i << " " << k;
            if (uv) {
              EXPECT_EQ(out_word(at + 4), qzpc_ee_bits(v_of(i, k))) << i << " " << k;
            }
          }
      // Set-up, then the stream, then finish, with the same five arguments; the record is a zeroed
      // 72-byte guest block and the descriptors come back as the set-up left them.
      ASSERT_EQ(gOrder, (std::vector<std::string>{"setup", "finish"}));
      const StepCall& su = gSteps[0];
      const StepCall& fi = gSteps[1];
      EXPECT_TRUE(su.zeroed);
      EXPECT_EQ(su.size, 72u);
      EXPECT_EQ(su.hint, 0x1012Fu);
      EXPECT_EQ(su.atomic, qz_h2g(atomic_));
      EXPECT_EQ(su.data, qz_h2g(array_block()));
      EXPECT_EQ(su.count, n);
      EXPECT_EQ(su.flags, c.instanceFlags);
      EXPECT_EQ(fi.record, su.record);
      EXPECT_EQ(fi.atomic, su.atomic);
      EXPECT_EQ(fi.data, su.data);
      EXPECT_EQ(fi.count, su.count);
      EXPECT_EQ(fi.flags, su.flags);
      EXPECT_EQ(fi.uvs.data, gOpenUVs.data);
      EXPECT_EQ(fi.uvs.stride, gOpenUVs.stride);
      EXPECT_EQ(fi.colours.data, gOpenColours.data);
      EXPECT_EQ(fi.colours.stride, gOpenColours.stride);
    }
  }
}

// Call order: set-up, position, UV, colour, fourth stream, finish, each stream only when open.
void order_position(SgPTankStream*, const float* right, const float* up, int32_t, void*) {
  // The position step gets pointers to the record's words 12 and 15.
  const auto* rec = reinterpret_cast<const uint32_t*>(right) - 12;
  EXPECT_EQ(static_cast<const void*>(up), static_cast<const void*>(rec + 15));
  EXPECT_EQ(gSteps.empty() ? 0u : gSteps[0].record, qz_h2g(rec));
  gOrder.push_back("position");
}
void order_uv(SgPTankStream*, int32_t, void*) { gOrder.push_back("uv"); }
void order_colour(SgPTankStream*, int32_t, void*) { gOrder.push_back("colour"); }
void order_fourth(SgPTankStream*, int32_t, void*) { gOrder.push_back("fourth"); }
uint32_t gOpenMask = 0;  // bit 0 position, 1 UV, 2 colour, 3 fourth
void order_setup(void* ins, void* atomic, int32_t data, int32_t n, int32_t flags) {
  driver_setup(ins, atomic, data, n, flags);
  auto* rec = static_cast<SgPTankInstancing*>(ins);
  const GuestAddress at = qz_h2g(atomic);  // any non-zero address opens a stream
  rec->positions = SgPTankStream{(gOpenMask & 1) ? at : 0, 12};
  rec->uvs = SgPTankStream{(gOpenMask & 2) ? at : 0, 8};
  rec->colours = SgPTankStream{(gOpenMask & 4) ? at : 0, 4};
  rec->normals = SgPTankStream{(gOpenMask & 8) ? at : 0, 12};
}

TEST_F(PTankDriver, TheCallbacksRunInOrderEachOnlyWhenItsStreamIsOpenAndFinishAlways) {
  GuestAddress* slots = r()->instanceSlots;
  slots[0] = fn(&order_setup, kSgPTankSetupSignature);
  slots[1] = fn(&order_position, "vpppip");
  slots[2] = fn(&order_uv, "vpip");
  slots[3] = fn(&order_colour, "vpip");
  slots[4] = fn(&order_fourth, "vpip");
  slots[5] = fn(&driver_finish, kSgPTankEndSignature);
  using S = std::vector<std::string>;
  const struct {
    uint32_t open;
    S order;
  } cases[] = {
      {0xF, S{"setup", "position", "uv", "colour", "fourth", "finish"}},
      {0xB, S{"setup", "position", "uv", "fourth", "finish"}},  // colour address 0: no colour call
      {0x0, S{"setup", "finish"}},
      {0x4, S{"setup", "colour", "finish"}},
  };
  for (const auto& c : cases) {
    gOpenMask = c.open;
    gOrder.clear();
    gSteps.clear();
    EXPECT_EQ(qzsg__sgpPTankGENInstance(atomic_, array_block(), 2, 0), 1);
    EXPECT_EQ(gOrder, c.order) << c.open;
  }
  // An open stream whose slot is 0 is skipped.
  slots[3] = 0;
  gOpenMask = 0xF;
  gOrder.clear();
  gSteps.clear();
  qzsg__sgpPTankGENInstance(atomic_, array_block(), 2, 0);
  EXPECT_EQ(gOrder, (S{"setup", "position", "uv", "fourth", "finish"}));
}

TEST_F(PTankDriver, CountAndCallbacksComeFromTheAtomicsTankAndTheStreamsFromTheDataRecordPassed) {
  SgpAtomic* other = qzsg_func_003a2340(5, 0x1 | 0x40, 0);
  ASSERT_NE(other, nullptr);
  SgpPTankRecord* ro = sg_ptank_record(other);
  ro->instanceSlots[0] = fn(&test_setup, kSgPTankSetupSignature);  // must not run
  ro->instanceSlots[5] = fn(&test_end, kSgPTankEndSignature);
  r()->instanceSlots[0] = fn(&driver_setup, kSgPTankSetupSignature);
  r()->instanceSlots[3] = 0x485070;  // per-vertex colours
  r()->instanceSlots[5] = fn(&driver_finish, kSgPTankEndSignature);
  const GuestAddress src = block(64);
  for (uint32_t w = 0; w < 16; ++w) qz_guest_write32(src + 4 * w, 0x0C000000u + w);
  ro->arrays[kPTankArrVertexColours] = SgPTankDescriptor{src, 16};
  r()->arrays[kPTankArrVertexColours] = SgPTankDescriptor{0, 16};  // not read
  gOpenUVs = SgPTankStream{0, 8};
  gOpenColours = SgPTankStream{out_, 4};
  gOrder.clear();
  gSteps.clear();
  gSetupCount = gEndCount = -1;
  EXPECT_EQ(qzsg__sgpPTankGENInstance(atomic_, &ro->arrayBlock, 1, 0x100000), 1);
  ASSERT_EQ(gSteps.size(), 2u);
  EXPECT_EQ(gSteps[0].count, kTankParticles);  // the first word of this atomic's tank, not 5
  EXPECT_EQ(gSteps[0].data, qz_h2g(&ro->arrayBlock));
  EXPECT_EQ(gSetupCount, -1);
  EXPECT_EQ(gEndCount, -1);
  for (uint32_t w = 0; w < 12; ++w) EXPECT_EQ(out_word(4 * w), 0x0C000000u + w) << w;
  EXPECT_EQ(out_word(48), kFill);
  qzsg_func_003a2760(other);
}

TEST_F(PTankDriver, WithoutATankOrItsRecordNothingIsInstancedAndTheResultIsStillOne) {
  r()->instanceSlots[0] = fn(&driver_setup, kSgPTankSetupSignature);
  r()->instanceSlots[5] = fn(&driver_finish, kSgPTankEndSignature);
  gOrder.clear();
  gSteps.clear();
  // An atomic that is no tank.
  SgpAtomic* plain = qzsg_func_003c00e0();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(qzsg__sgpPTankGENInstance(plain, array_block(), 3, 0), 1);
  EXPECT_TRUE(gOrder.empty());
  qzsg_func_003c02e0(plain);
  // The record's allocation fails: no step runs, and the shortage is the engine's error.
  take_error();
  arena().fail_hint = 0x1012F;
  EXPECT_EQ(qzsg__sgpPTankGENInstance(atomic_, array_block(), 3, 0), 1);
  arena().fail_hint = 0;
  EXPECT_TRUE(gOrder.empty());
  EXPECT_TRUE(error_is(take_error(), 0, uint32_t(kSgErrNoMemory)));  // a common code keeps no plug-in id
  EXPECT_TRUE(untouched());
}

// The atomic plug-in's constructor clears the tank word: an atomic made over memory that held
// something else (a free-list entry used before) has no tank. Without it an earlier test's bytes
// became this atomic's tank record.
TEST_F(PTankDriver, ANewAtomicOverUsedMemoryHasNoTank) {
  const int32_t offset = qzsg_SgpAtomicGetPluginOffset(kSgPTankPluginId);
  ASSERT_GE(offset, 0);
  const GuestAddress used = block(sg_atomic_registry()->sizeOfStruct);
  std::memset(qz_g2h(used), 0xCD, sg_atomic_registry()->sizeOfStruct);
  ASSERT_NE(qzsg__sgPluginRegistryInitObject(sg_atomic_registry(), qz_g2h(used)), nullptr);
  EXPECT_EQ(qz_guest_read32(used + uint32_t(offset)), 0u);
  EXPECT_EQ(sg_ptank_record(qz_guest_ptr<SgpAtomic>(used)), nullptr);
}

}  // namespace
