// Formation effect sets: instantiation of the trees from a planted file image (own, shared and
// kept nodes), the reference counts of copy-on-first-use sets, works, the size scale and hit
// flags, and the named load, play and follow play packets run through their callbacks. Trees,
// disc, effect entries and the random value are recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kImage = 0x1E00000, kUnitA = 0x1E10000, kUnitB = 0x1E11000;
constexpr GuestAddress kEntryA = 0x1E20000, kEntryB = 0x1E20100, kPoolA = 0x1E21000, kPoolB = 0x1E22000;
constexpr GuestAddress kFakeRequest = 0x1E30000, kWork = 0x1D00000;

std::vector<std::string> made;
GuestAddress next_tree = 0x1C00000;
bool loaded = false;
bool uid_live = true;
uint32_t file_size = 0x800;

void note(const std::string& s) { made.push_back(s); }
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

BtlFormationCalls recording() {
  BtlFormationCalls c = btlFormationDefaultCalls();
  c.tree_instance = [](GuestAddress image) {
    note("instance +" + hex(image - kImage));
    return next_tree += 0x100;
  };
  c.tree_instance_sized = [](GuestAddress image, uint32_t size) {
    note("instance +" + hex(image - kImage) + " of " + hex(size));
    return next_tree += 0x100;
  };
  c.tree_clone = [](GuestAddress t) {
    note("clone " + hex(t));
    return next_tree += 0x100;
  };
  c.tree_destroy = [](GuestAddress t) { note("destroy " + hex(t)); };
  c.rand = [](int32_t n) {
    note("rand " + std::to_string(n));
    return 73;
  };
  c.request = [](const char* path, int32_t) {
    note(std::string("request ") + path);
    return qz_guest_ptr<HCdvdRequest>(kFakeRequest);
  };
  c.is_loaded = [](HCdvdRequest*) { return int32_t{loaded}; };
  c.find_file = [](const char* path, uint32_t* size) -> void* {
    note(std::string("find ") + path);
    *size = file_size;
    return qz_g2h(kImage);
  };
  c.drop_request = [](HCdvdRequest* r) {
    note("drop " + hex(qz_h2g(r)));
    return 0;
  };
  c.alloc_entry = [](BtlEffectPool* pool) {
    note("alloc entry " + hex(qz_h2g(pool)));
    auto* e = qz_guest_ptr<BtlEffectEntry>(qz_h2g(pool) == kPoolA ? kEntryA : kEntryB);
    std::memset(e, 0, sizeof *e);
    e->flags = kBtlEffectEnabled;
    e->colour = 0xFFFFFFFFu;
    e->fadeStep = 20;
    return e;
  };
  c.free_entry = [](BtlEffectPool* pool, BtlEffectEntry* e) {
    note("free entry " + hex(qz_h2g(pool)) + " " + hex(qz_h2g(e)));
    return 1;
  };
  c.find_uid = [](uint64_t uid, uint64_t mask) -> BtlPacket* {
    EXPECT_EQ(mask, kBtlUidMask);
    note("find uid " + std::to_string(uid));
    return uid_live ? qz_guest_ptr<BtlPacket>(kFakeRequest) : nullptr;
  };
  return c;
}

BtlFormationNode* node_of(GuestAddress base, int part, int i) {
  return &qz_guest_ptr<BtlFormationSet>(base)->parts[part].nodes[i];
}

// A file image: part 0 with an own tree, a no-tree node, a node sharing node 0, a kept tree and a
// node sharing a later node; part 1 with a node sharing part 0's node 3.
void plant_image() {
  std::memset(qz_g2h(kImage), 0, 0x800);
  auto* s = qz_guest_ptr<BtlFormationSet>(kImage);
  s->parts[0].runLength = 10;
  s->parts[0].switchFrame = 0;
  s->parts[0].nodeCount = 5;
  s->parts[1].runLength1 = 10;
  s->parts[1].switchFrame = 3;
  s->parts[1].nodeCount = 1;
  const struct {
    int part, i;
    uint8_t type;
    uint32_t tree;
  } nodes[] = {{0, 0, 1, 0x700}, {0, 1, 0xFE, 0x123}, {0, 2, 0xFF, 0},        {0, 3, 0xFD, 0x740},
               {0, 4, 0xFF, 0x5},  {1, 0, 0xFF, 0x3}};
  for (const auto& n : nodes) {
    node_of(kImage, n.part, n.i)->nodeType = n.type;
    node_of(kImage, n.part, n.i)->tree = n.tree;
  }
  s->setFlags = 0x7777;  // behind the copied bytes: never copied
}

BtlUnit* put_unit(GuestAddress a, GuestAddress pool) {
  auto* u = qz_guest_ptr<BtlUnit>(a);
  std::memset(u, 0, sizeof *u);
  u->scale = 1.0f;
  u->effectPool = pool;
  return u;
}

void set_up() {
  ASSERT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  static const BtlFormationCalls c = recording();
  btlFormationUseCalls(&c);
  made.clear();
  next_tree = 0x1C00000;
  loaded = false;
  uid_live = true;
  file_size = 0x800;
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  plant_image();
  put_unit(kUnitA, kPoolA);
  put_unit(kUnitB, kPoolB);
}

int32_t call(GuestAddress fn, BtlPacket* p) {
  return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(p->payload));
}

bool freed(GuestAddress a) {
  for (GuestAddress f : engine_standin::state().freed)
    if (f == a) return true;
  return false;
}

struct BtlFormationSetTest : ::testing::Test {
  void SetUp() override { set_up(); }
  void TearDown() override { btlFormationUseCalls(nullptr); }
};

TEST_F(BtlFormationSetTest, InstancingBuildsOwnTreesSharesReferencedOnesAndKeepsTheFlagWords) {
  const GuestAddress set = btlFormationAllocState(0);
  auto* s = qz_guest_ptr<BtlFormationSet>(set);
  EXPECT_EQ(s->setFlags, 0);
  EXPECT_EQ(s->refCount, 1);
  btlFormationCopyRecord(set, kImage);
  // Node 4 refers to a node after itself and gets no tree; part 1's node shares part 0's node 3
  // by (0 << 5) + 3 and takes its kept type.
  const std::vector<std::string> want = {"instance +700", "clone 1C00100", "instance +740", "clone 1C00300"};
  EXPECT_EQ(made, want);
  EXPECT_EQ(s->setFlags, kBtlSetLoaded);
  EXPECT_EQ(s->refCount, 1);
  EXPECT_EQ(node_of(set, 0, 2)->tree, 0x1C00200u);
  EXPECT_EQ(node_of(set, 0, 2)->nodeType, 1);
  EXPECT_EQ(node_of(set, 0, 4)->nodeType, kBtlNodeNoTree);
  EXPECT_EQ(node_of(set, 1, 0)->nodeType, kBtlNodeKept);
  EXPECT_EQ(node_of(set, 0, 1)->tree, 0x123u);  // a no-tree node is left as it was

  // Destruction spares the no-tree and kept nodes (and the shared copy of a kept one).
  made.clear();
  btlFormationSetState(set);
  EXPECT_EQ(made, (std::vector<std::string>{"destroy 1C00100", "destroy 1C00200"}));
  EXPECT_EQ(s->setFlags, 0);
}

TEST_F(BtlFormationSetTest, ACopyOnFirstUseSetBuildsItsTreesPerExtraHolderAndIsFreedWithTheLast) {
  const GuestAddress set = btlFormationAllocState(2);
  auto* s = qz_guest_ptr<BtlFormationSet>(set);
  EXPECT_EQ(s->setFlags, kBtlSetCopyOnUse);
  btlFormationSetSlot(set, kImage);
  EXPECT_EQ(s->sourceImage, kImage);
  btlFormationCopyDefault(set);  // 1 -> 2: built
  EXPECT_EQ(s->refCount, 2);
  EXPECT_EQ(s->setFlags, kBtlSetCopyOnUse | kBtlSetLoaded);
  EXPECT_EQ(made.size(), 4u);
  btlFormationCopyDefault(set);  // 2 -> 3: nothing more
  EXPECT_EQ(made.size(), 4u);
  btlFormationReleaseState(set);  // 3 -> 2
  EXPECT_EQ(made.size(), 4u);
  made.clear();
  btlFormationReleaseState(set);  // 2 -> 1: the trees go, the set and its image stay
  EXPECT_EQ(made, (std::vector<std::string>{"destroy 1C00100", "destroy 1C00200"}));
  EXPECT_EQ(s->setFlags, kBtlSetCopyOnUse);
  EXPECT_FALSE(freed(set));
  made.clear();
  btlFormationCopyDefault(set);  // taken again: rebuilt from the resident image
  EXPECT_EQ(made.front(), "instance +700");
  EXPECT_EQ(s->setFlags & kBtlSetLoaded, kBtlSetLoaded);
  btlFormationReleaseState(set);
  made.clear();
  btlFormationReleaseState(set);  // 1 -> 0: freed, no tree left to destroy
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(freed(set));
}

TEST_F(BtlFormationSetTest, AWorkHoldsItsPartUnitsAndOneTreeWordPerNode) {
  const GuestAddress set = btlFormationAllocState(0);
  btlFormationCopyRecord(set, kImage);
  made.clear();
  const GuestAddress w0 = btlFormationCreateWork(set, 0, kUnitA, kUnitB, 0x1234);
  const auto* w = qz_guest_ptr<BtlFormationWork>(w0);
  EXPECT_TRUE(made.empty());  // part 0 rolls nothing
  EXPECT_EQ(w->set, set);
  EXPECT_EQ(w->part, set + 8);
  EXPECT_EQ(w->workFlags, 0x1234u);
  EXPECT_EQ(w->color, 0xFFFFFFFFu);
  EXPECT_EQ(w->roll, 0);
  EXPECT_EQ(w->unitA, kUnitA);
  EXPECT_EQ(w->unitB, kUnitB);
  EXPECT_EQ(w->treeCount, 5);
  EXPECT_EQ(w->trees, w0 + 92);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(qz_guest_read32(w->trees + 4 * i), 0u);
  const GuestAddress w1 = btlFormationCreateWork(set, 1, kUnitB, kUnitA, 0);
  EXPECT_EQ(made, std::vector<std::string>{"rand 100"});
  EXPECT_EQ(qz_guest_ptr<BtlFormationWork>(w1)->roll, 73);
  EXPECT_EQ(qz_guest_ptr<BtlFormationWork>(w1)->part, set + 796);
  EXPECT_EQ(qz_guest_ptr<BtlFormationWork>(w1)->treeCount, 1);
  // Reset destroys the trees made so far and frees the work.
  qz_guest_write32(w->trees + 8, 0x1C0AA00);
  made.clear();
  btlFormationResetState(w0);
  EXPECT_EQ(made, std::vector<std::string>{"destroy 1C0AA00"});
  EXPECT_TRUE(freed(w0));
}

TEST_F(BtlFormationSetTest, TheSizeScaleIsClampedToItsRange) {
  struct Case {
    float radius, height, scale;
    uint32_t bits;
  } cases[] = {
      {50, 200, 1, 0x3F700000u},   // 0.9375
      {20, 40, 1, 0x3F4CCCCDu},    // raw 0.25, held at 0.8
      {500, 2000, 1, 0x40200000u},  // raw 9.375, held at 2.5
      {100, 300, 1, 0x3FC80000u},   // 1.5625
      {50, 100, 2, 0x3FA00000u},    // (100 + 100) x 0.5 x 0.0125 = 1.25
  };
  for (const Case& c : cases) {
    BtlUnit* u = put_unit(kUnitA, 0);
    u->radius = c.radius;
    u->height = c.height;
    u->scale = c.scale;
    const float s = btlFormationGetScale(kUnitA);
    uint32_t bits;
    std::memcpy(&bits, &s, 4);
    EXPECT_EQ(bits, c.bits) << c.radius << " " << c.height << " " << c.scale;
  }
}

TEST_F(BtlFormationSetTest, HitFlagsComeFromTheResultBlock) {
  struct Case {
    int16_t outcome, hitKind;
    int32_t killed, repelled;
    int32_t flags;
  } cases[] = {
      {1, 1, 0, 0, 0x00},          {0x400, 0, 0, 0, 0x02}, {0x100, 0, 0, 0, 0x04},   {0x2, 0, 0, 0, 0x08},
      {0x4, 0, 0, 0, 0x10},        {1, 2, 0, 0, 0x20},     {1, 4, 0, 0, 0x40},       {1, 1, 1, 0, 0x80},
      {0x200, 8, 0, 5, 0x01},      {0x506, 6, 2, 1, 0xFF},
  };
  constexpr GuestAddress kBlock = 0x1E40000;
  for (const Case& c : cases) {
    auto* b = qz_guest_ptr<BtlResultBlock>(kBlock);
    std::memset(b, 0, sizeof *b);
    b->outcome = c.outcome;
    b->hitKind = c.hitKind;
    b->killed = c.killed;
    b->repelled = c.repelled;
    EXPECT_EQ(btlFormationGetFlags(kBlock), c.flags) << std::hex << c.outcome << " " << c.hitKind;
  }
}

TEST_F(BtlFormationSetTest, ANamedLoadRequestsWaitsInstancesAndLetsGoOfItsReference) {
  for (int16_t options : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(options);
    set_up();
    const GuestAddress set = btlFormationAllocState(0);
    auto* s = qz_guest_ptr<BtlFormationSet>(set);
    BtlPacket* p = btlFormationCreateNamedPacket(set, "btl/eff/s012.bin", options);
    EXPECT_EQ(p->kindId, kBtlPacketFormationNamed);
    EXPECT_EQ(p->flags & kBtlPacketCancellable, 0);
    call(p->init, p);
    EXPECT_EQ(s->refCount, 2);
    EXPECT_EQ(s->setFlags, kBtlSetLoadRequested);
    EXPECT_EQ(made, options ? std::vector<std::string>{} : std::vector<std::string>{"request btl/eff/s012.bin"});
    EXPECT_EQ(call(p->update, p), 0);
    EXPECT_EQ(made, std::vector<std::string>{"request btl/eff/s012.bin"});
    EXPECT_EQ(call(p->update, p), 0);
    loaded = true;
    made.clear();
    EXPECT_EQ(call(p->update, p), 1);
    EXPECT_EQ(made, (std::vector<std::string>{"find btl/eff/s012.bin", "instance +700 of 100", "clone 1C00100",
                                              "instance +740 of C0", "clone 1C00300", "drop 1E30000"}));
    EXPECT_EQ(s->setFlags, kBtlSetLoaded);
    EXPECT_EQ(s->refCount, 1);
  }
}

TEST_F(BtlFormationSetTest, ANamedFileOnlyGivesTreesThatLieInsideIt) {
  struct Case {
    uint32_t size;
    std::vector<std::string> want;
  } cases[] = {
      // Node 3's tree at 0x740 lies beyond a file of 0x720 bytes: no tree, and none to share.
      {0x720, {"instance +700 of 20", "clone 1C00100"}},
      // Shorter than the set's 1,584 bytes: nothing is taken; the set is loaded and empty.
      {0x500, {}},
  };
  for (const Case& c : cases) {
    set_up();
    file_size = c.size;
    loaded = true;
    const GuestAddress set = btlFormationAllocState(0);
    BtlPacket* p = btlFormationCreateNamedPacket(set, "f", 1);
    call(p->init, p);
    made.clear();
    EXPECT_EQ(call(p->update, p), 1);
    made.erase(made.begin(), made.begin() + 2);  // the request and the find
    made.pop_back();                             // the drop
    EXPECT_EQ(made, c.want) << c.size;
    EXPECT_EQ(qz_guest_ptr<BtlFormationSet>(set)->setFlags, kBtlSetLoaded);
    if (c.size == 0x720) {
      EXPECT_EQ(node_of(set, 0, 3)->nodeType, kBtlNodeNoTree);
      EXPECT_EQ(node_of(set, 1, 0)->nodeType, kBtlNodeNoTree);
    } else {
      EXPECT_EQ(qz_guest_ptr<BtlFormationSet>(set)->parts[0].nodeCount, 0);
    }
  }
}

// Runs updates until finished (at most n); the number of updates that kept running.
int run_updates(BtlPacket* p, int n) {
  int frames = 0;
  while (frames < n && !call(p->update, p)) ++frames;
  return frames;
}

TEST_F(BtlFormationSetTest, APlayPacketMakesItsWorkCountsFadesAtTheRunLengthAndEndsAtAlphaZero) {
  const GuestAddress set = btlFormationAllocState(0);
  auto* s = qz_guest_ptr<BtlFormationSet>(set);
  BtlPacket* p = btlFormationCreatePacket(set, kUnitA, kUnitB, 0, 0x1005);
  EXPECT_EQ(p->kindId, kBtlPacketFormationPlay);
  ASSERT_NE(p->query, 0u);
  call(p->init, p);
  EXPECT_EQ(made, std::vector<std::string>{"alloc entry 1E21000"});
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitA)->packetCount, 1);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitB)->packetCount, 1);
  EXPECT_EQ(s->refCount, 2);
  // Not loaded: it waits and answers no query.
  EXPECT_EQ(call(p->update, p), 0);
  EXPECT_EQ(call(p->query, p), 0);
  btlFormationCopyRecord(set, kImage);
  auto* e = qz_guest_ptr<BtlEffectEntry>(kEntryA);
  // The switch frame is 0: taken as 1, the query holds after one counted frame.
  EXPECT_EQ(call(p->query, p), 0);
  EXPECT_EQ(call(p->update, p), 0);
  const auto* w = qz_guest_ptr<BtlFormationWork>(e->formationWork);
  ASSERT_NE(e->formationWork, 0u);
  EXPECT_EQ(w->unitA, kUnitA);
  EXPECT_EQ(w->unitB, kUnitB);
  EXPECT_EQ(w->workFlags, 0x1005u);
  EXPECT_EQ(e->flags, kBtlEffectEnabled | kBtlEffectAdvance | kBtlEffectDraw);
  EXPECT_EQ(call(p->query, p), 1);
  // Held: no count.
  e->flags |= kBtlEffectFrozen;
  EXPECT_EQ(call(p->update, p), 0);
  e->flags &= static_cast<uint16_t>(~kBtlEffectFrozen);
  // Run length 10: the limit is 2 x 10 - 13 = 7, reached at counter 8 after three more frames.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call(p->update, p), 0);
  EXPECT_EQ(e->flags & kBtlEffectFadingOut, 0);
  EXPECT_EQ(call(p->update, p), 0);
  EXPECT_EQ(e->flags & kBtlEffectFadingOut, kBtlEffectFadingOut);
  EXPECT_EQ(call(p->update, p), 0);
  e->colour = 0x00FFFFFFu;
  EXPECT_EQ(call(p->update, p), 1);
  made.clear();
  call(p->destroy, p);
  EXPECT_EQ(made, std::vector<std::string>{"free entry 1E21000 1E20000"});
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitA)->packetCount, 0);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitB)->packetCount, 0);
  EXPECT_EQ(s->refCount, 1);
}

// A play of no set (the battle's formation archive could not be read) ends at its first update,
// and packets waiting on it are not held: it once waited for a load that never comes. So does a
// follow play of no set (an executable naming no boot formation: the enemies' appearance at the
// encounter's load once held the battle there for good).
TEST_F(BtlFormationSetTest, APlayOfNoSetEndsAndHoldsNoWaiter) {
  BtlPacket* p = btlFormationCreatePacket(0, kUnitA, kUnitB, 0, 0);
  call(p->init, p);
  EXPECT_EQ(call(p->query, p), 1);
  EXPECT_EQ(call(p->update, p), 1);
  call(p->destroy, p);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitA)->packetCount, 0);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitB)->packetCount, 0);
  BtlPacket* f = func_002bb2f0(0, kUnitA, 0, 0, 0);
  call(f->init, f);
  EXPECT_EQ(call(f->update, f), 1) << "the follow play of no set ends";
  call(f->destroy, f);
  EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitA)->packetCount, 0);
}

TEST_F(BtlFormationSetTest, PartOnePlaysOnTheSecondUnitsPoolAndHiddenFrozenPlaysMakeNoWork) {
  const GuestAddress set = btlFormationAllocState(0);
  btlFormationCopyRecord(set, kImage);
  BtlPacket* p = btlFormationCreatePacket(set, kUnitA, kUnitB, 1, 0);
  call(p->init, p);
  EXPECT_EQ(made.back(), "alloc entry 1E22000");
  auto* e = qz_guest_ptr<BtlEffectEntry>(kEntryB);
  EXPECT_EQ(call(p->update, p), 0);
  const auto* w = qz_guest_ptr<BtlFormationWork>(e->formationWork);
  EXPECT_EQ(w->unitA, kUnitB);
  EXPECT_EQ(w->unitB, kUnitA);
  EXPECT_EQ(w->roll, 73);
  // Part 1's switch frame 3: the query holds from counter 6.
  EXPECT_EQ(call(p->query, p), 0);
  EXPECT_EQ(call(p->update, p), 0);
  EXPECT_EQ(call(p->query, p), 0);
  EXPECT_EQ(call(p->update, p), 0);
  EXPECT_EQ(call(p->query, p), 1);

  BtlPacket* q = btlFormationCreatePacket(set, kUnitA, kUnitB, 0, 0xC00 | 0x2);
  call(q->init, q);
  auto* ea = qz_guest_ptr<BtlEffectEntry>(kEntryA);
  EXPECT_EQ(run_updates(q, 4), 4);
  EXPECT_EQ(ea->formationWork, 0u);
  EXPECT_EQ(ea->flags & (kBtlEffectAdvance | kBtlEffectDraw), 0);
  EXPECT_EQ(call(q->query, q), 1);  // still counts
}

TEST_F(BtlFormationSetTest, AFollowPlayFadesInOnItsSecondFrameAndEndsWithItsLimitOrItsPacket) {
  struct Case {
    const char* what;
    int32_t limit;
    uint64_t uid;
    uint16_t flags;
    int gone_at;  // update at which the followed packet is gone (-1 never)
    int fade_at;  // first update that sets the fade-out
    uint8_t step;
  } cases[] = {
      {"the part's run length 10 ends it at counter 20", 0, 0, 0x100, -1, 10, 20},
      {"a limit of 8 frames ends it at counter 4 (< 2 x 8 - 13)", 8, 0, 0x100, -1, 2, 20},
      {"no end of its own: runs while the followed packet lives; slow fade", 0, 77, 0x6000, 5, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_up();
    const GuestAddress set = btlFormationAllocState(0);
    btlFormationCopyRecord(set, kImage);
    BtlPacket* p = func_002bb2f0(set, kUnitA, c.limit, c.uid, c.flags);
    EXPECT_EQ(p->kindId, kBtlPacketFormationFollow);
    call(p->init, p);
    EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitA)->packetCount, 1);
    auto* e = qz_guest_ptr<BtlEffectEntry>(kEntryA);
    int fade = -1;
    for (int f = 0; f < 30 && fade < 0; ++f) {
      uid_live = f != c.gone_at;
      EXPECT_EQ(call(p->update, p), 0);
      if (f == 0) {
        ASSERT_NE(e->formationWork, 0u);
        const auto* w = qz_guest_ptr<BtlFormationWork>(e->formationWork);
        EXPECT_EQ(w->unitA, kUnitA);
        EXPECT_EQ(w->unitB, kUnitA);
        EXPECT_EQ(w->workFlags, c.flags);
        EXPECT_EQ(e->flags, kBtlEffectEnabled);
      }
      if (f == 1) {
        EXPECT_EQ(e->flags, kBtlEffectEnabled | kBtlEffectFadingIn | kBtlEffectAdvance | kBtlEffectDraw);
        EXPECT_EQ(e->colour, 0x00FFFFFFu);
        e->colour = 0xFFFFFFFFu;  // the entry's fade-in, done at once
      }
      if (e->flags & kBtlEffectFadingOut) fade = f;
    }
    EXPECT_EQ(fade, c.fade_at);
    EXPECT_EQ(e->fadeStep, c.step);
    e->colour = 0;
    EXPECT_EQ(call(p->update, p), 1);
    call(p->destroy, p);
    EXPECT_EQ(qz_guest_ptr<BtlUnit>(kUnitA)->packetCount, 0);
    EXPECT_EQ(qz_guest_ptr<BtlFormationSet>(set)->refCount, 1);
  }
}

}  // namespace
