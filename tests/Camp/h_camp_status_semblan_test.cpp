// A Semblan's stat panel and the status screen's Semblan page as drawn: icons
// and affinity marks, stat values and bars, the skill block, the experience
// still needed, and the page's four phases, recorded by value through the card
// services; the Semblan's figures come from stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Main/dat_record.h"
#include "camp_card_standins.h"
#include "camp_fixture.h"

using namespace camp_test;

namespace {

struct Figures {
  int32_t stats[5] = {9, 10, 99, 0, 50};
  int32_t totals[5] = {1, 2, 3, 4, 5};
  uint32_t affinity[10] = {0x4000000, 0x6000000, 0x2000000, 0x1000000,  0x10000000,
                           0x8000000, 0,         0x4000000, 0x18000000, 0};
  uint32_t exp = 1000, next = 2234;
  int32_t toLearn = 1, nextValue = 12;
  std::vector<uint16_t> upcoming = {0x30, 0x31, 0x32, 0x33, 0x34};
} gFig;

int32_t st_stat(const DatSemblan*, int32_t i) { return gFig.stats[i]; }
int32_t st_total(const DatSemblan*, int32_t i) { return gFig.totals[i]; }
uint32_t st_affinity(const DatSemblan*, int32_t a) { return gFig.affinity[a]; }
uint32_t st_exp(const DatSemblan*) { return gFig.exp; }
uint32_t st_next(const DatSemblan*) { return gFig.next; }
int32_t st_to_learn(DatSemblan*) { return gFig.toLearn; }
int32_t st_next_value(DatSemblan*) { return gFig.nextValue; }
void st_upcoming(DatSemblan*, uint16_t* ids, int32_t* n) {
  *n = static_cast<int32_t>(gFig.upcoming.size());
  for (int32_t i = 0; i < *n && i < 8; ++i) ids[i] = gFig.upcoming[i];
}
const char* st_skill_name(int32_t id) {
  static std::map<int32_t, std::string> names;
  return (names[id] = "S" + std::to_string(id)).c_str();
}
int32_t st_number(float x, float y, float z, int32_t alpha, int32_t font, const char* t, int32_t flags) {
  EXPECT_EQ(z, 100.0f);
  gOut.push_back("num " + std::string(t) + " " + card_num(x) + "," + card_num(y) + " a" + std::to_string(alpha) + " " +
                 std::to_string(font) + " " + std::to_string(flags));
  return 0;
}
const CampStatServices kFigures = {st_stat,     st_total,      st_affinity, st_exp,        st_next,
                                   st_to_learn, st_next_value, st_upcoming, st_skill_name, st_number};

class CampStatTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseCardServices(&kRecording);
    h_campUseStatServices(&kFigures);
    gFig = Figures{};
    gOut.clear();
    s_.id = 0x33;
    s_.level = 7;
    const int16_t skills[8] = {0x10, 0x11, 0, 0, 0x20, 0, 0, 0};
    std::copy(skills, skills + 8, s_.skills);
  }
  void TearDown() override {
    h_campUseCardServices(nullptr);
    h_campUseStatServices(nullptr);
    CampTest::TearDown();
  }
  static Names take() {
    Names n;
    n.swap(gOut);
    return n;
  }
  static bool has(const Names& n, const std::string& line) { return std::find(n.begin(), n.end(), line) != n.end(); }
  DatSemblan s_{};
};

TEST_F(CampStatTest, IconsMarksValuesAndBars) {
  for (int32_t i = -1; i <= 9; ++i) h_campStatusRenderStatIcon(0.0f, 0.0f, 100.0f, i, 0);
  EXPECT_EQ(take(), (Names{"R10 0 29,44 f0", "R10 1 69,44 f0", "R10 2 109,44 f0", "R10 3 159,44 f0", "R10 4 199,44 f0",
                           "R10 5 239,44 f0", "R10 6 279,44 f0", "R10 7 319,44 f0", "R10 8 359,44 f0"}));
  // The first bit found in the mark order wins; attribute 7 has no place (the
  // eighth mark is 8's).
  h_campStatusDrawStatLabels(0.0f, 0.0f, 100.0f, &s_, 0);
  EXPECT_EQ(take(),
            (Names{"R10 13 32,72 f0", "R10 13 72,72 f0", "R10 14 112,72 f0", "R10 12 162,72 f0", "R10 11 202,72 f0",
                   "R10 10 242,72 f0", "R10 15 282,72 f0", "R10 11 322,72 f0", "R10 15 362,72 f0"}));
  // 9 one digit; 10 two; 99 plus a gain of 1 shows the frame after 9 as its
  // tens; 0; 50.
  CampStatPreview preview{};
  preview.gains[2] = 1;
  h_campStatusDrawStatValues(0.0f, 0.0f, 100.0f, &preview, &s_, 0);
  EXPECT_EQ(take(), (Names{"digit 20 85,106 f0", "digit 12 69,125 f0", "digit 11 85,125 f0", "digit 21 69,144 f0",
                           "digit 11 85,144 f0", "digit 11 85,163 f0", "digit 16 69,182 f0", "digit 11 85,182 f0"}));
  h_campStatusDrawSkillValues(0.0f, 0.0f, 100.0f, nullptr, &s_, 0);
  EXPECT_EQ(take(), (Names{"digit 12 85,106 f0", "digit 13 85,125 f0", "digit 14 85,144 f0", "digit 15 85,163 f0",
                           "digit 16 85,182 f0"}));
  // 99 fills 227 pixels; the gain bar starts two pixels after it.
  h_campStatusDrawRankValue(0.0f, 0.0f, 100.0f, 1, 99, 10, 0);
  EXPECT_EQ(take(),
            (Names{"R10 20 104,123 f0", "R10 21 333,123 f0", "R10 24 108,124 f0 w227", "R10 16 337,124 f0 w22"}));
  h_campStatusDrawRankValue(0.0f, 0.0f, 100.0f, 0, 50, 0, 7);
  EXPECT_EQ(take(), (Names{"R10 20 104,104 f7", "R10 21 333,104 f7", "R10 24 108,105 f7 w114"}));
}

TEST_F(CampStatTest, TheSkillBlockWithItsNextSkillAndUpcomingBoxes) {
  CampStatPreview preview{};
  preview.newSkill[1] = 1;
  h_campStatusDrawEquipment(0.0f, 0.0f, 100.0f, &preview, &s_, 0);
  EXPECT_EQ(take(), (Names{"card 18 34,316 f0",
                           "text S16 44,323 z100 95B9FFFF 6 1 16 120",
                           "card 18 34,340 f0",
                           "card 25 39,356 f0",
                           "text S17 44,347 z100 77FFCFFF 6 1 16 120",
                           "card 18 34,364 f0",
                           "card 18 34,388 f0",
                           "card 18 224,316 f0",
                           "text S32 234,323 z100 95B9FFFF 6 1 16 120",
                           "card 18 224,340 f0",
                           "card 18 224,364 f0",
                           "card 18 224,388 f0",
                           "card 21 411,326 f0",
                           "card 23 557,326 f0",
                           "digit 12 526,328 f0",
                           "digit 13 541,328 f0",
                           "card 19 414,340 f0",
                           "text S48 424,347 z100 95B9FFFF 6 1 16 120",
                           "card 20 414,366 f0",
                           "card 20 414,390 f0",
                           "card 20 476,366 f0",
                           "card 20 476,390 f0"}));

  // Nine upcoming skills: the first named and six boxes; a next value below 10
  // is one digit; the fade goes into the names' alpha.
  gFig.upcoming.assign(9, 0x40);
  gFig.nextValue = 7;
  h_campStatusDrawEquipment(0.0f, 0.0f, 100.0f, nullptr, &s_, 40);
  Names n = take();
  EXPECT_TRUE(has(n, "digit 18 534,328 f40"));
  EXPECT_TRUE(has(n,
                  "text S17 44,347 z100 95B9FFD7 6 1 16 120"));  // no preview: nothing new
  EXPECT_EQ(std::count_if(n.begin(), n.end(), [](const std::string& l) { return l.rfind("card 20 ", 0) == 0; }), 6);
  EXPECT_TRUE(has(n, "card 20 538,390 f40"));

  // Nothing to learn and an empty upcoming list: the slots alone.
  gFig.toLearn = 0;
  gFig.upcoming = {0};
  s_.skills[0] = s_.skills[1] = s_.skills[4] = 0;
  h_campStatusDrawEquipment(0.0f, 0.0f, 100.0f, nullptr, &s_, 0);
  n = take();
  EXPECT_EQ(n.size(), 8u);
  EXPECT_TRUE(std::all_of(n.begin(), n.end(), [](const std::string& l) { return l.rfind("card 18 ", 0) == 0; }));
}

TEST_F(CampStatTest, PanelsAndTheExperienceStillNeeded) {
  h_campStatusDrawSemblanStatPanelNoValues(10.5f, 20.5f, 100.0f, nullptr, &s_, 0);
  Names n = take();
  ASSERT_EQ(n.size(),
            23u);  // 9 icons, 9 marks, 2 headings, 2 frames and the number
  EXPECT_EQ(n[18], "R10 18 40.5,120.5 f0");
  EXPECT_EQ(n[19], "R10 19 40.5,179.5 f0");
  EXPECT_EQ(n[20], "card 17 43.5,298.5 f0");
  EXPECT_EQ(n[21], "card 34 297.5,298.5 f0");
  EXPECT_EQ(n[22], "num 1234 297,300 a255 4 1");
  s_.level = 99;
  h_campStatusDrawSemblanStatPanelNoValues(0.0f, 0.0f, 100.0f, nullptr, &s_, 55);
  EXPECT_EQ(take().back(), "num 0 287,280 a200 4 1");

  // The full panels: values and bars from the stats with equipment, or from the
  // totals.
  s_.level = 7;
  CampStatPreview preview{};
  preview.gains[0] = 3;
  h_campStatusDrawSemblanStatPanel(0.0f, 0.0f, 100.0f, &preview, &s_, 0);
  n = take();
  EXPECT_TRUE(has(n, "digit 12 69,106 f0"));      // 9 + 3
  EXPECT_TRUE(has(n, "R10 16 130,105 f0 w6"));    // the gain bar after 20 pixels
  EXPECT_TRUE(has(n, "R10 24 108,143 f0 w227"));  // 99
  EXPECT_EQ(n.back(), "num 1234 287,280 a255 4 1");
  FUN_0012bfb0(0.0f, 0.0f, 100.0f, nullptr, &s_, 0);
  n = take();
  EXPECT_TRUE(has(n, "digit 16 85,182 f0"));     // total 5
  EXPECT_TRUE(has(n, "R10 24 108,181 f0 w11"));  // 5 x 227 / 99
  EXPECT_FALSE(has(n, "R10 24 108,143 f0 w227"));
}

TEST_F(CampStatTest, TheSemblanPagePhases) {
  h_campStatusDrawSteady(0.0f, 0.0f, 100.0f, &s_, 0);
  const Names steady = take();
  ASSERT_GT(steady.size(), 14u);
  // The guide row after the icons, at its absolute places.
  EXPECT_EQ(Names(steady.begin() + 9, steady.begin() + 14),
            (Names{"R1 0 34,415 f0", "R1 10 50,415 f0", "R1 11 212,415 f0", "R12 1 561,415 f0", "R12 5 361,415 f0"}));
  Names without = steady;
  without.erase(without.begin() + 9, without.begin() + 14);
  h_campStatusRenderMode(0.0f, 0.0f, 100.0f, &s_, 3, 0, 0);
  EXPECT_EQ(take(), without);
  h_campStatusRenderMode(0.0f, 0.0f, 100.0f, &s_, 2, 0, 0);
  EXPECT_EQ(take(), steady);
  h_campStatusRenderMode(0.0f, 0.0f, 100.0f, &s_, 4, 0, 0);
  EXPECT_TRUE(take().empty());

  // Leaving: step 1 moves everything 60 right at fade 51 but the guide row;
  // step 5 draws nothing.
  h_campStatusDrawEntering(0.0f, 0.0f, 100.0f, &s_, 1);
  Names leaving = take();
  EXPECT_EQ(leaving[0], "R10 0 89,44 f51");
  EXPECT_EQ(leaving[9], "R1 0 34,415 f51");
  EXPECT_EQ(leaving.back(), "num 1234 347,280 a204 4 1");
  h_campStatusDrawEntering(0.0f, 0.0f, 100.0f, &s_, 5);
  EXPECT_TRUE(take().empty());

  // Step 1: icon 0 450 right at fade 230, icon 1 500 right hidden; the skill
  // block and the experience hidden.
  h_campStatusDrawTransition(0.0f, 0.0f, 100.0f, &s_, 1);
  Names s1 = take();
  EXPECT_EQ(s1[0], "R10 0 479,44 f230");
  EXPECT_EQ(s1[1], "R10 1 569,44 f255");
  EXPECT_EQ(s1[2], "card 18 34,316 f255");
  EXPECT_EQ(s1.back(), "num 1234 287,280 a0 4 1");
  // Step 4: the headings and bars slide at x + 240 with fade 204 and bars at a
  // fifth of the stat.
  h_campStatusDrawTransition(0.0f, 0.0f, 100.0f, &s_, 4);
  Names s4 = take();
  EXPECT_TRUE(has(s4, "R10 18 270,100 f204"));
  EXPECT_TRUE(has(s4, "R10 24 348,181 f204 w22"));  // 50 / 5 = 10
  EXPECT_TRUE(has(s4, "R10 13 32,72 f204"));        // the marks stay at the origin
  EXPECT_FALSE(has(s4, "digit 20 85,106 f255"));    // no values before step 5
  h_campStatusDrawTransition(0.0f, 0.0f, 100.0f, &s_, 6);
  EXPECT_TRUE(has(take(), "digit 20 85,106 f170"));
  // From step 8 all but the icons is in place; icon 8 settles at step 18.
  h_campStatusDrawTransition(0.0f, 0.0f, 100.0f, &s_, 8);
  Names s8 = take();
  EXPECT_EQ(s8[0], "R10 0 129,44 f51");
  EXPECT_EQ(Names(s8.begin() + 9, s8.end()), Names(steady.begin() + 9, steady.end()));
  h_campStatusDrawTransition(0.0f, 0.0f, 100.0f, &s_, 17);
  EXPECT_EQ(take()[8], "R10 8 409,44 f26");
  h_campStatusRenderMode(0.0f, 0.0f, 100.0f, &s_, 0, 18, 0);
  EXPECT_EQ(take(), steady);
}

}  // namespace
