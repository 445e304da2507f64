// The field's event table (from the field archive or a disc request, counted by whole entries,
// released) and the hit-area queries over planted type-13 records, the hero row and the floor's
// special scene model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_event.h"
#include "Kernel/h_cdvd.h"
#include "sg/sg_memory.h"
#include "field_fixture.h"
#include "fresh_process.h"
#include "field_table_builder.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

std::string table_bytes() {
  const FldState* f = fld_state();
  return f->eventTable ? std::string(qz_guest_ptr<char>(f->eventTable), 44 * f->eventTableCount) : std::string();
}

class EventTableFile : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    qz_guest_ptr<SceneInfo>(kSceneRecord)->major = 10;
    qz_guest_ptr<SceneInfo>(kSceneRecord)->minor = 3;
  }
  void TearDown() override {
    Q_FldEvent_ReleaseTableData();
    FieldTest::TearDown();
  }
  static void load_pac(const std::string& member, const std::string& bytes) {
    Q_Fldrc_RequestFldPac(10, 3);
    ASSERT_NE(pac(), nullptr);
    ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{member, bytes}})));
  }
};

TEST_F(EventTableFile, TheArchiveCopyIsCountedByWholeEntriesAndAMissingMemberKeepsTheTable) {
  std::vector<EventEntrySpec> ten(10);
  for (int i = 0; i < 10; ++i) ten[i].areaName = static_cast<uint16_t>(i + 1);
  struct Case {
    size_t trailing;
    int32_t count;
  };
  // 440 bytes give 10 entries, 439 (nine and 43 stray bytes) give 9.
  for (const Case& c : {Case{0, 10}, Case{43, 9}}) {
    std::vector<EventEntrySpec> entries(ten.begin(), ten.begin() + (c.count == 10 ? 10 : 9));
    const std::string file = event_table(entries, c.trailing);
    load_pac("h010_003.bin", file);
    const GuestAddress request = Q_FldEvent_RequestTableData(10, 3);
    EXPECT_EQ(request, kFldPacMarker);
    EXPECT_EQ(Q_FldEvent_InstallTableData(request), 1);
    EXPECT_EQ(state()->eventTableCount, c.count) << file.size();
    ASSERT_NE(state()->eventTable, 0u);
    EXPECT_EQ(std::string(qz_guest_ptr<char>(state()->eventTable), file.size()), file);
    ASSERT_NE(fld_event_table_entry(c.count - 1), nullptr);
    EXPECT_EQ(fld_event_table_entry(c.count - 1)->areaName, c.count);
    EXPECT_EQ(fld_event_table_entry(c.count), nullptr);
    EXPECT_EQ(fld_event_table_entry(-1), nullptr);
    Q_Fldrc_DestroyFldPac();
    cdvd_test::clear_service();  // the archive's members leave the file cache
  }
  // An archive without this field's member: done, and the table stays as it was.
  const std::string before = table_bytes();
  load_pac("h010_004.bin", event_table({{}}));
  EXPECT_EQ(Q_FldEvent_InstallTableData(Q_FldEvent_RequestTableData(10, 3)), 1);
  EXPECT_EQ(state()->eventTableCount, 9);
  EXPECT_EQ(table_bytes(), before);
}

TEST_F(EventTableFile, ADiscRequestIsWaitedForThenCopiedAndANullRequestIsDoneAtOnce) {
  // No archive and no such file on the disc: no request, and installing it changes nothing.
  EXPECT_EQ(Q_FldEvent_RequestTableData(10, 3), 0u);
  EXPECT_EQ(Q_FldEvent_InstallTableData(0), 1);
  EXPECT_EQ(state()->eventTableCount, 0);
  EXPECT_EQ(state()->eventTable, 0u);

  HCdvdRequest* r = H_Cdvd_Request("field/table/h010_003.bin", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Q_FldEvent_InstallTableData(qz_h2g(r)), 0);  // still loading
  EventEntrySpec transition;
  transition.major = 12;
  transition.minor = 5;
  const std::string file = event_table({{}, transition, {}});
  ASSERT_TRUE(load_request_by_hand(r, file));
  EXPECT_EQ(Q_FldEvent_InstallTableData(qz_h2g(r)), 1);
  EXPECT_EQ(state()->eventTableCount, 3);
  EXPECT_EQ(table_bytes(), file);
  EXPECT_EQ(fld_event_table_entry(1)->major, 12);
  EXPECT_EQ(fld_event_table_entry(1)->procedure, -1);

  Q_FldEvent_ReleaseTableData();
  EXPECT_EQ(state()->eventTableCount, 0);
  EXPECT_EQ(state()->eventTable, 0u);
  EXPECT_EQ(fld_event_table_entry(0), nullptr);
  Q_FldEvent_ReleaseTableData();  // nothing installed: nothing to free
}

TEST_F(EventTableFile, ATableWithoutMemoryLeavesTheFieldWithNoneAndItsRequestDropped) {
  HCdvdRequest* first = H_Cdvd_Request("field/table/h010_003.bin", 0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(load_request_by_hand(first, event_table({{}, {}})));
  ASSERT_EQ(Q_FldEvent_InstallTableData(qz_h2g(first)), 1);
  ASSERT_EQ(state()->eventTableCount, 2);
  // The next install finds no memory for its block: the old table is gone all the same.
  HCdvdRequest* next = H_Cdvd_Request("field/table/h010_004.bin", 0);
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, first);
  ASSERT_TRUE(load_request_by_hand(next, event_table({{}, {}, {}})));
  const uint32_t calloc = qz_guest_read32(kSgCallocWord);
  qz_guest_write32(kSgCallocWord, 0);
  int32_t done = 0;
  const std::string err = stderr_of([&] { done = Q_FldEvent_InstallTableData(qz_h2g(next)); });
  qz_guest_write32(kSgCallocWord, calloc);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(state()->eventTableCount, 0);
  EXPECT_EQ(state()->eventTable, 0u);
  EXPECT_EQ(fld_event_table_entry(0), nullptr);
  EXPECT_EQ(next->releases_pending, 1);  // handed back to the file service
  EXPECT_EQ(err, "qzpc: field: the event table (132 bytes) cannot be allocated; the field has none\n");
}

// ---- Hit areas ----

class HitAreas : public FieldUnits {
 protected:
  // A type-13 record of the index with its four corners (x, y, z each) and its position; records
  // join at the head of the list, so the last planted is walked first.
  GuestAddress hit(uint32_t index, const std::vector<float>& corners, float px = 0, float py = 0, float pz = 0) {
    const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFldHit, index);
    std::memcpy(qz_g2h(r + 284), corners.data(), 48);
    const float p[3] = {px, py, pz};
    std::memcpy(qz_g2h(r + 260), p, 12);
    return r;
  }
  // The square [x0, x0 + 100] x [z0, z0 + 100]: corner 0 (x0, z0), 1 (+x), 2 (+z), 3 (+x +z).
  static std::vector<float> square(float x0, float z0, float y0 = 0, float y1 = 0) {
    return {x0, y0, z0, x0 + 100, y1, z0, x0, y0, z0 + 100, x0 + 100, y0, z0 + 100};
  }
  static int32_t find(float x, float y, float z, GuestAddress* out = nullptr) {
    int32_t id = 0;
    run([&] {
      const float p[3] = {x, y, z};
      GuestAddress h = 0;
      id = Q_FldEvent_FindFldHitAt(p, &h);
      if (out) *out = h;
    });
    return id;
  }
  GuestAddress hero_at(float x, float y, float z) {
    const GuestAddress row = qz_h2g(fld_party_row(0));
    plant_unit_row(row, 0x100, plant_model(zeroed(layout::kModel), x, y, z), zeroed(16));
    return row;
  }
};

TEST_F(HitAreas, TheHeightBandIsStrictAndTheSecondTriangleTakesItsBandFromCorner1) {
  // Corner 1 stands 50 higher than the others.
  const GuestAddress r = hit(7, square(0, 0, 0, 50));
  struct Case {
    float x, y, z;
    int32_t id;
  };
  const Case cases[] = {
      {10, 99.9f, 10, 0x3407}, {10, -99.9f, 10, 0x3407}, {10, 100, 10, -1}, {10, -100, 10, -1},
      // The second triangle (x + z > 100): its band is corner 1's, 50 +- 100.
      {80, 149.9f, 80, 0x3407}, {80, -49.9f, 80, 0x3407}, {80, 150, 80, -1}, {80, -50, 80, -1},
      // Outside the square.
      {150, 0, 10, -1}, {-5, 0, 50, -1}};
  for (const Case& c : cases) {
    GuestAddress out = 0;
    EXPECT_EQ(find(c.x, c.y, c.z, &out), c.id) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(out, c.id == -1 ? 0u : r);
  }
}

TEST_F(HitAreas, TheEarlierRecordWinsAndRandomFloorsAndTownFieldsAnswerAsTheirRules) {
  const GuestAddress later = hit(2, square(0, 0));
  const GuestAddress earlier = hit(5, square(50, 50));  // at the list's head
  GuestAddress out = 0;
  EXPECT_EQ(find(60, 0, 60, &out), 0x3405);
  EXPECT_EQ(out, earlier);
  EXPECT_EQ(find(20, 0, 20, &out), 0x3402);
  EXPECT_EQ(out, later);

  const GuestAddress hero = hero_at(20, 0, 20);
  int32_t near = -1;
  // A town field: the hero in an area is not "near a hit" there.
  run([&] { near = Q_FldEvent_IsUnitNearFldHit(hero); });
  EXPECT_EQ(near, 0);
  // A random floor: no hit id at all, but the hero's model stands in an area.
  unit_answers().random_floor = 1;
  EXPECT_EQ(find(20, 0, 20), -1);
  run([&] { near = Q_FldEvent_IsUnitNearFldHit(hero); });
  EXPECT_EQ(near, 1);
  hero_at(500, 0, 500);
  run([&] { near = Q_FldEvent_IsUnitNearFldHit(hero); });
  EXPECT_EQ(near, 0);
}

TEST_F(HitAreas, TheSpecialSceneModelIsInReachBelow200OnRandomFloorsOnly) {
  GuestAddress model = 0;
  const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelFld, 1023);
  model = plant_model(zeroed(layout::kModel), 0, 0, 0);
  qz_guest_write32(r + 260, model);
  auto near = [] {
    int32_t v = -1;
    run([&] { v = Q_FldEvent_IsPcNearSceneModel(); });
    return v;
  };
  unit_answers().random_floor = 1;
  EXPECT_EQ(near(), 0);  // no hero on the field
  hero_at(199.9f, 0, 0);
  EXPECT_EQ(near(), 1);
  hero_at(200, 0, 0);
  EXPECT_EQ(near(), 0);
  hero_at(0, 0, 150);
  EXPECT_EQ(near(), 1);
  unit_answers().random_floor = 0;
  EXPECT_EQ(near(), 0);
}

TEST_F(HitAreas, TargetPointsAreThePositionOrCornerMidpoints) {
  const GuestAddress r = hit(0, {0, 0, 0, 100, 10, 0, 0, 20, 100, 100, 30, 100}, 5, 6, 7);
  struct Case {
    int32_t kind;
    float x, y, z;
  };
  const Case cases[] = {{0, 5, 6, 7},      {1, 50, 5, 0},   {2, 0, 10, 50},
                        {3, 50, 25, 100}, {4, 100, 20, 50}, {5, 0, 0, 0}, {-1, 0, 0, 0}};
  for (const Case& c : cases) {
    FldEventTableEntry e{};
    e.targetKind = c.kind;
    float out[3] = {9, 9, 9};
    run([&] { fld_event_target_point(&e, r, out); });
    EXPECT_EQ(out[0], c.x) << c.kind;
    EXPECT_EQ(out[1], c.y) << c.kind;
    EXPECT_EQ(out[2], c.z) << c.kind;
  }
}

}  // namespace
}  // namespace field_test
