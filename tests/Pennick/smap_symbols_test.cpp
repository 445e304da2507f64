// The mini-map's follower and enemy symbols (position, box test, status frames, halo and reaper
// pulses, distance rule, order), the follower sparkles (reset, cycle, one sparkle's growth and
// fade), the script markers with SET_SMAP_MARKER, the floor objects and the teleport pad, and the
// solo-battle query, on planted party and enemy rows with recording stand-ins for
// the sprite records, the random source and the status table.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldSight.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Pennick/w_misc_smap_symbols.h"
#include "Harlow/Field/q_cmd.h"
#include "Presentation/spr_set.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"

namespace field_test {
namespace {

struct Drawn {
  int32_t frame;
  float x, y;
  int fade;
  float depth;
  int scaleX, scaleY;
};
// Tests fill randoms, status and near beforehand and read the rest afterwards. Equal made and
// freed counts show that no sprite record was left unsubmitted.
struct Recorder {
  std::vector<Drawn> drawn;
  int made = 0, freed = 0;
  std::deque<uint32_t> randoms;
  std::map<int32_t, uint32_t> status;
  std::map<GuestAddress, int32_t> near;  // by enemy row: the distance answer
  // False takes the answer from near, where an unlisted row counts as near enough; true runs the
  // real distance code, which the 2000-unit limit test needs.
  bool realDistance = false;
};
Recorder& rec() {
  static Recorder r;
  return r;
}

// Only the members assigned here replace the default calls. The table is static because the
// fixture hands over its address.
const SmapSymbolCalls& recording_calls() {
  static const SmapSymbolCalls calls = [] {
    SmapSymbolCalls c = smap_symbol_default_calls();
    c.make_sprite = [](GuestAddress, GuestAddress set, int32_t frame) -> GuestAddress {
      EXPECT_EQ(set, 0x1F50000u);
      ++rec().made;
      const GuestAddress a = static_cast<GuestAddress>(qz_h2g(sgtest::arena_calloc(1, sizeof(CampD8Sprite), 0)));
      qz_guest_ptr<CampD8Sprite>(a)->frame = frame;
      return a;
    };
    c.set_sprite = [](GuestAddress a, int32_t states) {
      EXPECT_EQ(states, 1);
      const auto* s = qz_guest_ptr<CampD8Sprite>(a);
      rec().drawn.push_back({s->frame, s->x, s->y, s->fade, s->depth, s->scaleX, s->scaleY});
    };
    c.submit_sprite = [](GuestAddress) { ++rec().freed; };
    // Unequal width and height tell the axes apart: an object centred by its frame moves 8 left
    // and 12 up, a follower symbol 8 on both axes.
    c.sprite_width = [](GuestAddress) { return 16.0f; };
    c.sprite_height = [](GuestAddress) { return 24.0f; };
    c.random = []() -> uint32_t {
      if (rec().randoms.empty()) return 0;
      const uint32_t v = rec().randoms.front();
      rec().randoms.pop_front();
      return v;
    };
    c.bad_status = [](int32_t id) { return rec().status[id]; };
    // Answers by the first address, the enemy's row. The limit is checked only when the answer is
    // planted; the real code simply receives it.
    c.within_dist = [](GuestAddress a, GuestAddress b, float d) -> int32_t {
      if (rec().realDistance) return Q_FldEvent_AreUnitsWithinDist(a, b, d);
      EXPECT_EQ(d, 2000.0f);
      return rec().near.count(a) ? rec().near[a] : 1;
    };
    return c;
  }();
  return calls;
}

// Gives each test a mini-map task with a known box and helpers that plant units. The hero in party
// row 0 is left to the test, and symbols are placed relative to the hero's offset within its cell.
class SmapSymbols : public FieldUnits {
 protected:
  static constexpr float kBoxX = 32.0f, kBoxY = 251.0f;
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Recorder{};
    qz_guest_write32(kSmapSpriteSet, 0x1F50000);
    W_Misc_UseSmapSymbolCalls(&recording_calls());
    // Seven view cells of 18 make a box 126 wide and high. The zeroed block also starts the pulse
    // phases and drawn flags at 0.
    auto* w = qz_guest_ptr<SmapDraw>(zeroed(sizeof(SmapDraw)));
    w->boxX = kBoxX;
    w->boxY = kBoxY;
    w->viewSize = 7;
    w->cellSize = 18;
    run([&] { draw_ = kwlnTaskCreate(nullptr, "w_smap draw proc", 4207, nullptr, nullptr, w); });
    fld_state()->smapTask = qz_h2g(draw_);
  }
  void TearDown() override {
    W_Misc_UseSmapSymbolCalls(nullptr);
    FieldUnits::TearDown();
  }
  SmapDraw* w() { return smap_draw(draw_); }

  // A unit at world (x, z), its controller keeping the cell of that position.
  void unit(FldUnit* row, uint32_t index, float x, float z) {
    row->genus = zeroed(12);
    row->sceneRes = unit_res(kResModelChar, index, x, 0, z, &row->model);
    run([&] {
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | index), 0, 30.0f);
      qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, qz_h2g(ctl));
    });
    matrix(row->model)->pos.x = x;
    matrix(row->model)->pos.z = z;
    FldCtl* ctl = fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(row->sceneRes + scene_res::kCharCtlTask)));
    // Cell k is centred on 800k and begins at 800k - 400: 4000 gives 4400 / 800 = 5.5, cell 5. The
    // cast cuts toward zero, so this holds only for positions of -400 or more.
    ctl->gridX = static_cast<int32_t>((x + 400.0f) / 800.0f);
    ctl->gridZ = static_cast<int32_t>((z + 400.0f) / 800.0f);
  }
  // Character id 10 + m is the key for the status, so rec().status[11] belongs to member 1. A
  // second call for the same member points its row at a new unit and think task, which is how
  // tests move a follower or change its mode.
  NpcThink* follower(int m, float x, float z, uint8_t mode = kNpcFollow, uint8_t solo = 0) {
    unit(fld_party_row(m), static_cast<uint32_t>(m), x, z);
    fld_party_row(m)->charId = static_cast<uint16_t>(10 + m);
    auto* t = qz_guest_ptr<NpcThink>(zeroed(sizeof(NpcThink)));
    t->mode = mode;
    t->member = static_cast<uint8_t>(m);
    t->soloState = solo;
    run([&] {
      fld_party_row(m)->thinkTask = qz_h2g(kwlnTaskCreate(nullptr, "npc think proc", 10, nullptr, nullptr, t));
    });
    return t;
  }
  // c and r name the map cell being visited, vc and vr the place in the view where that cell is
  // drawn.
  void party(int m, int32_t c, int32_t r, int32_t vc, int32_t vr) {
    run([&] { W_Misc_DrawSmapPartySymbol(draw_, static_cast<uint8_t>(m), c, r, vc, vr); });
  }
  void enemies(int32_t c, int32_t r, int32_t vc, int32_t vr) {
    run([&] { W_Misc_DrawSmapEnemySymbols(draw_, c, r, vc, vr); });
  }
  void step() {
    run([&] { FUN_0042cd80(draw_); });
  }
  KwlnTask* draw_ = nullptr;
};

// ---- Follower symbols ----

TEST_F(SmapSymbols, AFollowerAtTheHerosCellCentreSitsAtTheBoxCentreWithTheFrameOfItsStatus) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  follower(1, 4000.0f, 4000.0f);
  struct Case {
    uint32_t status;
    std::vector<int32_t> frames;
  };
  // Either bit adds halo frame 10 before the symbol. With both set the symbol is 8, so 0x80 takes
  // precedence over 0x80000.
  for (const Case& k : {Case{0, {7}}, Case{0x80, {10, 8}}, Case{0x80000, {10, 9}}, Case{0x80080, {10, 8}}}) {
    SCOPED_TRACE(k.status);
    rec().drawn.clear();
    rec().status[11] = k.status;
    // The flag and the halo phase outlast a draw, so both go back to 0 for each case; a phase left
    // at 1 would give a halo fade below 128.
    w()->followerDrawn[0] = 0;
    w()->followerHalo[0] = 0;
    party(1, 4, 5, 4, 5);  // another cell: nothing
    // View cell 5 starts at 5 * 18 = 90. Hero and follower stand at their cell centres, so their
    // offsets are 0 and 90 - 36 + 9 - 8 = 55 remains on each axis.
    party(1, 5, 5, 5, 5);
    ASSERT_EQ(rec().drawn.size(), k.frames.size());
    for (size_t i = 0; i < k.frames.size(); ++i) EXPECT_EQ(rec().drawn[i].frame, k.frames[i]);
    const Drawn& sym = rec().drawn.back();
    EXPECT_EQ(sym.x, kBoxX + 55.0f);
    EXPECT_EQ(sym.y, kBoxY + 55.0f);
    EXPECT_EQ(sym.fade, 0);
    EXPECT_EQ(sym.depth, 2.0f);
    if (k.frames.size() == 2) {
      const Drawn& halo = rec().drawn.front();
      EXPECT_EQ(halo.x, kBoxX + 58.0f);
      EXPECT_EQ(halo.y, kBoxY + 58.0f);
      EXPECT_EQ(halo.depth, 3.0f);
      EXPECT_EQ(halo.fade, 128);
    }
    EXPECT_EQ(w()->followerDrawn[0], 1);
    EXPECT_EQ(w()->followerSymbols[0][0], kBoxX + 55.0f);
  }
  EXPECT_EQ(rec().made, rec().freed);
  // Absent and off-field rows draw nothing.
  rec().drawn.clear();
  fld_party_row(1)->sceneRes = 0;
  party(1, 5, 5, 5, 5);
  fld_party_row(2)->genus = 0;
  party(2, 5, 5, 5, 5);
  EXPECT_TRUE(rec().drawn.empty());
}

TEST_F(SmapSymbols, ASymbolOnTheBoxEdgeIsNotDrawnButItsPositionIsKept) {
  // The y edges as the x edges: the same positions along z, the other axis at the box centre.
  for (const int axis : {0, 1}) {
    SCOPED_TRACE(axis ? "y" : "x");
    rec().drawn.clear();
    const float box = axis ? kBoxY : kBoxX;
    // World position a along the axis and 4000 (the centre of cell 5) on the other.
    const auto at = [axis](float a) { return axis ? std::pair{4000.0f, a} : std::pair{a, 4000.0f}; };
    const auto place = [&](FldUnit* row, uint32_t index, float a) { unit(row, index, at(a).first, at(a).second); };
    // Planting the follower anew also recomputes its controller's cell, so position and cell stay
    // in step at each move.
    const auto move = [&](float a) { follower(1, at(a).first, at(a).second); };
    // Cell k along the axis and view cell v, the other axis at cell 5 and view cell 5.
    const auto draw = [&](int32_t k, int32_t v) { axis ? party(1, 5, k, 5, v) : party(1, k, 5, v, 5); };
    const auto drawn_at = [axis](const Drawn& d) { return axis ? d.y : d.x; };
    // The hero at its cell's low edge: reference offset 9; the follower at the centre of the cell
    // before, visited at view cell 1: box + 18 - 0 + 9 - 36 + 9 - 8 = box - 8.
    place(fld_party_row(0), 0, 3600.0f);
    move(3200.0f);
    w()->followerDrawn[0] = 0;
    // Box - 8 plus the tested 8 lands exactly on the low edge, which counts as outside. The
    // position is stored whatever the outcome.
    draw(4, 1);
    EXPECT_TRUE(rec().drawn.empty());
    EXPECT_EQ(w()->followerDrawn[0], 0);
    EXPECT_EQ(w()->followerSymbols[0][axis], box - 8.0f);
    draw(4, 2);  // one cell further on: + 8 = box + 18
    ASSERT_EQ(rec().drawn.size(), 1u);
    EXPECT_EQ(drawn_at(rec().drawn[0]), box + 10.0f);
    EXPECT_EQ(w()->followerDrawn[0], 1);
    // The far edges: + 12 < box + 126 holds at box + 113 and fails at box + 114 (the follower
    // moved back within its cell moves its symbol back).
    rec().drawn.clear();
    draw(4, 8);  // box + 118
    EXPECT_TRUE(rec().drawn.empty());
    // 2955 lies 245 units before the centre of cell 4 at 3200, or 245 * 18 / 800 = 5.5 pixels, cut
    // to 5: 118 - 5 = 113, and 113 + 12 = 125 is still inside.
    move(2955.0f);
    draw(4, 8);
    ASSERT_EQ(rec().drawn.size(), 1u);
    EXPECT_EQ(drawn_at(rec().drawn[0]), box + 113.0f);
    rec().drawn.clear();
    // Now the distance is 200 units or 4.5 pixels, cut to 4: 118 - 4 = 114, and 114 + 12 = 126
    // equals the box size and fails.
    move(3000.0f);
    draw(4, 8);
    EXPECT_TRUE(rec().drawn.empty());
    EXPECT_EQ(w()->followerSymbols[0][axis], box + 114.0f);
  }
}

TEST_F(SmapSymbols, TheHaloPulsesOverFortyOneDrawnFramesAndKeepsItsPhaseOutsideTheBox) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  follower(2, 4000.0f, 4000.0f);
  rec().status[12] = 0x80000;
  std::vector<int> fades;
  // Two runs of 21 give 42 halos: phases 0 to 40, then 0 again. Had the call between them advanced
  // the phase, fades[41] would already be phase 1 and lie below 128.
  for (int i = 0; i < 21; ++i) party(2, 5, 5, 5, 5);
  party(2, 5, 5, 0, 0);  // outside the box: no halo, no advance
  for (int i = 0; i < 21; ++i) party(2, 5, 5, 5, 5);
  for (const Drawn& d : rec().drawn)
    if (d.frame == 10) fades.push_back(d.fade);
  ASSERT_EQ(fades.size(), 42u);
  EXPECT_EQ(fades[0], 128);
  EXPECT_EQ(fades[20], 0);  // sin(pi/2)
  EXPECT_EQ(fades[40], 128);
  EXPECT_EQ(fades[41], 128);  // k wrapped to 0
  for (int k = 1; k < 20; ++k) EXPECT_LT(fades[k], fades[k - 1]) << k;
  // The console's own sine at k = 10: trunc(128 - 128 sin(pi/4)).
  float s = 0;
  // 0.07853982 is pi / 40, so the sine rises and falls once over phases 0 to 40. Phase 10 gives
  // 128 - 90.5 = 37.5, cut to 37.
  run([&] { s = func_0052e878(10.0f * 0.07853982f); });
  EXPECT_EQ(fades[10], qzpc_ee_ftoi(128.0f - 128.0f * s));
  EXPECT_EQ(w()->followerHalo[1], 1);
}

// ---- Enemy symbols ----

TEST_F(SmapSymbols, EnemiesNearTheHeroAreDrawnInRowOrderWithoutTheBoxTestAndTheReaperPulses) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  // This row stands 200 units past the centre of cell 5 and still inside it: 4600 / 800 = 5.75.
  // That is 4.5 pixels, which an enemy keeps whole while a follower's offset is cut.
  unit(fld_enemy_row(3), 33, 4200.0f, 4000.0f);
  unit(fld_enemy_row(1), 31, 4000.0f, 4000.0f);
  unit(fld_enemy_row(5), 35, 4000.0f, 4000.0f);
  unit(fld_enemy_row(6), 36, 4800.0f, 4000.0f);  // another cell
  fld_enemy_row(5)->kind = 4;
  rec().near[qz_h2g(fld_enemy_row(1))] = 0;
  enemies(5, 5, 0, 0);  // far outside the box: drawn all the same
  ASSERT_EQ(rec().drawn.size(), 2u);
  // Row 3: offset -4.5 (unrounded): x = box + 0 + 4.5 + 0 - 36 + 9 - 8.
  EXPECT_EQ(rec().drawn[0].x, kBoxX - 30.5f);
  EXPECT_EQ(rec().drawn[0].fade, 0);
  EXPECT_EQ(rec().drawn[0].frame, 11);
  EXPECT_EQ(rec().drawn[0].depth, 2.0f);
  EXPECT_EQ(rec().drawn[1].fade, 100);  // the reaper at k = 0
  // Row 1, too far, still has its position stored.
  EXPECT_EQ(w()->enemySymbols[1][0], kBoxX - 35.0f);
  std::vector<int> fades;
  // The call above used phase 0, so pass i draws phase i + 1. Pass 20 starts over at 0 and leaves
  // 1 for the next frame. Row 5 is the last one drawn, so back() is the reaper.
  for (int i = 0; i < 21; ++i) {
    rec().drawn.clear();
    enemies(5, 5, 5, 5);
    fades.push_back(rec().drawn.back().fade);
  }
  EXPECT_EQ(fades[9], 0);  // k = 10
  EXPECT_EQ(fades[19], 100);  // k = 20
  EXPECT_EQ(fades[20], 100);  // wrapped to 0
  EXPECT_EQ(w()->enemyPulse, 1);
}

TEST_F(SmapSymbols, AnEnemyExactly2000UnitsAwayIsNotDrawnAndOneJustInsideIs) {
  rec().realDistance = true;
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  unit(fld_enemy_row(0), 30, 6000.0f, 4000.0f);
  // (5999.9 + 400) / 800 is just under 8, so this enemy belongs to column 7 and the one at 6000 to
  // column 8; each needs its own visit.
  unit(fld_enemy_row(1), 31, 5999.9f, 4000.0f);
  enemies(8, 5, 8, 5);  // row 0's cell: (6000 + 400) / 800
  EXPECT_TRUE(rec().drawn.empty());
  EXPECT_NE(w()->enemySymbols[0][0], 0.0f);
  enemies(7, 5, 7, 5);  // row 1's
  ASSERT_EQ(rec().drawn.size(), 1u);
  EXPECT_EQ(rec().drawn[0].x, w()->enemySymbols[1][0]);
}

// ---- Solo-battle query and sparkles ----

TEST_F(SmapSymbols, AFollowerIsInSoloBattleOnlyInMode5AtSteps3And6) {
  for (uint8_t step = 0; step < 9; ++step) {
    follower(1, 4000.0f, 4000.0f, kNpcSolo, step);
    EXPECT_EQ(W_Misc_IsFollowerInSoloBattle(1), step == 3 || step == 6 ? 1 : 0) << int(step);
  }
  follower(2, 4000.0f, 4000.0f, kNpcFollow, 3);
  EXPECT_EQ(W_Misc_IsFollowerInSoloBattle(2), 0);
  follower(3, 4000.0f, 4000.0f, kNpcSolo, 6);
  EXPECT_EQ(W_Misc_IsFollowerInSoloBattle(3), 1);
  // The think task still says solo step 6, so the missing scene resource alone turns the answer to
  // 0.
  fld_party_row(3)->sceneRes = 0;
  EXPECT_EQ(W_Misc_IsFollowerInSoloBattle(3), 0);
}

TEST_F(SmapSymbols, SparklesResetStaggeredThenFlareOnlyWhileTheFollowerIsDrawnAndFighting) {
  follower(2, 4000.0f, 4000.0f, kNpcSolo, 3);
  // Two values per sparkle, x first and then y, each become 8 - (v & 15), between -7 and 8: 0
  // gives 8, 15 gives -7, and 0x13 keeps only its low 3 and gives 5.
  for (uint32_t v : {0u, 15u, 0x13u, 7u, 8u, 9u, 10u, 11u, 12u, 13u}) rec().randoms.push_back(v);
  run([] { W_Misc_ResetSmapPartySparkles(2); });
  const int8_t delays[5] = {0, 4, 8, 12, 16};
  const int16_t xs[5] = {8, 5, 0, -2, -4}, ys[5] = {-7, 1, -1, -3, -5};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(w()->sparkleDelays[1][j], delays[j]);
    EXPECT_EQ(w()->sparkleCounters[1][j], 0);
    EXPECT_EQ(w()->sparkleX[1][j], xs[j]) << j;
    EXPECT_EQ(w()->sparkleY[1][j], ys[j]) << j;
  }
  // Not drawn this frame: nothing drawn, nothing advances.
  step();
  EXPECT_TRUE(rec().drawn.empty());
  EXPECT_EQ(w()->sparkleCounters[1][0], 0);
  w()->followerSymbols[1][0] = 100.0f;
  w()->followerSymbols[1][1] = 50.0f;
  // Set once for all the steps below: the sparkle step reads this flag without clearing it.
  w()->followerDrawn[1] = 1;
  step();
  // Sparkles still waiting are drawn too, at counter 0, where a fade of 255 hides them. Only their
  // delay moves, from 16 to 15 for the last one.
  ASSERT_EQ(rec().drawn.size(), 5u);
  EXPECT_EQ(rec().drawn[0].frame, 13);
  EXPECT_EQ(w()->sparkleCounters[1][0], 1);
  EXPECT_EQ(w()->sparkleDelays[1][4], 15);
  EXPECT_EQ(w()->sparkleCounters[1][4], 0);
  // Sparkle 0 wraps after its counter reaches 21: new offsets, counter 0, delay 4.
  rec().randoms = {2, 3};
  // With the step above this makes 21. Sparkle 1 spent its first steps waiting and is not yet at
  // its wrap, so both queued values go to sparkle 0: 8 - 2 = 6 and 8 - 3 = 5.
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(w()->sparkleCounters[1][0], 0);
  EXPECT_EQ(w()->sparkleDelays[1][0], 4);
  EXPECT_EQ(w()->sparkleX[1][0], 6);
  EXPECT_EQ(w()->sparkleY[1][0], 5);
  // Out of the fighting steps: no sparkles.
  rec().drawn.clear();
  static_cast<NpcThink*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(fld_party_row(2)->thinkTask)))->soloState = 4;
  step();
  EXPECT_TRUE(rec().drawn.empty());
}

TEST_F(SmapSymbols, ASparkleGrowsFromHalfToFullSizeAboutItsCentreAndFadesInAndOut) {
  const float xy[2] = {100.0f, 50.0f};
  uint64_t pos;
  std::memcpy(&pos, xy, 8);
  // The scale is 0.5 + 0.5 sin(t * pi / 40): 0.5, about 0.854, then 1, with 4096 as full size. The
  // centre stays at x 107 and y 54: 103 + 4 = 99 + 8 and 48 + 6 = 42 + 12.
  for (int t : {0, 10, 20}) run([&] { W_Misc_DrawSmapPartySparkle(0, pos, 3, -2, t); });
  ASSERT_EQ(rec().drawn.size(), 3u);
  const Drawn &a = rec().drawn[0], &b = rec().drawn[1], &c = rec().drawn[2];
  EXPECT_EQ(a.frame, 13);
  EXPECT_EQ(a.depth, 1.0f);
  // w = 16, h = 24: x = 100 - 8 s + 4 + 3, y = 50 - 12 s + 6 - 2.
  EXPECT_EQ(a.fade, 255);
  EXPECT_EQ(a.scaleX, 2048);
  EXPECT_EQ(a.scaleY, 2048);
  EXPECT_EQ(a.x, 103.0f);
  EXPECT_EQ(a.y, 48.0f);
  EXPECT_EQ(b.fade, 0);
  float s = 0;
  run([&] { s = qzpc_ee_add(0.5f, 0.5f * func_0052e878(10.0f * 0.07853982f)); });
  EXPECT_EQ(b.scaleX, qzpc_ee_ftoi(4096.0f * s));
  EXPECT_EQ(b.scaleX, 3496);
  EXPECT_EQ(c.fade, 255);
  EXPECT_EQ(c.scaleX, 4096);
  EXPECT_EQ(c.x, 99.0f);
  EXPECT_EQ(c.y, 42.0f);
  EXPECT_EQ(rec().made, 3);
  EXPECT_EQ(rec().freed, 3);
}

// ---- Markers, objects and the teleport pad ----

struct Marker {
  int32_t kind;
  float x, y, z;
};
Marker* marker(int i) { return qz_guest_ptr<Marker>(kSmapMarkers + 16 * i); }

TEST_F(SmapSymbols, SetSmapMarkerIsBoundToCommand415AndWritesKindXAndZOnly) {
  qz_guest_write32(fld_cmd_slot(415), 0x1E00000 + 16 * 415);
  qzpc_apply_patches();
  constexpr GuestAddress kRecord = 0x1F70000;
  std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
  qz_guest_write32(kScrCurrentScript, kRecord);
  auto* r = qz_guest_ptr<ScrProcessRecord>(kRecord);
  const auto command = [&](std::vector<int32_t> params) {
    // Parameters go in back to front, the first at index depth - 1: for {3, 1, 4000, 2400}
    // values[3] is the entry number and values[0] the z. They are integers, which the command
    // stores as floats.
    r->depth = static_cast<int32_t>(params.size());
    for (size_t n = 0; n < params.size(); ++n) {
      r->types[params.size() - 1 - n] = kScrTypeInt;
      r->values[params.size() - 1 - n] = params[n];
    }
    return qz_fn_call_target<int32_t()>(qz_guest_read32(fld_cmd_slot(415)), qz_fn_sig_parse("i"))();
  };
  marker(3)->y = 77.0f;
  EXPECT_EQ(command({3, 1, 4000, 2400}), 1);
  EXPECT_EQ(marker(3)->kind, 1);
  EXPECT_EQ(marker(3)->x, 4000.0f);
  EXPECT_EQ(marker(3)->y, 77.0f);
  EXPECT_EQ(marker(3)->z, 2400.0f);
  // An entry outside the eight leaves the table and the objects after it alone.
  const Marker before = *marker(7);
  const int32_t inUse = fld_object(0)->inUse;
  // Index 8 is one past the last entry and -1 one before the first. Both return 1, as a valid call
  // does.
  EXPECT_EQ(command({8, 3, 1, 1}), 1);
  EXPECT_EQ(command({-1, 3, 1, 1}), 1);
  EXPECT_EQ(std::memcmp(marker(7), &before, sizeof before), 0);
  EXPECT_EQ(fld_object(0)->inUse, inUse);
  qz_guest_write32(kScrCurrentScript, 0);

  // The marker shows in cell (5, 3): (4000 + 400) / 800 and (2400 + 400) / 800, truncated.
  unit(fld_party_row(0), 0, 4000.0f, 2400.0f);
  run([&] { W_Misc_DrawSmapMarkers(draw_, 5, 2, 5, 4); });
  EXPECT_TRUE(rec().drawn.empty());
  run([&] { W_Misc_DrawSmapMarkers(draw_, 5, 3, 5, 5); });
  ASSERT_EQ(rec().drawn.size(), 1u);
  EXPECT_EQ(rec().drawn[0].frame, 7);
  EXPECT_EQ(rec().drawn[0].x, kBoxX + 55.0f);
  EXPECT_EQ(rec().drawn[0].fade, 0);
  EXPECT_EQ(rec().drawn[0].depth, 2.0f);
}

TEST_F(SmapSymbols, MarkersFollowTheirKindsDistanceBoxAndRevealRules) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
  struct Case {
    int32_t kind;
    float x;  // z 4000, y 0
    int32_t viewColumn;
    uint8_t revealed;
    int frame;  // -1: nothing made
    int fade;
    float depth;
  };
  const Case cases[] = {
      {0, 4000.0f, 5, 1, -1, 0, 0},          {5, 4000.0f, 5, 1, -1, 0, 0},
      {1, 4000.0f, 5, 0, 7, 0, 2.0f},        {1, 4000.0f, 0, 0, 7, 255, 2.0f},  // outside: invisible
      {2, 5999.0f, 5, 0, 11, 0, 2.0f},       {2, 6000.0f, 5, 0, -1, 0, 0},      // 2000 away: nothing
      {3, 4000.0f, 5, 0, 12, 255, 3.0f},     {3, 4000.0f, 5, 1, 12, 0, 3.0f},
      {4, 4000.0f, 5, 1, 5, 0, 3.0f},        {4, 4000.0f, 0, 1, 5, 255, 3.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.x << " " << k.viewColumn);
    rec().drawn.clear();
    *marker(0) = {k.kind, k.x, 0.0f, 4000.0f};
    const float p[3] = {k.x, 0.0f, 4000.0f};
    // The visited column follows the marker, 7 for 5999 and 8 for 6000; with a fixed column the
    // 6000 case would draw nothing for the wrong reason.
    const int32_t column = smapWorldToColumn(p);
    qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 5 + column] = k.revealed;
    run([&] { W_Misc_DrawSmapMarkers(draw_, column, 5, k.viewColumn, 5); });
    if (k.frame < 0) {
      EXPECT_TRUE(rec().drawn.empty());
      continue;
    }
    ASSERT_EQ(rec().drawn.size(), 1u);
    EXPECT_EQ(rec().drawn[0].frame, k.frame);
    EXPECT_EQ(rec().drawn[0].fade, k.fade);
    EXPECT_EQ(rec().drawn[0].depth, k.depth);
  }
  EXPECT_EQ(rec().made, rec().freed);
}

TEST_F(SmapSymbols, ObjectsAndThePadAreCentredByTheirFrameAndShownByTheRoomBlocksAnchor) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
  // A 2 x 2 room block anchored at (4, 4) covering (5, 5).
  for (int c = 4; c <= 5; ++c)
    for (int r = 4; r <= 5; ++r) fld_dungeon_cell(c, r)->width = 2;
  // Only the anchor cell has origin set, and its revealed flag decides for the object and the pad
  // standing in (5, 5).
  fld_dungeon_cell(4, 4)->origin = 1;
  FldObject* obj = fld_object(2);
  obj->inUse = 1;
  float* op = qz_guest_ptr<float>(qz_h2g(obj) + 268);
  op[0] = 4000.0f;
  op[1] = 0.0f;
  op[2] = 4000.0f;
  fld_teleport_pad()->state = 2;
  float* pp = qz_guest_ptr<float>(kFldTeleportPad + 260);
  pp[0] = 4000.0f;
  pp[1] = 0.0f;
  pp[2] = 4000.0f;
  qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 5 + 5] = 1;  // its own flag does not count
  const auto visit = [&] {
    rec().drawn.clear();
    run([&] {
      W_Misc_DrawSmapObjects(draw_, 5, 5, 5, 5);
      W_Misc_DrawSmapTeleportMarker(draw_, 5, 5, 5, 5);
    });
  };
  visit();
  ASSERT_EQ(rec().drawn.size(), 1u);  // the pad in state 2 is not drawn
  // w 16, h 24: x = box + 90 + 0 - 0 - 36 + 9 - 8, y = box + 90 - 36 + 9 - 12.
  EXPECT_EQ(rec().drawn[0].frame, 12);
  EXPECT_EQ(rec().drawn[0].x, kBoxX + 55.0f);
  EXPECT_EQ(rec().drawn[0].y, kBoxY + 51.0f);
  EXPECT_EQ(rec().drawn[0].fade, 255);
  EXPECT_EQ(rec().drawn[0].depth, 3.0f);
  EXPECT_EQ(w()->objectSymbols[2][1], kBoxY + 51.0f);
  fld_teleport_pad()->state = 1;
  qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 4 + 4] = 1;
  visit();
  ASSERT_EQ(rec().drawn.size(), 2u);
  EXPECT_EQ(rec().drawn[0].fade, 0);
  EXPECT_EQ(rec().drawn[1].frame, 5);
  EXPECT_EQ(rec().drawn[1].fade, 0);
  EXPECT_EQ(w()->escapeSymbol[0], kBoxX + 55.0f);
  // Outside room blocks only the cell's own flag counts.
  for (int c = 4; c <= 5; ++c)
    for (int r = 4; r <= 5; ++r) fld_dungeon_cell(c, r)->width = 0;
  // The anchor's flag is still 1, but with width 0 it has no say, and the cell's own 0 hides both
  // sprites. They are still made, with fade 255.
  qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 5 + 5] = 0;
  visit();
  ASSERT_EQ(rec().drawn.size(), 2u);
  EXPECT_EQ(rec().drawn[0].fade, 255);
  EXPECT_EQ(rec().drawn[1].fade, 255);
  // A free object slot makes no sprite at all, so the one left is the pad's.
  obj->inUse = 0;
  visit();
  EXPECT_EQ(rec().drawn.size(), 1u);
}

}  // namespace
}  // namespace field_test
