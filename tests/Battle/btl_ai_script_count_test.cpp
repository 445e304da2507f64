// AI script counts and averages: living own-side and opposing units passing or failing the
// buff-state, bad-status and HP tests (the dead never count), the sides' average levels, and the
// normal-hit candidates without a lasting ailment.
#include <vector>

#include "btl_ai_script_fixture.h"

namespace {

using namespace ai_script_test;

class AiScriptCount : public AiScriptTest {};

TEST_F(AiScriptCount, CountsOfLivingUnitsPassingOrFailingATest) {
  const GuestAddress p2 = action(5, 0, 90, 5), p1 = action(4, 0, 30, 3);
  const GuestAddress dead = action(3, 1, 10, 11), ally = action(2, 1, 20, 9), me = action(0, 1, 60, 7);
  data(dead)->badStatus = 0x80000 | 0x4;
  data(ally)->badStatus = 0x4;
  data(p1)->badStatus = 0x4;
  rec().stated = {data_addr(me), data_addr(dead), data_addr(p2)};
  struct Case {
    uint32_t id;
    int32_t param;
    int32_t want;
  };
  const Case cases[] = {
      {0x195, 1, 1},   // me (the dead one does not count)
      {0x196, 1, 1},   // the ally
      {0x197, 0x4, 1}, // the ally
      {0x197, 0x80000, 0},
      {0x198, 1, 1},   // p2
      {0x199, 1, 1},   // p1
      {0x1c8, 20, 1},  // the ally at 20 percent
      {0x1c8, 60, 2},
      {0x1c8, 19, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.id, me, {c.param}), c.want) << std::hex << c.id << " " << c.param;
  // From the party side the sides swap.
  EXPECT_EQ(ask(0x195, p1, {1}), 1);
  EXPECT_EQ(ask(0x198, p1, {1}), 1);
  EXPECT_EQ(ask(0x199, p1, {1}), 1);
}

TEST_F(AiScriptCount, AverageLevelsOfTheLivingAndNormalHitCandidatesWithoutAilments) {
  const GuestAddress p3 = action(6, 0, 50, 20), p2 = action(5, 0, 90, 5), p1 = action(4, 0, 30, 3);
  const GuestAddress ally = action(2, 1, 20, 9), me = action(0, 1, 60, 7);
  data(p3)->badStatus = 0x80000;
  EXPECT_EQ(run(0x1c9, me), -1);
  EXPECT_EQ(result(), 8);  // 7 and 9
  EXPECT_EQ(run(0x1ca, me), -1);
  EXPECT_EQ(result(), 4);  // 3 and 5; the dead one's 20 is left out
  EXPECT_EQ(run(0x1c9, p1), -1);
  EXPECT_EQ(result(), 4);
  // Normal-hit candidates (the living opposing units that do not null the attribute) without an
  // ailment: p1 is poisoned, p2 nulls it, so none; without p2's null it counts.
  data(p1)->badStatus = 0x4;
  rec().nulled = {data_addr(p2)};
  EXPECT_EQ(run(0x1e5, me, {5}), -1);
  EXPECT_EQ(result(), 0);
  rec().nulled.clear();
  EXPECT_EQ(run(0x1e5, me, {5}), -1);
  EXPECT_EQ(result(), 1);
  data(p1)->badStatus = 0;
  EXPECT_EQ(run(0x1e5, me, {5}), -1);
  EXPECT_EQ(result(), 2);
  (void)ally;
}

}  // namespace
