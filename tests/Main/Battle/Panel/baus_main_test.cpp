// The turn-order and HP overview over planted side lists, a stand-in turn order and planted
// texture sets: which units get a plate, the places and digits they show, where the plate, bar
// and digits go, how the plates follow the units, and what the draw pass sends.
#include "Main/Battle/Panel/baus_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat_record.h"
#include "panel_fixture.h"

namespace {

constexpr GuestAddress kWork = 0x1D00000, kUnits = 0x1D10000, kDat = 0x1D60000, kBlock = 0x1D80000;
constexpr GuestAddress kSet1 = 0x1E00000, kSet5 = 0x1E20000;

std::vector<GuestAddress> gOrder;
int gAsserts = 0;
BpTexSet* gSets[8] = {};
std::vector<std::string> gDraw;

GuestAddress order_unit(uint16_t i) { return i < gOrder.size() ? gOrder[i] : 0; }
int32_t max_hp(DatUnit*) { return 200; }
void centre(BtlUnit* u, float* out) { std::memcpy(out, u->pos, 12); }
// On screen at (x, y) unless z is negative.
int32_t project(const float* w, float* s) {
  if (w[2] < 0) return 0;
  s[0] = w[0];
  s[1] = w[1];
  return 1;
}
BpTexSet* texture(int32_t i) { return gSets[i]; }
const BausCalls kCalls = {order_unit, datCalcIsDead, datCalcGetHp, max_hp, centre, project, texture};

void render_state(uint32_t s, uint32_t v) {
  gDraw.push_back(s == kOpStateRaster ? "raster " + std::to_string(v)
                                      : "state " + std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  gDraw.push_back("gs " + std::to_string(s) + "=" + std::to_string(v));
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  gDraw.push_back("tri " + std::to_string(n) + " " + std::to_string(a) + std::to_string(b) + std::to_string(c) + " @" +
                  std::to_string(static_cast<int>(v[0].x)));
}
const OpDrawCalls kDrawCalls = {render_state, gs_state, triangle};

struct Unit {
  int32_t id;
  uint16_t hp;
  bool onField;
  float x, y;
};

GuestAddress unit_addr(int32_t id) { return kUnits + 0x1000 * static_cast<GuestAddress>(id); }
BtlUnit* unit(int32_t id) { return btl_unit_at(unit_addr(id)); }

// Links a side's units oldest first, as creation does.
void plant(uint8_t side, const std::vector<Unit>& units) {
  BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
  GuestAddress prev = 0;
  for (const Unit& p : units) {
    const GuestAddress a = unit_addr(p.id), d = kDat + 0x40 * static_cast<GuestAddress>(p.id);
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    qz_guest_ptr<DatUnit>(d)->hp = p.hp;
    u->side = side;
    u->id = p.id;
    u->options = p.onField ? kBtlUnitOptOnField : 0;
    u->datUnit = d;
    u->pos[0] = p.x;
    u->pos[1] = p.y;
    u->prev = prev;
    if (prev) btl_unit_at(prev)->next = a;
    else w->unitLists[side].oldest = a;
    w->unitLists[side].newest = a;
    prev = a;
  }
}

// Set 1: the plate 110 x 60, digit d 10 + d wide and 20 high, the head marker 30 x 12; set 5:
// the bar 64 x 8 at (0, 32).
panel_test::PlantedFrame set1_frame(int32_t n) {
  if (n == kBausPlateFrame) return {110, 60, 0, 0};
  if (n >= kBausDigitFrame && n < kBausDigitFrame + 10) return {10 + n - kBausDigitFrame, 20, 16 * (n - 40), 64};
  if (n == kBausHeadFrame) return {30, 12, 0, 96};
  return {8, 8, 0, 0};
}
panel_test::PlantedFrame set5_frame(int32_t n) { return n == kBausBarFrame ? panel_test::PlantedFrame{64, 8, 0, 32} : panel_test::PlantedFrame{8, 8, 0, 0}; }

class Baus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    gAsserts = 0;
    Q_AssertObserve([](const char*, int) { ++gAsserts; });
    gSets[1] = panel_test::plant_set(kSet1, 71, set1_frame);
    gSets[5] = panel_test::plant_set(kSet5, 5, set5_frame);
    gDraw.clear();
    bausUseCalls(&kCalls);
    opDrawUseCalls(&kDrawCalls);
    // Party A(1), B(2), E(3, dead); enemies C(4), G(5), D(6, half HP), F(7, off the field).
    plant(kBtlSideParty, {{1, 200, true, 300, 200}, {2, 150, true, 100, 100}, {3, 0, true, 0, 0}});
    plant(kBtlSideEnemy,
          {{4, 200, true, 500, 300}, {5, 200, true, 400, 50}, {6, 100, true, 200, 400}, {7, 200, false, 0, 0}});
    // Order slots 0 to 10: A, G, B, A, C, G, B, G, G, C, D.
    for (int32_t id : {1, 5, 2, 1, 4, 5, 2, 5, 5, 4, 6}) gOrder.push_back(unit_addr(id));
    bausInit(qz_g2h(kBlock));
  }
  void TearDown() override {
    bausShutdown();
    bausUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    gOrder.clear();
  }
  static BausWork* work() { return qz_guest_ptr<BausWork>(kBlock); }
  static const BausEntry* entry(int32_t id) {
    for (int32_t i = 0; i < work()->count; ++i)
      if (work()->entries[i].unit == id) return &work()->entries[i];
    return nullptr;
  }
  static BpUvRect uv_of(int32_t set, int32_t n) {
    BpUvRect uv{};
    bpTexGetFrameUv(bpTexGetFrame(gSets[set], n), &uv);
    return uv;
  }
};

// Top-left corner and size of a quad's rectangle.
struct Rect {
  float x, y, w, h;
};
Rect rect(const BpQuad& q) { return {q.v[0].x, q.v[0].y, q.v[2].x - q.v[0].x, q.v[2].y - q.v[0].y}; }
void expect_rect(const BpQuad& q, Rect want) {
  const Rect r = rect(q);
  EXPECT_FLOAT_EQ(r.x, want.x);
  EXPECT_FLOAT_EQ(r.y, want.y);
  // Width and height read back through the far corner's sum.
  EXPECT_NEAR(r.w, want.w, 1e-4);
  EXPECT_NEAR(r.h, want.h, 1e-4);
}
void expect_frame(const BpQuad& q, BpUvRect uv) {
  EXPECT_FLOAT_EQ(q.v[0].u, uv.left);
  EXPECT_FLOAT_EQ(q.v[0].v, uv.top);
  EXPECT_FLOAT_EQ(q.v[2].u, uv.right);
  EXPECT_FLOAT_EQ(q.v[2].v, uv.bottom);
}

TEST_F(Baus, OpeningPlatesTheLivingUnitsOnTheFieldWithTheirPlaces) {
  func_00208b30();
  EXPECT_EQ(work()->flags & kBausShowing, kBausShowing);
  // Party list newest first, then the enemies': the dead unit and the one off the field are left out.
  ASSERT_EQ(work()->count, 5);
  const int32_t want[] = {2, 1, 6, 5, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(work()->entries[i].unit, want[i]);
  struct Case {
    int32_t id;
    int32_t count;
    int32_t places[2];
  };
  const Case cases[] = {
      {1, 2, {0, 3}},    // head of the order, then slot 3
      {2, 2, {2, 6}},    //
      {4, 2, {-1, -1}},  // slot 9 replaces slot 4
      {5, 2, {1, 5}},    // two places are kept of four
      {6, 0, {}},        // slot 10 only: no place shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const BausEntry* e = entry(c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->placeCount, c.count);
    for (int j = 0; j < c.count; ++j) EXPECT_EQ(e->places[j], c.places[j]);
    EXPECT_EQ(e->maxHp, 200);
  }
  EXPECT_EQ(entry(6)->hp, 100);
  EXPECT_EQ(gAsserts, 1);  // the unit without a place
}

TEST_F(Baus, PlacesShowTheMarkerOrTheirDigitsBesideThePlate) {
  func_00208b30();
  // A at (300, 200): T = 245, U = 165. The marker 30 x 12 at (284, 209); slot 3 reads "4" at 0.7.
  const BausEntry* a = entry(1);
  expect_frame(a->turn[0], uv_of(1, kBausHeadFrame));
  expect_rect(a->turn[0], {284, 209, 30, 12});
  expect_frame(a->turn[1], uv_of(1, kBausDigitFrame + 4));
  expect_rect(a->turn[1], {314, 205, 14 * 0.7f, 20 * 0.7f});
  expect_rect(a->plate, {300, 220, 110, 60});
  // B in slots 2 and 6 at (100, 100): "3" at full size, "7" at 0.7 thirty pixels to its right.
  const BausEntry* b = entry(2);
  expect_frame(b->turn[0], uv_of(1, kBausDigitFrame + 3));
  expect_rect(b->turn[0], {84, 105, 13, 20});
  expect_frame(b->turn[1], uv_of(1, kBausDigitFrame + 7));
  expect_rect(b->turn[1], {114, 105, 17 * 0.7f, 20 * 0.7f});
  // C in slot 9 at (500, 300): "1" and "0" side by side at full size.
  const BausEntry* c = entry(4);
  expect_frame(c->turn[0], uv_of(1, kBausDigitFrame + 1));
  expect_rect(c->turn[0], {484, 305, 11, 20});
  expect_frame(c->turn[1], uv_of(1, kBausDigitFrame + 0));
  expect_rect(c->turn[1], {514, 305, 10, 20});
  for (const BpQuad* q : {&a->turn[0], &b->turn[1], &c->plate}) EXPECT_EQ(q->v[3].a, 255.0f);
}

TEST_F(Baus, TheHpBarShowsTheShareLeftOfItsPicture) {
  func_00208b30();
  const BpUvRect full = uv_of(5, kBausBarFrame);
  // D at half HP at (200, 400): T = 145, U = 365; the bar at (208, 424).
  const BausEntry* d = entry(6);
  expect_rect(d->bar, {208, 424, 32, 8});
  expect_frame(d->bar, {full.left, full.top, full.left + (full.right - full.left) * 0.5f, full.bottom});
  expect_rect(entry(1)->bar, {308, 224, 64, 8});
  expect_frame(entry(1)->bar, full);
}

TEST_F(Baus, PlatesFollowTheUnitsWhileShownAndHideOffScreen) {
  func_00208b30();
  unit(1)->pos[0] = 400;  // A moves right
  unit(2)->pos[2] = -1;   // B leaves the screen
  const BpQuad bPlate = entry(2)->plate;
  func_00209540();
  expect_rect(entry(1)->plate, {400, 220, 110, 60});
  expect_rect(entry(1)->turn[0], {384, 209, 30, 12});
  EXPECT_EQ(entry(2)->flags & kBausHidden, kBausHidden);
  EXPECT_EQ(std::memcmp(&entry(2)->plate, &bPlate, sizeof bPlate), 0);  // left as it was
  unit(2)->pos[2] = 0;
  qz_guest_ptr<DatUnit>(unit(1)->datUnit)->hp = 0;  // HP is taken at opening only
  func_00209540();
  EXPECT_EQ(entry(2)->flags & kBausHidden, 0u);
  expect_rect(entry(1)->bar, {408, 224, 64, 8});

  func_002094f0();
  EXPECT_EQ(work()->flags & kBausShowing, 0u);
  unit(1)->pos[0] = 0;
  func_00209540();
  expect_rect(entry(1)->plate, {400, 220, 110, 60});  // not followed once hidden
  func_002095a0();
  EXPECT_TRUE(gDraw.empty());
}

TEST_F(Baus, DrawingSendsPlateBarAndPlacesOfTheUnitsOnScreen) {
  gOrder.resize(1);  // A alone at the head of the order
  func_00208b30();
  unit(2)->pos[2] = -1;
  unit(5)->pos[2] = -1;
  unit(4)->pos[2] = -1;
  func_00209540();
  func_002095a0();
  const std::string raster = "raster " + std::to_string(kSet1 + sizeof(BpTexSet) + 71 * sizeof(BpTexFrame) + 16);
  const std::string bar = "raster " + std::to_string(kSet5 + sizeof(BpTexSet) + 5 * sizeof(BpTexFrame) + 16);
  const auto quad = [](const std::string& r, int x) {
    return std::vector<std::string>{"gs 3=464891", "gs 2=68", r, "tri 4 012 @" + std::to_string(x),
                                    "tri 4 023 @" + std::to_string(x)};
  };
  std::vector<std::string> want = {"state 9=2", "state 20=2", "state 8=0", "state 6=0"};
  for (const auto& part : {quad(raster, 300), quad(bar, 308), quad(raster, 284), quad(raster, 200), quad(bar, 208)})
    want.insert(want.end(), part.begin(), part.end());
  EXPECT_EQ(gDraw, want);  // A: plate, bar, marker; D: plate and bar only
}

TEST_F(Baus, DigitRowsPutTheLastDigitFirstAndZeroTheSpareQuads) {
  BpQuad q[3];
  std::memset(q, 0, sizeof q);
  func_00209940(q, 3, 42);
  expect_frame(q[0], uv_of(1, kBausDigitFrame + 2));
  expect_frame(q[1], uv_of(1, kBausDigitFrame + 4));
  const float at[2] = {100, 50};
  func_00209a00(q, 3, 42, at, 2.0f);
  expect_rect(q[0], {115, 50, 24, 40});
  expect_rect(q[1], {100, 50, 28, 40});
  expect_rect(q[2], {100, 50, 0, 0});
}

}  // namespace
