// The shop's screen panels: the record table played by panel and kind, panel 0 kept at the head
// and absent from the company shop, the draw passes of the two draw tasks with backdrops, money
// plates and guide bars, and the particle layer with scripted random draws.
#include <deque>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_shop_money.h"
#include "Event/Fcl/fcl_shop_panel.h"
#include "Text/nm_list.h"
#include "fcl_shop_screen_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

using shoptest::Sprite;

// Opens a shop, plays records into its panel stream, advances that stream by hand, and checks
// panel fields, list order, recorded sprites and particle state. Panels supplies the helpers;
// Particles builds on it with panel 17 already started and a pointer to its work. Random draws
// come from sDraws, which has to be filled before the call that consumes it. A test that opens
// several shops destroys each one before opening the next, and gDrawn is cleared ahead of the pass
// being measured.
std::deque<uint32_t> sDraws;
// Hands out the queued draws in order and then 0 for ever, so a test scripts just the leading
// draws it cares about and lets the rest fall to the lowest value.
uint32_t scripted() {
  if (sDraws.empty()) return 0;
  const uint32_t v = sDraws.front();
  sDraws.pop_front();
  return v;
}

class Panels : public shoptest::Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    sDraws.clear();
    fclShopPanelUseRandom(scripted);
  }
  void TearDown() override {
    // Drops the scripted source again, so that later users of the panel code don't draw from this
    // queue.
    fclShopPanelUseRandom(nullptr);
    Screen::TearDown();
  }
  static void play(int32_t panel, int32_t kind) { fclShopPlayScreenPanel(&shop(), panel, kind); }
  // Advances the panels alone: no draw task runs here, so sprites are recorded only when a test
  // calls a drawing function itself.
  static void step(int n = 1) {
    for (int i = 0; i < n; ++i) fclPanelStreamUpdate(shop().panelStream);
  }
  // Callers mostly dereference the result without a check, so the panel has to have been played
  // before.
  static FclPanel* find(int32_t id) {
    return qz_guest_ptr<FclPanel>(fclPanelStreamFind(shop().panelStream, id));
  }
  // Follows the next links from the head until a zero link; each node's data word holds the guest
  // address of its panel. The ids come out in list order, which is what shows whether panel 0 sits
  // at the head.
  static std::vector<int32_t> order() {
    std::vector<int32_t> ids;
    const GuestAddress list = qz_guest_ptr<FclPanelStream>(shop().panelStream)->list;
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      ids.push_back(qz_guest_ptr<FclPanel>(qz_guest_read32(n + kNmNodeData))->id);
    return ids;
  }
  // One frame of both draw tasks: the front pass, then the back pass.
  static void draw_frame() {
    fclShopUpdateDrawTask(nullptr);
    fclShopUpdateDraw2Task(nullptr);
  }
};

TEST_F(Panels, ShowingAMoneyPlateAgainRestartsItFromTheRightAndTransparent) {
  open(kFclShopWeapon);
  play(2, 0);
  step(11);
  ASSERT_NE(find(2), nullptr);
  EXPECT_EQ(find(2)->x, 0);
  EXPECT_EQ(find(2)->alpha, 255);
  // Playing a panel that is already in the stream resets the same entry to its start values, x 300
  // and alpha 0. The stream still holds a single panel 2 afterwards.
  play(2, 0);
  EXPECT_EQ(find(2)->x, 300);
  EXPECT_EQ(find(2)->alpha, 0);
  EXPECT_EQ(order(), (std::vector<int32_t>{2}));
}

TEST_F(Panels, HidingAMoneyPlateWaitsThirtyFramesUnlessItIsAtOnce) {
  // visibleFrames counts the updates that leave the plate untouched, and doneAt is the update that
  // ends the hide. Both kinds fade over five updates and differ only in the wait: 35 - 30 and 6 -
  // 1.
  struct Case {
    int32_t kind;
    int visibleFrames, doneAt;
  };
  for (const Case& c : {Case{1, 30, 35}, Case{2, 1, 6}}) {
    SCOPED_TRACE(c.kind);
    open(kFclShopWeapon);
    for (int32_t p : {2, 3}) {
      play(p, 0);
      step(11);
      play(p, c.kind);
      step(c.visibleFrames);
      EXPECT_EQ(find(p)->alpha, 255);
      EXPECT_EQ(find(p)->x, 0);
      step(1);
      EXPECT_LT(find(p)->alpha, 255);
      // One fading update has already run, so four remain: 35 - 30 - 1 for kind 1 and 6 - 1 - 1
      // for kind 2.
      step(c.doneAt - c.visibleFrames - 1);
      EXPECT_EQ(find(p)->x, 100);
      EXPECT_EQ(find(p)->alpha, 0);
      EXPECT_TRUE(find(p)->flags & kFclPanelSettled);
    }
    fclShopDestroy();
  }
}

TEST_F(Panels, TheRecordsOfGuideBarsBackdropsAndParticles) {
  open(kFclShopAntique);
  struct Case {
    int32_t panel, kind;
    int16_t x, targetX, alpha, targetAlpha, delay, duration;
    uint32_t work;
  };
  for (const Case& c : {Case{4, 0, 200, 0, 0, 255, 0, 10, 0}, Case{16, 1, 0, -30, 255, 0, 0, 4, 0},
                        Case{1, 0, 32, 0, 0, 255, 0, 10, 0}, Case{1, 1, 0, 0, 255, 0, 0, 5, 0},
                        Case{0, 1, 0, 0, 255, 0, 0, 10, 0}, Case{17, 0, 0, 0, 0, 255, 0, 10, 1040}}) {
    SCOPED_TRACE(c.panel * 10 + c.kind);
    if (c.kind == 1) {  // hides keep the current alpha: from full
      play(c.panel, 0);
      // Lets the show finish first. Without these updates the hide would start from alpha 0 and
      // not from the 255 in the table.
      step(11);
    }
    play(c.panel, c.kind);
    // No update runs between the play and these checks, so they see the record's start and target
    // values before any movement.
    const FclPanel& p = *find(c.panel);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.x1, c.targetX);
    EXPECT_EQ(p.alpha, c.alpha);
    EXPECT_EQ(p.alpha1, c.targetAlpha);
    EXPECT_EQ(p.delay, c.delay);
    EXPECT_EQ(p.duration, c.duration);
    // Only the presence of extra work is compared; the 1040 in the table isn't checked as a size.
    EXPECT_EQ(p.extra != 0, c.work != 0);
  }
  // The particle panel's work starts zeroed.
  const auto* w = qz_guest_ptr<FclShopParticleWork>(find(17)->extra);
  EXPECT_EQ(w->live, 0);
  EXPECT_EQ(w->interval, 0);
}

TEST_F(Panels, TheBackdropIsAlwaysFirstAndNeverInTheCompanyShop) {
  open(kFclShopWeapon);
  play(4, 0);
  play(17, 0);
  // Panel 0 is played last and must still come out first, while 4 and 17 keep the order in which
  // they were played.
  play(0, 0);
  EXPECT_EQ(order(), (std::vector<int32_t>{0, 4, 17}));
  play(2, 0);
  // Hiding the backdrop leaves its entry in the stream and at the head; panel 2, played before it,
  // stays at the tail.
  play(0, 1);
  EXPECT_EQ(order(), (std::vector<int32_t>{0, 4, 17, 2}));
  fclShopDestroy();
  open(kFclShopCompany);
  play(0, 0);
  play(0, 1);
  // Panel 5 shows that the company shop's stream does accept panels, so the missing 0 is a refusal
  // of that panel alone.
  play(5, 0);
  EXPECT_EQ(order(), (std::vector<int32_t>{5}));
}

TEST_F(Panels, KindsThreeAndFourTurnTheParticleSideAndOtherCombinationsDoNothing) {
  open(kFclShopAntique);
  play(17, 3);  // no panel 17 yet: nothing is started
  EXPECT_TRUE(order().empty());
  // Covers panel numbers outside the table (18 and -1) as well as kinds that an existing panel has
  // no record for, such as 5 for panel 0.
  for (auto [panel, kind] : {std::pair{4, 2}, {2, 3}, {18, 0}, {-1, 0}, {17, 2}, {0, 5}}) play(panel, kind);
  EXPECT_TRUE(order().empty());
  play(17, 0);
  // The pointer is kept across the next two plays on purpose: kinds 3 and 4 must change the flags
  // of the running panel's work and not start the panel anew.
  auto* w = qz_guest_ptr<FclShopParticleWork>(find(17)->extra);
  play(17, 3);
  EXPECT_EQ(w->flags, kFclShopParticlesFromRight);
  play(17, 4);
  EXPECT_EQ(w->flags, 0);
  EXPECT_EQ(order(), (std::vector<int32_t>{17}));
}

TEST_F(Panels, TheBackPassDrawsTheBackdropsAndTheFrontPassThePlatesAndBars) {
  // The scales are fixed point with 4096 as 1.0: 14336 / 4096 = 3.5 and 10240 / 4096 = 2.5.
  struct Case {
    int32_t type, backdrop;
    uint16_t scaleX, scaleY;  // 4.12
  };
  for (const Case& c : {Case{kFclShopWeapon, 2, 5 * 4096, 14336}, Case{kFclShopElevatorGirl, 156, 10240, 10240}}) {
    SCOPED_TRACE(c.type);
    open(c.type);
    // The play order decides the draw order. Panel 0 moves to the head and so draws before panel 1
    // in the back pass, and bar 5 comes before plate 2 in the front pass.
    for (int32_t p : {5, 2, 1, 0}) play(p, 0);
    step(11);
    shoptest::gDrawn.clear();
    fclShopUpdateDraw2Task(nullptr);  // the back pass alone
    // Exactly two sprites also proves that panels 5 and 2 stay silent in the back pass.
    ASSERT_EQ(shoptest::gDrawn.size(), 2u);
    EXPECT_EQ(shoptest::gDrawn[0].frame, c.backdrop);
    EXPECT_EQ(shoptest::gDrawn[0].scaleX, c.scaleX);
    EXPECT_EQ(shoptest::gDrawn[0].scaleY, c.scaleY);
    EXPECT_EQ(shoptest::gDrawn[0].depth, 100.0f);
    EXPECT_EQ(shoptest::gDrawn[0].fade, 0);
    EXPECT_EQ(shoptest::pack_sprites()[1], (Sprite{166, 0, 0, 255}));
    shoptest::gDrawn.clear();
    fclShopUpdateDrawTask(nullptr);  // the front pass (and the back pass is not run inside it)
    std::vector<int32_t> entries;
    for (const Sprite& s : shoptest::pack_sprites()) entries.push_back(s.entry);
    const std::vector<int32_t> bar = c.type == kFclShopWeapon ? std::vector<int32_t>{33, 31, 32} : std::vector<int32_t>{30, 31};
    std::vector<int32_t> want = {111, 112, 113};
    // The bar's icons go in front of the three plate sprites because panel 5 was played before
    // panel 2.
    want.insert(want.begin(), bar.begin(), bar.end());
    EXPECT_EQ(entries, want);
    fclShopDestroy();
  }
}

TEST_F(Panels, TheMoneyPlatesShowTheMoneyNodesFigure) {
  // Registers the money node's callbacks and work size, which must be in place before
  // fclShopMoneyNodeStart creates the node.
  plant_kind(0x6A7260, reinterpret_cast<const void*>(fclShopMoneyNodeInit), "ipp",
             reinterpret_cast<const void*>(fclShopMoneyNodeDestroy), "iipi",
             reinterpret_cast<const void*>(fclShopMoneyNodeUpdate), "iip",
             reinterpret_cast<const void*>(fclShopMoneyNodeDraw), "ipp", sizeof(FclShopMoneyWork), "fclShopMoney");
  open(kFclShopLot);
  fclShopMoneyNodeStart(&shop());
  // Writes the shown figure straight into the node's work, so the expected text doesn't depend on
  // the money held or on node updates.
  qz_guest_ptr<FclShopMoneyWork>(nmSeqNodeGetWork(shop().moneyNode))->shown = 12345;
  for (int32_t p : {2, 3}) {
    SCOPED_TRACE(p);
    play(p, 0);
    step(11);
    FclPanel& panel = *find(p);
    // Odd offsets and a partial alpha make sure that each sprite and the number follow the panel
    // and not fixed values.
    panel.x = 7;
    panel.y = 3;
    panel.alpha = 200;
    shoptest::gDrawn.clear();
    // The draw function is called directly here, without the front task around it, so the test
    // raises the pass flag itself and lowers it afterwards.
    shop().flags |= kFclShopFrontPass;
    fclShopDrawScreenPanel(qz_g2h(shop().panelStream), &panel, nullptr);
    shop().flags &= ~kFclShopFrontPass;
    // Plate 3 draws its last two sprites one unit higher than the rest, at y 2 instead of 3, and
    // its figure likewise at 24 instead of 25.
    const std::vector<Sprite> want =
        p == 2 ? std::vector<Sprite>{{111, 7, 3, 200}, {112, 7, 3, 200}, {113, 7, 3, 200}}
               : std::vector<Sprite>{{114, 7, 3, 200}, {115, 7, 3, 200}, {116, 7, 3, 200}, {112, 7, 2, 200}, {113, 7, 2, 200}};
    EXPECT_EQ(shoptest::pack_sprites(), want);
    const auto n = shoptest::numbers(11);  // digit style 3 draws from frame 11 on
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].codes, "12,345");
    // The figure is right-aligned: five digits of 15 and a comma of 6 make 81, so it starts at 598
    // - 81 = 517.
    EXPECT_EQ(n[0].x, 7 + 591 - (5 * 15 + 6));
    EXPECT_EQ(n[0].y, 3 + (p == 2 ? 25 : 24));
    EXPECT_EQ(n[0].fade, 255u - 200u);
    play(p, 2);
  }
}

TEST_F(Panels, GuideBarsPlaceTheShopsIcons) {
  struct Case {
    int32_t type, panel;
    std::vector<Sprite> icons;
  };
  const std::vector<Case> cases = {
      {0, 5, {{33, 342, 409, 255}, {31, 495, 409, 255}, {32, 563, 409, 255}}},
      {2, 5, {{35, 495, 409, 255}, {36, 563, 409, 255}}},
      {1, 10, {{32, 563, 409, 255}}},
      {4, 8, {{89, 402, 409, 255}, {88, 563, 409, 255}}},
      {6, 9, {{89, 498, 388, 255}, {87, 495, 409, 255}, {88, 563, 409, 255}}},
      {3, 9, {{20, 495, 409, 255}, {21, 563, 409, 255}}},  // the company list has no icon [2]
      {8, 13, {{32, 495, 409, 255}, {31, 563, 409, 255}}},
      {8, 16, {{33, 495, 409, 255}, {31, 563, 409, 255}}},
      {0, 16, {{32, 563, 409, 255}}},  // only the request counter has icon [5]
      {7, 15, {{87, 495, 409, 255}, {88, 563, 409, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.panel));
    open(c.type);
    play(c.panel, 0);
    step(11);
    shoptest::gDrawn.clear();
    // Both passes run, so an icon drawn in each of them would show up twice and fail the
    // comparison.
    draw_frame();
    EXPECT_EQ(shoptest::pack_sprites(), c.icons);
    fclShopDestroy();
  }
}

// ---- Particles ----

class Particles : public Panels {
 protected:
  // Points into the extra work of panel 17 and is valid only while that panel stays in the stream.
  FclShopParticleWork* w_ = nullptr;
  void SetUp() override {
    Panels::SetUp();
    open(kFclShopAntique);
    play(17, 0);
    w_ = qz_guest_ptr<FclShopParticleWork>(find(17)->extra);
  }
};

TEST_F(Particles, ASpawnTakesItsDrawsInOrderAndEntersFromEitherSide) {
  struct Case {
    uint8_t flags;
    int8_t speed;
    int16_t x;
  };
  for (const Case& c : {Case{0, 12, -11}, Case{kFclShopParticlesFromRight, -8, 651}}) {
    SCOPED_TRACE(c.flags);
    *w_ = {};
    w_->flags = c.flags;
    // Draws act as fractions of 65535. 32767 is just under half, giving a delay of 19 out of 40
    // and an angle of 179 out of 360, and 2 * 13107 is two fifths, giving a speed offset of 2.
    sDraws = {65534, 32767, 2 * 13107, 65534, 0, 32767};  // life, delay, v, x, y, angle
    fclShopParticleSpawn(w_, 0, 10, 1, 40);
    const FclShopParticle& q = w_->particles[0];
    EXPECT_EQ(q.life, 29);
    EXPECT_EQ(q.delay, 19);
    // The offset is added after the direction is applied: 10 + 2 = 12 from the left, but -10 + 2 =
    // -8 from the right.
    EXPECT_EQ(q.speed, c.speed);
    EXPECT_EQ(q.x, c.x);
    EXPECT_EQ(q.y, -100);
    EXPECT_EQ(q.angle, 179);
    EXPECT_EQ(q.alpha, 255);
    EXPECT_EQ(w_->live, 1);
    EXPECT_EQ(w_->particles[1].life, 0);
  }
  // A front particle lives 30 plus up to 20 frames.
  sDraws = {65534};
  // Slot 0 is still alive, so this particle must land in slot 1.
  fclShopParticleSpawn(w_, 1, 10, 1, 40);
  EXPECT_EQ(w_->particles[1].life, 30 + 19);
  EXPECT_EQ(w_->particles[1].layer, 1);
}

TEST_F(Particles, ABurstNeverMakesMoreParticlesThanThereAreFreeSlots) {
  // A nonzero life marks a slot as taken. live has to be set to match by hand; with 60 of 64
  // taken, a request for 30 can add just 4.
  for (int i = 0; i < 60; ++i) w_->particles[i].life = 5;
  w_->live = 60;
  fclShopParticleSpawn(w_, 0, 10, 30, 40);
  EXPECT_EQ(w_->live, 64);
  for (const FclShopParticle& q : w_->particles) EXPECT_NE(q.life, 0);
  EXPECT_EQ(w_->particles[0].life, 5);
  fclShopParticleSpawn(w_, 0, 10, 30, 40);
  EXPECT_EQ(w_->live, 64);
}

TEST_F(Particles, AStepMovesSwaysTurnsAgesAndDrawsOnlyWhenVisible) {
  FclShopParticle& q = w_->particles[0];
  // Sets speed 3, life 10, sway 4 and angle 359. The x move is 7 x 0.25 = 1.75, stored as 1, and
  // the sway drops to 3 before the turn uses it as 3 / 5 = 0.6.
  q = {0, 0, 0, 0, 3, 10, 4, 0, 359};
  w_->live = 1;
  w_->alpha = 0;  // invisible: moves and ages, draws nothing
  fclShopParticleStep(w_, &q);
  EXPECT_EQ(q.x, 1);  // (4 + 3) x 0.25
  EXPECT_EQ(q.y, 4);  // odd speed: 2 more
  EXPECT_EQ(q.sway, 3);
  EXPECT_EQ(q.angle, 360);  // 359 + 1 + 0.6
  EXPECT_EQ(q.life, 9);
  EXPECT_TRUE(shoptest::gDrawn.empty());
  // A stored 360 is left alone, and only 361 wraps to 1. The sway is 2 by now, hence the 0.4.
  fclShopParticleStep(w_, &q);
  EXPECT_EQ(q.angle, 1);  // 360 + 1 + 0.4 wraps
  // Visible: alpha fades with the last 24 frames of life; the sprite at 0.15 of it.
  q = {1, 10, 20, 0, 2, 30, 1, 0, 90};
  w_->alpha = 200;
  sDraws = {65534};  // the new sway: 9
  fclShopParticleStep(w_, &q);
  EXPECT_EQ(q.sway, 9);
  EXPECT_EQ(q.alpha, 200);
  ASSERT_EQ(shoptest::gDrawn.size(), 1u);
  EXPECT_EQ(shoptest::gDrawn[0].frame, 247);
  // 0.15 of alpha 200 is 30, and the recorder keeps the fade as 255 less that.
  EXPECT_EQ(shoptest::gDrawn[0].fade, 255 - 30);
  EXPECT_EQ(shoptest::gDrawn[0].x, 10.0f);
  EXPECT_EQ(shoptest::gDrawn[0].y, 22.0f);
  EXPECT_EQ(shoptest::gDrawn[0].angle, 92.0f);  // 90 + 1 + 9 / 5 = 92.8
  EXPECT_EQ(shoptest::gDrawn[0].scaleX, 4096);
  // The fade uses the life before this step ages it: 200 * 20 / 25 = 160.
  q.life = 20;
  fclShopParticleStep(w_, &q);
  EXPECT_EQ(q.alpha, 200 * 20 / 25);
  // A start delay holds the particle.
  q.delay = 1;
  // The step that takes the delay from 1 to 0 still leaves position and life alone; movement
  // begins with the one after.
  const FclShopParticle before = q;
  fclShopParticleStep(w_, &q);
  EXPECT_EQ(q.x, before.x);
  EXPECT_EQ(q.life, before.life);
  EXPECT_EQ(q.delay, 0);
  // The last frame of life frees the slot.
  q.life = 1;
  w_->live = 1;
  fclShopParticleStep(w_, &q);
  EXPECT_EQ(q.life, 0);
  EXPECT_EQ(w_->live, 0);
}

TEST_F(Particles, BurstsComeAtTheirIntervalAndEachParticleStepsInItsOwnPass) {
  // The last two cases differ only in m2: 13 and 10 fifteenths of 65535 give speeds 28 and 25, and
  // the front count falls from 30 to 9 while the back count stays 30.
  struct Case {
    uint32_t m1, m2, scale;  // draws of the burst; the executable's count scale
    uint8_t speed;
    int32_t back, front;
    uint16_t interval;
  };
  for (const Case& c : {Case{0, 0, 0x40000000u /* 2.0 */, 10, 10, 1, 10},
                        Case{50000, 13 * 4369, 0x3F800000u /* 1.0 */, 28, 30, 30, 55},
                        Case{50000, 10 * 4369, 0x3F800000u, 25, 30, 9, 55}}) {
    SCOPED_TRACE(c.speed);
    *w_ = {};
    find(17)->alpha = 0;
    qz_guest_write32(kFclShopBackBurstScale, c.scale);
    sDraws = {0};  // the first interval: 10
    // Nine passes stay one short of the interval of 10. The burst's draws are queued only after
    // them, and the tenth pass consumes them.
    for (int i = 0; i < 9; ++i) fclShopDrawParticlePanel(find(17));
    EXPECT_EQ(w_->interval, 10);
    EXPECT_EQ(w_->live, 0);
    sDraws = {c.m1, c.m2};  // then every particle draw is 0: no delay, shortest life
    fclShopDrawParticlePanel(find(17));  // the back pass
    EXPECT_EQ(w_->speed, c.speed);
    EXPECT_EQ(w_->interval, c.interval);
    EXPECT_EQ(w_->sinceBurst, 0);
    EXPECT_EQ(w_->live, c.back + c.front);
    int back = 0, front = 0;
    for (const FclShopParticle& q : w_->particles) {
      if (!q.life) continue;
      if (q.layer == 0) {
        ++back;
        // A back particle with draw 0 lives 20 frames and is stepped once in the pass that made
        // it.
        EXPECT_EQ(q.life, 19);  // stepped in this pass
      } else {
        ++front;
        EXPECT_EQ(q.life, 30);  // waits for the front pass
      }
    }
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(front, c.front);
    shop().flags |= kFclShopFrontPass;
    fclShopDrawParticlePanel(find(17));
    shop().flags &= ~kFclShopFrontPass;
    for (const FclShopParticle& q : w_->particles) {
      if (q.life) {
        // The front pass ages the front layer from 30 to 29 and must leave the back layer at 19,
        // or particles would run at double speed.
        EXPECT_EQ(q.life, q.layer == 0 ? 19 : 29);
      }
    }
    EXPECT_TRUE(shoptest::gDrawn.empty());  // alpha 0 draws nothing
  }
}

}  // namespace
