// The walk command and its navigation: where every foreign read yields 0 (this game), and over a
// synthetic field with collision hooks on a test grid (free, blocked), a hero the test moves by the
// pressed d-pad and units to walk to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <tuple>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pad/walk_script.h"
#include "png_write.h"
#include "temp_dir.h"
#include "walk_fixture.h"

using ::testing::HasSubstr;

namespace {

using namespace walk_test;


constexpr uint32_t kCross = 1u << kQzwalkCross;
constexpr int kCols = QzwalkNavGrid::kColumns, kRows = QzwalkNavGrid::kRows;

// ---- This system ----

TEST(WalkNavThisSystem, AWalkWithoutAHeroMashesOrWaitsThenFails) {
  {
    ThisSystem m;
    const QzwalkHost h = m.host();
    const Script s = parse_ok("battleskip:on\nwalk:100,100\n");
    std::vector<uint32_t> first;
    uint32_t pressed = 0, e = 0;
    for (; e < 30000 && qzwalk_status(s.get()) == 0; ++e) {
      const uint32_t b = qzwalk_frame(s.get(), &h, 1000 + e);
      if (!b) continue;
      EXPECT_EQ(b, kCross);
      ++pressed;
      if (first.size() < 4) first.push_back(e);
    }
    // The battleskip line finishes on the first frame; the walk counts its frames without a hero
    // from 1 and presses on counts 1, 2, 24, 25, 26, ... up to 20,000.
    EXPECT_EQ(first, (std::vector<uint32_t>{0, 1, 23, 24}));
    EXPECT_EQ(pressed, 2501u);  // 3 of every 24 over counts 0 to 20,000, less count 0
    EXPECT_EQ(e, 20001u);
    EXPECT_EQ(qzwalk_status(s.get()), -1);
    EXPECT_THAT(m.lines.back(), HasSubstr("'walk:100,100': the player is not under control; player NOT under"));
  }
  {
    ThisSystem m;
    const QzwalkHost h = m.host();
    const Script s = parse_ok("timeout:40\nwalk:100,100\n");
    uint32_t e = 0;
    for (; e < 100 && qzwalk_status(s.get()) == 0; ++e) EXPECT_EQ(qzwalk_frame(s.get(), &h, 1000 + e), 0u);
    EXPECT_EQ(e, 42u);  // failed at elapsed 41
    EXPECT_THAT(m.lines.back(), HasSubstr("the player is not under control"));
  }
}

TEST(WalkNavThisSystem, NavprobeNavdumpAndLogFinishAtOnce) {
  TempDir dir;
  ThisSystem m;
  const QzwalkHost h = m.host();
  const std::string path = dir.file("grid.pgm");
  const Script s = parse_ok("navprobe\nnavdump:" + path + "\nlog\n");
  EXPECT_EQ(qzwalk_frame(s.get(), &h, 7), 0u);
  EXPECT_EQ(qzwalk_status(s.get()), 1);
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_EQ(m.lines[3],
            "LOG frame 7 pos none 0.0 0.0 event 0 field 65535 room 65535 rng front 0 state 00000000 cam 0.0 0.0 0.0 "
            "at 0.00 0.00 0.00 step -1 seed 00000000");
}

// ---- A synthetic field with collision ----

// A field over a grid of cells: a probe hits where its centre lies in a blocked cell, the ground
// is flat at height 0. The hero moves 20 units a frame in the direction the d-pad points.
struct NavWorld : Field {
  static constexpr uint32_t kFieldWork = 0x310000, kUnits = 0x311000, kUnitList = 0x320000;
  std::vector<uint8_t> blocked = std::vector<uint8_t>(size_t(kCols * kRows), 0);
  bool outside_blocked = true;
  int probes = 0;

  NavWorld() {
    set(kQzwalkFieldWorkWord, kFieldWork);
    set(kFieldWork + offsetof(SceneInfo, manager), kUnits);
    hero(0, 0);
  }
  void hero(float x, float z) {
    setf(kMatrix + offsetof(SgMatrix, pos.x), x);
    setf(kMatrix + offsetof(SgMatrix, pos.z), z);
  }
  float hero_x() const { return value(kMatrix + offsetof(SgMatrix, pos.x)); }
  float hero_z() const { return value(kMatrix + offsetof(SgMatrix, pos.z)); }
  float value(uint32_t a) const {
    const auto it = words.find(a);
    float f = 0;
    if (it != words.end()) memcpy(&f, &it->second, 4);
    return f;
  }
  void block(int c0, int c1, int r0, int r1) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) blocked[size_t(r * kCols + c)] = 1;
  }
  bool hit(float x, float z) const {
    const int c = int(std::floor((x + 600) / 100)), r = int(std::floor((z + 600) / 100));
    if (c < 0 || c >= kCols || r < 0 || r >= kRows) return outside_blocked;
    return blocked[size_t(r * kCols + c)] != 0;
  }
  // Units {id, x, z} in a list.
  void units(const std::vector<std::tuple<uint32_t, float, float>>& list) {
    uint32_t previous = kUnits + qzwalk_res_list(kResModelChar);
    for (size_t i = 0; i < list.size(); ++i) {
      const uint32_t u = kUnitList + 0x1000 * uint32_t(i), p = u + 0x800;
      set(previous, u);
      set(u, std::get<0>(list[i]));
      set(u + kQzwalkUnitModel, p);
      setf(p + kQzwalkModelX, std::get<1>(list[i]));
      setf(p + kQzwalkModelZ, std::get<2>(list[i]));
      previous = u + kQzwalkResNext;
    }
  }
  QzwalkHost nav_host() {
    QzwalkHost h = host();
    h.probe = [](uint64_t u, float x, float, float z, float) {
      NavWorld* w = static_cast<NavWorld*>(reinterpret_cast<Memory*>(u));
      ++w->probes;
      return w->hit(x, z) ? 1 : 0;
    };
    h.ground = [](uint64_t, float, float, float, float, float* height) {
      *height = 0.0f;
      return 1;
    };
    return h;
  }
  // Runs frames from `frame`, moving the hero by the buttons, until the script ends or `frames`
  // have passed; the number of frames run.
  uint32_t walk(QzwalkScript* s, const QzwalkHost& h, uint32_t frame, uint32_t frames) {
    uint32_t n = 0;
    for (; n < frames && qzwalk_status(s) == 0; ++n) {
      const uint32_t b = qzwalk_frame(s, &h, frame + n);
      float x = hero_x(), z = hero_z();
      if (b & 8) x += 20;
      if (b & 4) x -= 20;
      if (b & 1) z += 20;
      if (b & 2) z -= 20;
      if (!hit(x, z)) hero(x, z);
    }
    return n;
  }
};

TEST(WalkNav, AFreeFlatWorldAimsAtThePointAndArrivesWithinTheRadius) {
  NavWorld w;
  const QzwalkHost h = w.nav_host();
  // Without a target or the plan flag the walk aims straight at its point.
  const Script s = parse_ok("walk:0,1000,40\n");
  qzwalk_frame(s.get(), &h, 100);
  EXPECT_EQ(s->walk.aim_x, 0.0f);
  EXPECT_EQ(s->walk.aim_z, 1000.0f);
  w.walk(s.get(), h, 101, 200);
  EXPECT_EQ(qzwalk_status(s.get()), 1);
  EXPECT_LE(std::fabs(w.hero_z() - 1000.0f), 40.0f);
  // With the plan flag the grid route sees its whole path clear and aims at the point itself.
  w.hero(0, 0);
  const Script p = parse_ok("plan:on\nwalk:0,600,40\n");
  qzwalk_frame(p.get(), &h, 100);
  EXPECT_EQ(p->walk.planned_direction, 4);
  EXPECT_EQ(p->walk.aim_x, 0.0f);
  EXPECT_EQ(p->walk.aim_z, 600.0f);
  EXPECT_EQ(w.lines.back(), "NAVWP 0 600 from 0 0 remaining 600");
  w.walk(p.get(), h, 101, 200);
  EXPECT_EQ(qzwalk_status(p.get()), 1);
}

TEST(WalkNav, AWallIsWalkedAroundOnTheGridRoute) {
  NavWorld w;
  w.block(0, 10, 10, 11);  // a wall across x -600..500 at z 400..600, open east of x 500
  const QzwalkHost h = w.nav_host();
  const Script s = parse_ok("plan:on\nwalk:0,1200,40\n");
  const uint32_t n = w.walk(s.get(), h, 100, 600);
  EXPECT_EQ(qzwalk_status(s.get()), 1) << w.lines.back();
  EXPECT_LT(n, 600u);
  // The first waypoint leads east past the wall's end.
  bool east = false;
  for (const std::string& l : w.lines) east = east || l.rfind("NAVWP 550 ", 0) == 0 || l.rfind("NAVWP 650 ", 0) == 0;
  EXPECT_TRUE(east);
}

TEST(WalkNav, ABlockedTargetRoutesToTheNearestFreeCellAndNoFreeCellLogsNoWay) {
  NavWorld w;
  w.block(20, 30, 20, 29);
  const QzwalkHost h = w.nav_host();
  const Script s = parse_ok("plan:on\nwalk:1950,1850\n");
  qzwalk_frame(s.get(), &h, 100);
  ASSERT_TRUE(s->grid);
  // The block's top edge row 19 lies 5 rings away, its bottom edge 6.
  EXPECT_EQ(qzwalk::nav_nearest_free(&h, s->grid, 1950, 1850, 10), 19 * kCols + 25);
  EXPECT_EQ(qzwalk::nav_nearest_free(&h, s->grid, 1950, 1850, 4), -1);
  EXPECT_EQ(s->grid->path[s->grid->path_length - 1], 19 * kCols + 25);
  EXPECT_EQ(s->walk.planned_direction, 4);

  // Everything blocked: no route; the line comes on frames that are multiples of 120 only.
  NavWorld all;
  all.block(0, kCols - 1, 0, kRows - 1);
  const QzwalkHost ha = all.nav_host();
  const Script t = parse_ok("plan:on\nwalk:0,600\n");
  for (uint32_t f = 1000; f <= 1250; ++f) qzwalk_frame(t.get(), &ha, f);
  std::vector<std::string> no_way;
  for (const std::string& l : all.lines)
    if (l.rfind("NAV no way", 0) == 0) no_way.push_back(l);
  ASSERT_EQ(no_way.size(), 2u);  // frames 1080 and 1200
  EXPECT_EQ(no_way[0], "NAV no way from (0, 0) to (0, 600): start node -1 target node -1 (states 2 2)");
  EXPECT_EQ(t->walk.planned_direction, -1);  // it aims straight instead
  EXPECT_EQ(t->walk.aim_z, 600.0f);
}

TEST(WalkNav, ADiagonalBetweenTwoBlockedNeighboursIsNeverTaken) {
  NavWorld w;
  // A diagonal wall of single cells c + r = 21 closes the corner triangle off; only diagonal
  // pinches would lead through it.
  for (int c = 0; c <= 21; ++c) w.block(c, c, 21 - c, 21 - c);
  w.hero(-50, -50);  // cell (5, 5)
  const QzwalkHost h = w.nav_host();
  const Script s = parse_ok("plan:on\nwalk:950,950\n");  // cell (15, 15)
  float ax = 0, az = 0, remaining = 0;
  EXPECT_EQ(qzwalk::nav_step(s.get(), &h, -50, -50, 0, 950, 950, &ax, &az, &remaining, 120), 0);
  EXPECT_EQ(w.lines.back(), "NAV no way from (-50, -50) to (950, 950): start node 965 target node 2895 (states 1 1)");
  // With one orthogonal cell of a pinch free, the route goes through it.
  w.blocked[size_t(11 * kCols + 10)] = 0;
  s->walk.grid_valid = 0;
  ASSERT_EQ(qzwalk::nav_step(s.get(), &h, -50, -50, 0, 950, 950, &ax, &az, &remaining, 121), 1);
  bool through = false;
  for (int i = 0; i < s->grid->path_length; ++i) through = through || s->grid->path[i] == 11 * kCols + 10;
  EXPECT_TRUE(through);
}

TEST(WalkNav, AUnitWalkPicksTheNearestUnitOfItsIdOrAbove1119) {
  NavWorld w;
  w.hero(0, 0);
  w.units({{5, 1000, 0}, {7, 100, 0}, {5, 300, 0}, {1120, 2000, 0}, {1119, 200, 0}, {1500, -600, 0}});
  const QzwalkHost h = w.host();  // no collision hooks: the walk aims straight at its unit
  struct Case {
    const char* script;
    float x;
  };
  for (const Case& c : {Case{"walk:unit:5", 300}, Case{"walk:unit", -600}, Case{"walk:unit:7,50", 100}}) {
    SCOPED_TRACE(c.script);
    const Script s = parse_ok(c.script);
    qzwalk_frame(s.get(), &h, 10);
    EXPECT_EQ(s->walk.aim_x, c.x);
    EXPECT_EQ(qzwalk_status(s.get()), 0);
  }
  const Script none = parse_ok("timeout:5\nwalk:unit:9\n");
  for (uint32_t f = 0; f < 10; ++f) qzwalk_frame(none.get(), &h, f);
  EXPECT_THAT(w.lines.back(), HasSubstr("no such field unit in the scene"));
}

TEST(WalkNav, NavdumpWritesTheGridAsAGreyscaleImage) {
  TempDir dir;
  NavWorld w;
  w.block(20, 30, 20, 29);
  w.block(100, 101, 0, kRows - 1);
  w.hero(0, 0);
  const QzwalkHost h = w.nav_host();
  const std::string path = dir.file("grid.pgm");
  const Script s = parse_ok("navdump:" + path + "\n");
  qzwalk_frame(s.get(), &h, 1);
  EXPECT_EQ(qzwalk_status(s.get()), 1);
  EXPECT_EQ(w.lines[w.lines.size() - 2],
            "NAV dump " + path + " (192 x 288, 100 units a pixel, origin -600 -600, player pixel 6 6)");
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string file = buffer.str();
  const std::string header = "P5\n192 288\n255\n";
  ASSERT_EQ(file.size(), header.size() + size_t(kCols * kRows));
  EXPECT_EQ(file.substr(0, header.size()), header);
  std::vector<uint8_t> rgba;
  int wrong = 0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const uint8_t v = uint8_t(file[header.size() + size_t(r * kCols + c)]);
      uint8_t expected = w.blocked[size_t(r * kCols + c)] ? 70 : 255;
      if (std::abs(c - 6) <= 1 && std::abs(r - 6) <= 1) expected = 200;
      wrong += v != expected;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(write_rgba_png("walk_navdump.png", rgba.data(), kCols, kRows));
}

}  // namespace
