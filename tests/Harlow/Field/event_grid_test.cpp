// The event grid: which blocks list an enemy, an object and the teleport pad, on random floors and
// elsewhere, and the bounds of its lists and of the block rule.
#include <algorithm>

#include "Kernel/process.h"
#include "party_fixture.h"

namespace field_test {
namespace {

// Checks the event grid by planting enemy rows, objects and the teleport pad in guest memory,
// running one rebuild and reading the 4 by 4 blocks back. The fixture supplies a small enemy table
// of radii, from which a random floor's rebuild derives how far an enemy reaches into neighbouring
// blocks. Everything must be planted before the rebuild, since the blocks are filled only then.
// Assertion lines raised on the way collect in this vector, which is at file scope because the
// observer lambda captures nothing; each SetUp empties it.
std::vector<int> sAsserts;

class EventGrid : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    sAsserts.clear();
    Q_AssertObserve([](const char*, int line) { sAsserts.push_back(line); });
    // Room for six 64-byte entries, kinds 0 to 5. Kinds without a radius call below keep a radius
    // of 0.
    table_ = zeroed(384);
    fld_word<GuestAddress>(kFldEnemyTable) = table_;
    radius(1, 100.0f);
    radius(3, 100.0f);
    radius(4, 100.0f);
  }
  void TearDown() override {
    // The observer outlives the fixture unless removed, and would go on recording in later tests.
    Q_AssertObserve(nullptr);
    FieldUnits::TearDown();
  }
  void radius(int kind, float r) { *qz_guest_ptr<float>(table_ + 64 * kind) = r; }
  GuestAddress enemy(int e, int32_t kind, float x, float z) {
    FldUnit* u = fld_enemy_row(e);
    u->genus = zeroed(12);
    u->model = plant_model(zeroed(layout::kModel), x, 0.0f, z);
    u->kind = kind;
    return qz_h2g(u);
  }
  static GuestAddress object(int k, int32_t inUse, float x, float z) {
    FldObject* o = fld_object(k);
    o->inUse = inUse;
    // The position is the three floats at byte 256 of the marker. Only x and z are written, as the
    // grid is flat.
    auto* p = reinterpret_cast<float*>(o->marker + 256);
    p[0] = x, p[2] = z;
    return qz_h2g(o);
  }
  static void pad(int32_t state, float x, float z) {
    FldTeleportPad* t = fld_teleport_pad();
    t->state = state;
    auto* p = reinterpret_cast<float*>(t->marker + 256);
    p[0] = x, p[2] = z;
  }
  static void rebuild() {
    run([] { Q_FldUnit_RebuildEventGrid(); });
  }
  // The blocks (4 r + c) whose enemy list holds the row, and its place in each.
  static std::vector<int> enemy_blocks(GuestAddress row) {
    std::vector<int> out;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        const FldEventGridBlock* b = fld_event_grid_block(c, r);
        // All 24 slots are searched, not just those before the first 0, so a row stored behind a
        // gap would still be found.
        if (std::find(b->enemies, b->enemies + 24, row) != b->enemies + 24) out.push_back(4 * r + c);
      }
    return out;
  }
  static bool all_zero() {
    const uint8_t* g = qz_guest_ptr<uint8_t>(kFldEventGrid);
    return std::all_of(g, g + kFldEventGridSize, [](uint8_t b) { return b == 0; });
  }
  GuestAddress table_ = 0;
};

// A block is 196 bytes: 24 enemy words, 24 object words and the pad word. Four make a row of 784,
// so column 1 of row 2 lies at 2 * 784 + 196 = 1764.
TEST_F(EventGrid, BlocksLieAtTheirOffsets) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(qz_h2g(fld_event_grid_block(c, r)), kFldEventGrid + 784u * r + 196u * c) << c << "," << r;
}

TEST_F(EventGrid, BlockOfAPointIsNoneOffTheGrid) {
  struct Case {
    float x, z;
    bool in;
    // Inner edges are 3200 apart (2800, 6000, 9200), but the first block also takes in points down
    // to just above -1200, making it 4000 wide.
    int32_t c, r;
  } cases[] = {{0, 0, true, 0, 0},         {2799, 0, true, 0, 0},      {2800, 0, true, 1, 0},
               {12399, 12399, true, 3, 3}, {12400, 0, false, 0, 0},    {0, 12400, false, 0, 0},
               {-1199, 0, true, 0, 0},     {-1200, 0, false, 0, 0},    {0, -5000, false, 0, 0}};
  for (const Case& k : cases) {
    int32_t c = -9, r = -9;
    bool in = false;
    run([&] { in = fld_event_grid_block_of(k.x, k.z, &c, &r); });
    EXPECT_EQ(in, k.in) << k.x << "," << k.z;
    // Column and row are compared only for points on the grid; off it just the false return
    // matters.
    if (k.in) {
      EXPECT_EQ(std::make_pair(c, r), std::make_pair(k.c, k.r)) << k.x << "," << k.z;
    }
  }
}

TEST_F(EventGrid, NoSceneLeavesTheGridZero) {
  unit_answers().random_floor = 1;
  enemy(0, 1, 1200, 1200);
  object(0, 1, 0, 0);
  pad(1, 0, 0);
  qz_guest_write32(kFldEventGrid, 0xDEAD);  // a stale entry goes too
  // With a random floor and live units planted, an all-zero grid can only come from the missing
  // scene, not from having nothing to enter.
  MT_Scene_GetScene()->major = -1;
  rebuild();
  EXPECT_TRUE(all_zero());
}

TEST_F(EventGrid, RandomFloorEntersEnemiesByTheirMargins) {
  unit_answers().random_floor = 1;
  const GuestAddress middle = enemy(0, 1, 1200, 1200);   // R 200, well inside block (0, 0)
  const GuestAddress edge = enemy(1, 1, 2700, 1200);     // within R of the edge x = 2800
  const GuestAddress corner = enemy(2, 1, 2700, 2700);   // within R of both edges
  const GuestAddress strong = enemy(3, 3, 2550, 5200);   // kind 3: R 300 reaches x 2850
  const GuestAddress weak = enemy(4, 1, 2550, 5200);     // kind 1: R 200 stops at 2750
  const GuestAddress reaper = enemy(5, 4, 1200, 1200);
  // 9000 lies in column and row 2; the margin of 200 just reaches the edge at 9200, which already
  // counts as block 3.
  const GuestAddress late = enemy(6, 1, 9000, 9000);     // after the reaper's row, block (3, 3)
  rebuild();
  EXPECT_EQ(enemy_blocks(middle), (std::vector<int>{0}));
  EXPECT_EQ(enemy_blocks(edge), (std::vector<int>{0, 1}));
  EXPECT_EQ(enemy_blocks(corner), (std::vector<int>{0, 1, 4, 5}));
  EXPECT_EQ(enemy_blocks(strong), (std::vector<int>{4, 5}));
  EXPECT_EQ(enemy_blocks(weak), (std::vector<int>{4}));
  EXPECT_EQ(enemy_blocks(reaper).size(), 16u);
  // The reaper comes after the block's other enemies.
  const FldEventGridBlock* b0 = fld_event_grid_block(0, 0);
  // The closing 0 also shows that the strong, weak and late enemies stayed out of this block.
  EXPECT_EQ(std::vector<GuestAddress>(b0->enemies, b0->enemies + 5),
            (std::vector<GuestAddress>{middle, edge, corner, reaper, 0}));
  const FldEventGridBlock* b15 = fld_event_grid_block(3, 3);
  EXPECT_EQ(b15->enemies[0], late);
  EXPECT_EQ(b15->enemies[1], reaper);
  EXPECT_TRUE(sAsserts.empty());
}

TEST_F(EventGrid, RandomFloorPlacesObjectsAndOnlyAPlacedPad) {
  unit_answers().random_floor = 1;
  const GuestAddress near = object(0, 1, 2750, 100);  // within 80 of the edge
  const GuestAddress far = object(1, 1, 1200, 1200);
  object(2, 0, 1200, 1200);  // not in use
  // The pad stands inside block (0, 0), so only its state can keep it out of the grid.
  for (int32_t state : {0, 2}) {
    pad(state, 1200, 1200);
    rebuild();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fld_event_grid_block(i % 4, i / 4)->teleportPad, 0u) << state;
  }
  // x 6000 is exactly an edge, and an edge belongs to the higher column, here 2.
  pad(1, 6000, 1200);
  rebuild();
  const FldEventGridBlock* b0 = fld_event_grid_block(0, 0);
  EXPECT_EQ(std::vector<GuestAddress>(b0->objects, b0->objects + 3), (std::vector<GuestAddress>{near, far, 0}));
  EXPECT_EQ(fld_event_grid_block(1, 0)->objects[0], near);
  EXPECT_EQ(fld_event_grid_block(1, 0)->objects[1], 0u);
  EXPECT_EQ(fld_event_grid_block(2, 0)->teleportPad, kFldTeleportPad);
  EXPECT_EQ(b0->teleportPad, 0u);
}

TEST_F(EventGrid, OtherFieldsUseBlockZeroOnly) {
  unit_answers().random_floor = 0;
  // Off random floors neither position nor kind matters: kind 4 is not spread over all blocks, and
  // the row at x -50000 is still listed.
  const GuestAddress a = enemy(0, 4, 9000, 9000);
  const GuestAddress b = enemy(3, 2, -50000, 0);
  const GuestAddress o = object(5, 1, 9000, 9000);
  object(6, 2, 0, 0);  // only in-use word 1 counts here
  pad(1, 9000, 9000);
  rebuild();
  const FldEventGridBlock* b0 = fld_event_grid_block(0, 0);
  // Rows 0 and 3 end up in adjacent slots, so unused rows leave no gaps.
  EXPECT_EQ(std::vector<GuestAddress>(b0->enemies, b0->enemies + 3), (std::vector<GuestAddress>{a, b, 0}));
  EXPECT_EQ(std::vector<GuestAddress>(b0->objects, b0->objects + 2), (std::vector<GuestAddress>{o, 0}));
  EXPECT_EQ(b0->teleportPad, kFldTeleportPad);
  const uint8_t* rest = qz_guest_ptr<uint8_t>(kFldEventGrid + 196);
  EXPECT_TRUE(std::all_of(rest, rest + kFldEventGridSize - 196, [](uint8_t x) { return x == 0; }));
}

TEST_F(EventGrid, AFullListTakesNoMore) {
  unit_answers().random_floor = 0;
  for (int k = 0; k < 30; ++k) object(k, 1, 0, 0);
  // An unplaced pad keeps the pad word at 0, so an object written past slot 23 would show there.
  pad(0, 0, 0);
  rebuild();
  const FldEventGridBlock* b0 = fld_event_grid_block(0, 0);
  EXPECT_EQ(b0->objects[23], qz_h2g(fld_object(23)));
  EXPECT_EQ(b0->teleportPad, 0u);                    // the 25th did not land on the pad word
  EXPECT_EQ(fld_event_grid_block(1, 0)->enemies[0], 0u);  // nor in the next block
  // Six copies of 2642, one for each of the 30 objects beyond the 24 slots.
  EXPECT_EQ(sAsserts, std::vector<int>(6, 2642));
}

}  // namespace
}  // namespace field_test
