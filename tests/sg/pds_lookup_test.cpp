// The platform pipeline lookup by id and the registry's engine-open step.
#include "sg/sg_pds_lookup.h"
#include "sg/sg_world.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

// A stand-in for the registry's build step: every entry gets a dummy pipeline record tagged with
// the registry's plug-in id and its pipe id.
int gBuilds = 0;
void fake_create_pipes(GuestAddress registry) {
  ++gBuilds;
  SgPdsRegistry* r = qz_guest_ptr<SgPdsRegistry>(registry);
  auto* e = qz_guest_ptr<SgPdsPipeRecord>(r->entries);
  for (int32_t i = 0; i < r->count; ++i) {
    const GuestAddress p = qz_h2g(arena_alloc(8, 0));
    qz_guest_write32(p, 0x131);
    qz_guest_write32(p + 4, e[i].pipeId);
    e[i].pipeline = p;
  }
  r->created = 1;
}

class PdsLookup : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    gBuilds = 0;
    *qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry) = SgPdsRegistry{};
    qz_guest_write32(kSgPdsOpenCount, 0);
    saved_ = sg_pds_create_pipes;
    sg_pds_create_pipes = fake_create_pipes;
  }
  void TearDown() override {
    sg_pds_create_pipes = saved_;
    Engine::TearDown();
  }
  // The registry holding entries with these ids (in this order), none built.
  static void registry(std::initializer_list<uint32_t> ids) {
    const GuestAddress entries = block(20 * static_cast<uint32_t>(ids.size()));
    auto* e = qz_guest_ptr<SgPdsPipeRecord>(entries);
    int32_t n = 0;
    for (uint32_t id : ids) e[n++] = SgPdsPipeRecord{0x6B4F20, 0, id, 1, 0};
    *qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry) = SgPdsRegistry{entries, n, n, 0};
    qz_guest_write32(kSgPdsOpenCount, 0);
  }
  static uint32_t tag_of(GuestAddress p) { return p ? qz_guest_read32(p + 4) : 0; }
  void (*saved_)(GuestAddress) = nullptr;
};

TEST_F(PdsLookup, EveryLookupIsZeroBeforeTheFirstOpen) {
  EXPECT_EQ(qzsg_func_0039b6e0(0x1001), 0u);  // no entry array at all
  registry({0x1001, 0x1002, 0x1003});
  for (uint32_t id : {0x1001u, 0x1002u, 0x1003u, 0x4u}) EXPECT_EQ(qzsg_func_0039b6e0(id), 0u) << std::hex << id;
}

TEST_F(PdsLookup, OpenBuildsOnceAndTheLookupFindsTheFirstEntryWithTheId) {
  registry({0x1001, 0x1002, 0x1001E, 0x1002});
  int probe = 0;
  EXPECT_EQ(qzsg_func_0039b450(&probe, 0, 0), &probe);
  EXPECT_EQ(gBuilds, 1);
  EXPECT_EQ(qz_guest_read32(kSgPdsOpenCount), 1u);
  const auto* e = qz_guest_ptr<SgPdsPipeRecord>(qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry)->entries);
  EXPECT_EQ(qzsg_func_0039b6e0(0x1002), e[1].pipeline);  // the first of the two 0x1002 entries
  EXPECT_EQ(qz_guest_read32(qzsg_func_0039b6e0(0x1001E)), 0x131u);
  EXPECT_EQ(tag_of(qzsg_func_0039b6e0(0x1001E)), 0x1001Eu);
  EXPECT_EQ(qzsg_func_0039b6e0(0x1003), 0u);  // never registered
  // A second open only counts.
  const GuestAddress before = qzsg_func_0039b6e0(0x1001);
  EXPECT_EQ(qzsg_func_0039b450(&probe, 0, 0), &probe);
  EXPECT_EQ(gBuilds, 1);
  EXPECT_EQ(qz_guest_read32(kSgPdsOpenCount), 2u);
  EXPECT_EQ(qzsg_func_0039b6e0(0x1001), before);
}

TEST_F(PdsLookup, AnEntryWhosePipelineWasNotBuiltGivesZero) {
  registry({0x10020, 0x10021});
  qzsg_func_0039b450(nullptr, 0, 0);
  qz_guest_ptr<SgPdsPipeRecord>(qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry)->entries)[0].pipeline = 0;
  EXPECT_EQ(qzsg_func_0039b6e0(0x10020), 0u);
  EXPECT_NE(qzsg_func_0039b6e0(0x10021), 0u);
}

// The game reaches the lookup at its own entry (the model set-up's large-skin pipeline).
TEST_F(PdsLookup, TheGameEntryFindsTheSamePipelineAtItsGuestAddress) {
  registry({0x1001F, 0x10020});
  qzsg_func_0039b450(nullptr, 0, 0);
  const auto lookup = qz_fn_call_target<GuestAddress(uint32_t)>(0x46A890, qz_fn_sig_parse("ii"));
  const auto* e = qz_guest_ptr<SgPdsPipeRecord>(qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry)->entries);
  EXPECT_NE(lookup(0x1001F), 0u);
  EXPECT_EQ(lookup(0x1001F), e[0].pipeline);
  EXPECT_EQ(lookup(0x10020), e[1].pipeline);
  EXPECT_EQ(lookup(0x10021), 0u);
}

// The world's pipeline choice goes through the same lookup.
TEST_F(PdsLookup, WorldsTakeTheirPipelinesThroughIt) {
  registry({0x1002});
  qzsg_func_0039b450(nullptr, 0, 0);
  EXPECT_EQ(sg_world_services().pipelineLookup(0x1002), qzsg_func_0039b6e0(0x1002));
  EXPECT_NE(sg_world_services().pipelineLookup(0x1002), 0u);
}

}  // namespace
