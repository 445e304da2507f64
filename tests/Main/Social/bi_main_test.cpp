// Unit info slots over planted units and a planted texture set, filled through the facade's
// pop-up operation: allocation and the dropped seventeenth pop-up, the numbers' clamps and
// digits, the pictures' and numbers' layout and fades frame by frame, the multi-hit climb, hiding
// and freeing, the two queries, and what the draw pass sends.
#include "Main/Social/bi_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/op_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

namespace bi_main_test {

constexpr GuestAddress kBlock = 0x1D00000, kUnits = 0x1D20000, kSet = 0x1E00000;
constexpr int32_t kFrames = 60;

// Frame sizes: those the slots size by differ from the frames they draw with.
struct Size {
  int32_t w, h;
};
Size frame_size(int32_t n) {
  static const std::map<int32_t, Size> sizes = {{10, {150, 68}}, {11, {40, 24}}, {18, {90, 90}}, {19, {70, 70}},
                                                {28, {60, 20}},  {29, {41, 21}}, {30, {50, 30}}, {34, {33, 17}},
                                                {46, {20, 30}}};
  const auto it = sizes.find(n);
  if (it != sizes.end()) return it->second;
  if (n > 46 && n <= 55) return {10 + n - 46, 12};
  return {8, 8};
}

// Every frame has a raster of its own, so the draw pass shows which frame it binds.
BpTexSet* plant_set() {
  auto* set = qz_guest_ptr<BpTexSet>(kSet);
  std::memset(set, 0, sizeof *set);
  set->frames = kSet + sizeof(BpTexSet);
  set->frameCount = kFrames;
  set->rasters = set->frames + kFrames * sizeof(BpTexFrame);
  set->rasterCount = kFrames;
  const GuestAddress records = set->rasters + 4 * kFrames;
  for (int32_t n = 0; n < kFrames; ++n) {
    const GuestAddress r = records + 64 * static_cast<GuestAddress>(n);
    qz_guest_write32(set->rasters + 4 * static_cast<GuestAddress>(n), r);
    auto* raster = qz_guest_ptr<SgRaster>(r);
    std::memset(raster, 0, sizeof *raster);
    raster->width = 256;
    raster->height = 256;
    auto* f = qz_guest_ptr<BpTexFrame>(set->frames) + n;
    std::memset(f, 0, sizeof *f);
    f->set = kSet;
    f->rasterIndex = static_cast<uint32_t>(n);
    f->width = frame_size(n).w;
    f->height = frame_size(n).h;
    f->x = n;
    for (int k = 0; k < 4; ++k) {
      const uint8_t c[4] = {static_cast<uint8_t>(10 + k), 20, 30, 40};
      std::memcpy(f->colors[k], c, 4);
    }
  }
  return set;
}
int32_t frame_of_raster(uint32_t r) {
  const auto* set = qz_guest_ptr<BpTexSet>(kSet);
  return r ? static_cast<int32_t>((r - (set->rasters + 4 * kFrames)) / 64) : -1;
}

BpTexSet* gSet = nullptr;
std::map<uint32_t, GuestAddress> gUnits;  // low 16 bits of the id -> unit
std::vector<std::string> gDraw;

GuestAddress unit_addr(int32_t id) { return kUnits + 0x1000 * static_cast<GuestAddress>(id & 0xFF); }
BtlUnit* plant_unit(int32_t id, float x, float y, float z = 1.0f) {
  auto* u = qz_guest_ptr<BtlUnit>(unit_addr(id));
  std::memset(u, 0, sizeof *u);
  u->id = id;
  u->pos[0] = x;
  u->pos[1] = y;
  u->pos[2] = z;
  u->fadeColor[3] = 255;
  gUnits[static_cast<uint32_t>(id) & 0xFFFF] = unit_addr(id);
  return u;
}

uint32_t find_unit(uint32_t id) {
  const auto it = gUnits.find(id & 0xFFFF);
  return it == gUnits.end() ? 0 : it->second;
}
void anchor(GuestAddress unit, float* out) { std::memcpy(out, btl_unit_at(unit)->pos, 12); }
// On screen at (x, y) unless z is negative; off screen nothing is written.
int32_t project(const float* w, float* s) {
  if (w[2] < 0) return 0;
  s[0] = w[0];
  s[1] = w[1];
  return 1;
}
BpTexSet* texture(int32_t i) { return i == kBiTextureSet ? gSet : nullptr; }
void gauges() { gDraw.push_back("gauges"); }
const BiMainCalls kCalls = {find_unit, anchor, project, texture, gauges};

void render_state(uint32_t s, uint32_t v) {
  gDraw.push_back(s == kOpStateRaster ? "raster " + std::to_string(frame_of_raster(v))
                                      : "state " + std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "gs %d=%X", s, v);
  gDraw.push_back(text);
  return 1;
}
void triangle(SgIm2DVertex*, int32_t n, int32_t a, int32_t b, int32_t c) {
  gDraw.push_back("tri " + std::to_string(n) + " " + std::to_string(a) + std::to_string(b) + std::to_string(c));
}
const OpDrawCalls kDrawCalls = {render_state, gs_state, triangle};

class Bi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    qz_guest_write32(kBiMainWork, 0);
    qz_guest_write32(kBtlWorkPointer, 0);  // the facade's unit check finds no battle: a hook only
    Q_AssertObserve([](const char*, int) {});
    gSet = plant_set();
    gUnits.clear();
    gDraw.clear();
    biMainUseCalls(&kCalls);
    opDrawUseCalls(&kDrawCalls);
    std::memset(qz_g2h(kBlock), 0xCD, sizeof(BiMainWork));
    biMainInit(qz_g2h(kBlock));
  }
  void TearDown() override {
    biMainShutdown();
    biMainUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  static BiSlot& slot(int i) { return biMainWork()->slots[i]; }
  // A pop-up as the battle actions send it.
  static void popup(int32_t target, uint32_t flags, int32_t first = 0, int32_t second = 0, int32_t hitCount = 1,
                    int32_t hitIndex = 0) {
    BpInfoRequest q{};
    q.first = first;
    q.second = second;
    q.flags = flags;
    q.target = target;
    q.hitCount = hitCount;
    q.hitIndex = hitIndex;
    FUN_001FE650(&q);
  }
  static void run(int updates) {
    for (int i = 0; i < updates; ++i) biMainUpdate();
  }
  QzpcEeFloatModeScope floatMode;
};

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
void expect_colour(const BpQuad& q, float r, float g, float b, float a) {
  for (const BpVertex& v : q.v) {
    EXPECT_EQ(v.r, r);
    EXPECT_EQ(v.g, g);
    EXPECT_EQ(v.b, b);
    EXPECT_EQ(v.a, a);
  }
}
// The quad shows frame n's picture: its texture coordinates start at column n.
void expect_frame(const BpQuad& q, int32_t n) { EXPECT_FLOAT_EQ(q.v[0].u * 256.0f, static_cast<float>(n)); }

TEST_F(Bi, InitClearsTheSlotsAndTheSeventeenthPopUpIsDropped) {
  for (int i = 0; i < kBiSlots; ++i) EXPECT_EQ(slot(i).flags, 0u);
  EXPECT_EQ(qz_guest_read32(kBiMainWork), kBlock);
  plant_unit(5, 300, 200);
  for (int i = 0; i < kBiSlots; ++i) {
    EXPECT_EQ(func_00242a60(), 1);
    popup(5, 0x10, i + 1);
  }
  EXPECT_EQ(func_00242a60(), 0);
  popup(5, 0x10, 777);
  for (int i = 0; i < kBiSlots; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(slot(i).flags, kBiActive | kBiFirstShown);
    EXPECT_EQ(slot(i).firstValue, i + 1);  // the sixteenth in slot 15, the seventeenth nowhere
    EXPECT_EQ(slot(i).counter, 0);
  }
  // Allocation takes the first free slot and sets the flags word to exactly 1.
  slot(3).flags = kBiHidden | kBiBurst;
  EXPECT_EQ(biMainAllocSlot(), &slot(3));
  EXPECT_EQ(slot(3).flags, kBiActive);
  EXPECT_EQ(biMainAllocSlot(), nullptr);
}

TEST_F(Bi, NumbersShowTheirMagnitudeClampedToFiveDigits) {
  plant_unit(1, 300, 200);
  struct Case {
    int32_t value;
    int32_t shown;
    int32_t digits;
    bool negative;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 1, false, "0"},           {-30, 30, 2, true, "30"},          {1234, 1234, 4, false, "1234"},
      {100000, 99999, 5, false, "99999"}, {-100000, 99999, 5, true, "99999"}, {INT32_MIN, 99999, 5, true, "99999"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    popup(1, 0x10 | 0x20, c.value, c.value);
    const BiSlot& s = slot(i++);
    EXPECT_EQ(s.firstValue, c.shown);
    EXPECT_EQ(s.secondValue, c.shown);
    EXPECT_EQ(s.firstDigits, c.digits);
    EXPECT_EQ(s.secondDigits, c.digits);
    EXPECT_EQ((s.flags & kBiFirstNegative) != 0, c.negative);
    EXPECT_EQ((s.flags & kBiSecondNegative) != 0, c.negative);
    for (int d = 0; d < c.digits; ++d) {
      expect_frame(s.first[d], kBiDigitFrame + (c.text[d] - '0'));
      expect_frame(s.second[d], kBiDigitFrame + (c.text[d] - '0'));
    }
  }
  EXPECT_FLOAT_EQ(func_00242950(7), 20.0f);       // frame 46's width
  EXPECT_FLOAT_EQ(func_00242950(12345), 132.0f);  // + 28 per further digit
}

// A number alone, centred on the anchor (300, 200): "123" is 20 + 2 x 28 = 76 wide, so x0 = 262,
// and y0 = 200 - 30 / 2 = 185. Each digit rises 30 pixels into place over six updates, i updates
// after the one before it, then fades from c = 30 to 33 until v reaches 34, which cuts every digit.
TEST_F(Bi, ANumberAloneRisesDigitByDigitCentredOnTheAnchor) {
  plant_unit(1, 300, 200);
  popup(1, 0x10, 123);
  EXPECT_EQ(slot(0).flags & kBiKindSet, 0u);
  struct Case {
    int32_t v;
    float y[3];      // the digits' tops
    float alpha[3];  // truncate(opacity x 255)
  };
  const Case cases[] = {
      {1, {210, 215, 185}, {42, 0, 0}},      // digit 0 at c = 1: 30 x 5/6 below, 1/6 in; digit 2 not yet
      {3, {200, 205, 210}, {127, 85, 42}},   //
      {6, {185, 190, 195}, {255, 212, 170}}, // digit 0 in place
      {8, {185, 185, 185}, {255, 255, 255}},
      {29, {185, 185, 185}, {255, 255, 255}},
      {31, {185, 185, 185}, {191, 255, 255}},  // each digit by its own c
      {33, {185, 185, 185}, {63, 127, 191}},
      {34, {185, 185, 185}, {0, 0, 0}},
  };
  int32_t v = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    run(c.v - v);
    v = c.v;
    ASSERT_EQ(slot(0).counter, c.v);
    for (int d = 0; d < 3; ++d) {
      expect_rect(slot(0).first[d], {262.0f + 28.0f * static_cast<float>(d), c.y[d], 20, 30});
      expect_colour(slot(0).first[d], 190, 255, 210, c.alpha[d]);
    }
    for (int d = 3; d < 5; ++d) expect_rect(slot(0).first[d], {262, 185, 0, 0});
  }
}

TEST_F(Bi, BothNumbersOfOneHitStackTheFirstARowAboveInTheirColours) {
  plant_unit(1, 300, 200);
  popup(1, 0x10 | 0x20, -5, 8);
  popup(1, 0x10 | 0x20, 5, -8);
  run(10);
  // One digit each: x0 = 300 - 10 = 290, y0 = 185.
  expect_rect(slot(0).first[0], {290, 185 - 28, 20, 30});
  expect_rect(slot(0).second[0], {290, 185, 20, 30});
  expect_colour(slot(0).first[0], 255, 255, 255, 255);  // a loss
  expect_colour(slot(0).second[0], 190, 210, 255, 255);
  expect_colour(slot(1).first[0], 190, 255, 210, 255);
  expect_colour(slot(1).second[0], 240, 170, 255, 255);
}

// A three-hit action of two-digit numbers: the first hit's number climbs a row over v = 7 to 13
// and on towards a second from 14; the second hit's climbs one row; both fade from 14 and are gone
// at 18. The last hit's stays and fades at 30 to 33.
TEST_F(Bi, EarlierHitsOfAThreeHitActionClimbAndFadeEarly) {
  plant_unit(1, 300, 200);
  for (int32_t h = 0; h < 3; ++h) popup(1, 0x10, 40 + h, 0, 3, h);
  struct Case {
    int32_t v;
    float row[3];      // offset of each hit's number
    float alpha0[3];   // digit 0's alpha per hit
    float alpha1[3];   // digit 1's alpha per hit
  };
  const Case cases[] = {
      {6, {0, 0, 0}, {255, 255, 255}, {212, 212, 212}},
      {10, {-14, -14, 0}, {255, 255, 255}, {255, 255, 255}},   // -28 x 3 / 6
      {12, {-23.333334f, -23.333334f, 0}, {255, 255, 255}, {255, 255, 255}},
      {13, {-28, -28, 0}, {255, 255, 255}, {255, 255, 255}},
      {15, {-28 - 4.6666665f, -28, 0}, {191, 191, 255}, {255, 255, 255}},
      {17, {-42, -28, 0}, {63, 63, 255}, {127, 127, 255}},
      {18, {-46.666668f, -28, 0}, {0, 0, 255}, {0, 0, 255}},  // cut by v before digit 1 has faded
      {20, {-56, -28, 0}, {0, 0, 255}, {0, 0, 255}},
      {31, {-56, -28, 0}, {0, 0, 191}, {0, 0, 255}},
      {34, {-56, -28, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  int32_t v = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    run(c.v - v);
    v = c.v;
    for (int h = 0; h < 3; ++h) {
      SCOPED_TRACE(h);
      // Two digits: x0 = 300 - 48 / 2 = 276.
      expect_rect(slot(h).first[0], {276, 185 + c.row[h], 20, 30});
      EXPECT_EQ(slot(h).first[0].v[0].a, c.alpha0[h]);
      EXPECT_EQ(slot(h).first[1].v[0].a, c.alpha1[h]);
    }
  }
}

// Kind 0 with the burst at the anchor (300, 200): X = 199, Y = 119. The main picture (frame 11's
// size) at (252, 170); the burst quads (frame 10's size, 150 x 68) scale about (75, 34) and move
// by (274, 148).
TEST_F(Bi, TheBurstPictureScalesAndFadesItsThreeQuads) {
  plant_unit(1, 300, 200);
  popup(1, 0x1 | 0x40);
  popup(1, 0x2 | 0x40);
  for (int i = 0; i < 2; ++i) {
    expect_frame(slot(i).marker[0], i ? 19 : 11);
    expect_frame(slot(i).marker[1], i ? 18 : 10);
    expect_frame(slot(i).marker[2], i ? 18 : 10);
  }
  struct Case {
    int32_t v;
    float a1, s2, a2, s3, a3;
  };
  const Case cases[] = {
      {1, 85, 0.15972222f, 31, 2, 255},  // t = 1/12: 2t - t^2
      {6, 255, 0.75f, 191, 2, 255},
      {12, 255, 1, 255, 2 - 4 / 26.0f, 215},
      {21, 255, 1, 255, 1.5f, 127},
      {31, 191, 1, 191, 2 - 23 / 26.0f, 29},
      {34, 0, 1, 0, 1, 0},
  };
  int32_t v = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    run(c.v - v);
    v = c.v;
    for (int i = 0; i < 2; ++i) {
      const BiSlot& s = slot(i);
      expect_rect(s.marker[0], {252, 170, 40, 24});
      expect_colour(s.marker[0], 255, 255, 255, c.a1);
      const auto corner = [](float p, float k, float s, float o) { return (p - k) * s + k + o; };
      for (int q = 1; q <= 2; ++q) {
        const float sc = q == 1 ? c.s2 : c.s3;
        EXPECT_NEAR(s.marker[q].v[0].x, corner(0, 75, sc, 274), 1e-3);
        EXPECT_NEAR(s.marker[q].v[0].y, corner(0, 34, sc, 148), 1e-3);
        EXPECT_NEAR(s.marker[q].v[2].x, corner(150, 75, sc, 274), 1e-3);
        EXPECT_NEAR(s.marker[q].v[2].y, corner(68, 34, sc, 148), 1e-3);
      }
      expect_colour(s.marker[1], 255, 255, 255, c.a2);
      expect_colour(s.marker[2], 100, 100, 255, c.a3);
    }
  }
}

// Kind 2 at (300, 200): X = 165, Y = 113. Its middle quad grows about its centre (integer halves
// of 41 x 21: 20, 10) to (248, 176); its last slides in 50 pixels along the 20-degree line from
// v = 8 to 13 and fades from 30 to 41.
TEST_F(Bi, TheSecondPictureSlidesItsLastQuadInAlongItsLine) {
  plant_unit(1, 300, 200);
  popup(1, 0x8);
  EXPECT_EQ(slot(0).kind, 2);
  const float cs = func_0052e6d8(0.34906587f), sn = func_0052e878(0.34906587f);
  struct Case {
    int32_t v;
    float s2, r, a3;
  };
  const Case cases[] = {{4, 0.5f, 0, 0}, {8, 1, 50, 255}, {11, 1, 25, 255}, {14, 1, 0, 255},
                        {30, 1, 0, 255}, {36, 1, 0, 127}, {42, 1, 0, 0}};
  int32_t v = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    run(c.v - v);
    v = c.v;
    const BiSlot& s = slot(0);
    expect_rect(s.marker[0], {251, 191, 50, 30});
    EXPECT_FLOAT_EQ(s.marker[1].v[0].x, (0 - 20) * c.s2 + 20 + 248);
    EXPECT_FLOAT_EQ(s.marker[1].v[0].y, (0 - 10) * c.s2 + 10 + 176);
    EXPECT_FLOAT_EQ(s.marker[1].v[2].x, (41 - 20) * c.s2 + 20 + 248);
    EXPECT_FLOAT_EQ(s.marker[1].v[2].y, (21 - 10) * c.s2 + 10 + 176);
    expect_rect(s.marker[2], {qzpc_ee_sub(240.0f, c.r * cs), qzpc_ee_add(174.0f, c.r * sn), 60, 20});
    EXPECT_EQ(s.marker[2].v[0].a, c.a3);
  }
}

TEST_F(Bi, TheThirdPictureKeepsItsFrameColoursForTheSlotsWholeLife) {
  plant_unit(1, 300, 200);
  popup(1, 0x4 | 0x8);  // the 0x4 bit comes first: kind 3
  ASSERT_EQ(slot(0).kind, 3);
  BpQuad want{};
  bpTexSetQuadFrame(&want, bpTexGetFrame(gSet, 34));
  for (int v = 1; v <= 49; ++v) {
    biMainUpdate();
    ASSERT_EQ(slot(0).flags & kBiActive, kBiActive) << v;
    // 33 x 17 centred with integer halves 16 and 8.
    expect_rect(slot(0).marker[0], {284, 192, 33, 17});
    for (int k = 0; k < 4; ++k) ASSERT_EQ(std::memcmp(&slot(0).marker[0].v[k].r, &want.v[k].r, 16), 0) << v;
  }
  biMainUpdate();
  EXPECT_EQ(slot(0).flags & kBiActive, 0u);
  EXPECT_EQ(func_00242a60(), 1);
}

TEST_F(Bi, HiddenSlotsStillAgeAndAGoneUnitFreesItsSlotAtOnce) {
  BtlUnit* off = plant_unit(1, 300, 200, -1);  // anchor out of range
  BtlUnit* faded = plant_unit(2, 300, 200);
  faded->fadeColor[3] = 0;
  plant_unit(3, 300, 200);
  popup(1, 0x1 | 0x10, 9);
  popup(2, 0x1 | 0x10, 9);
  popup(3, 0x1 | 0x10, 9);
  run(1);
  EXPECT_EQ(slot(0).flags & kBiHidden, kBiHidden);
  EXPECT_EQ(slot(1).flags & kBiHidden, kBiHidden);
  EXPECT_EQ(slot(2).flags & kBiHidden, 0u);
  EXPECT_EQ(func_00242ae0(3), 1);
  gDraw.clear();
  biMainDraw();
  int triangles = 0;
  for (const std::string& e : gDraw) triangles += e.rfind("tri", 0) == 0;
  EXPECT_EQ(triangles, 2 + 10);  // slot 2's picture and its five digit quads only

  gUnits.erase(3);  // the unit dies and is removed
  run(1);
  EXPECT_EQ(slot(2).flags & kBiActive, 0u);
  EXPECT_EQ(func_00242ae0(3), 0);
  // The faded unit comes back into view: the slot shows again.
  faded->fadeColor[3] = 128;
  run(1);
  EXPECT_EQ(slot(1).flags & kBiHidden, 0u);
  off->pos[2] = -1;
  run(47);
  EXPECT_EQ(slot(0).counter, 50);
  EXPECT_EQ(slot(0).flags & kBiActive, 0u);
  EXPECT_EQ(slot(1).flags & kBiActive, 0u);
}

TEST_F(Bi, TheGaugePointLiesFourteenPixelsBelowAUnitsAnchor) {
  plant_unit(1, 310.5f, 200.25f);
  plant_unit(2, 10, 10, -1);
  struct Case {
    int32_t id;
    int32_t result;
    float x, y;
  };
  const Case cases[] = {{1, 1, 310.5f, 214.25f}, {0x30001, 1, 310.5f, 214.25f}, {2, 0, -7, -7}, {9, 0, -7, -7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    float p[2] = {-7, -7};
    EXPECT_EQ(func_00242b80(c.id, p), c.result);
    EXPECT_FLOAT_EQ(p[0], c.x);
    EXPECT_FLOAT_EQ(p[1], c.y);
  }
}

TEST_F(Bi, TheDrawPassSendsPicturesThenGaugesThenNumbers) {
  plant_unit(1, 300, 200);
  popup(1, 0x2 | 0x40 | 0x10 | 0x20, 12, 3);  // kind 1 with the burst and both numbers
  popup(1, 0x8);                              // kind 2
  popup(1, 0x4);                              // kind 3
  popup(1, 0x10, 1);                          // a number alone
  run(1);
  gDraw.clear();
  biMainDraw();
  const std::vector<std::string> quad_tris = {"tri 4 012", "tri 4 023"};
  std::vector<std::string> want = {"state 9=2", "state 20=2", "state 8=0", "state 6=0"};
  const auto quad = [&](int32_t frame, bool additive) {
    want.push_back(additive ? "gs 3=71801" : "gs 3=717FB");
    want.push_back(additive ? "gs 2=48" : "gs 2=44");
    want.push_back("raster " + std::to_string(frame));
    want.insert(want.end(), quad_tris.begin(), quad_tris.end());
  };
  quad(18, false);
  quad(18, true);
  quad(19, false);
  quad(29, false);
  quad(28, false);
  quad(30, false);
  quad(34, false);
  want.push_back("gauges");
  const auto number = [&] {
    want.insert(want.end(), {"gs 3=717FB", "gs 2=44", "raster 46"});
    for (int q = 0; q < 5; ++q) want.insert(want.end(), quad_tris.begin(), quad_tris.end());
  };
  number();  // slot 0's first number
  number();  // and its second
  number();  // slot 3's
  EXPECT_EQ(gDraw, want);
}

TEST_F(Bi, ShutdownUnbindsTheBlockAndOperationsThenDoNothing) {
  plant_unit(1, 300, 200);
  popup(1, 0x10, 4);
  biMainShutdown();
  EXPECT_EQ(qz_guest_read32(kBiMainWork), 0u);
  EXPECT_EQ(func_00242a60(), 0);
  EXPECT_EQ(biMainAllocSlot(), nullptr);
  gDraw.clear();
  biMainUpdate();
  biMainDraw();
  EXPECT_TRUE(gDraw.empty());
  EXPECT_EQ(qz_guest_ptr<BiMainWork>(kBlock)->slots[0].counter, 0);
  biMainInit(qz_g2h(kBlock));  // for the fixture's shutdown
}

}  // namespace bi_main_test
