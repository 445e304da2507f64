// The fusion rules' own tables: the skill-rank maps of the two scenarios.
#include <array>

#include "Event/Fcl/fcl_rules_internal.h"

namespace {

constexpr int kSkills = fcl_rules::kSkillCount;
using RankMap = std::array<int8_t, kSkills>;

constexpr RankMap make_rank_map(bool answer) {
  RankMap m{};
  constexpr int8_t kNine[9] = {1, 3, 5, 2, 4, 6, 0, 0, 9};
  // Choice: the families of nine go on through 37..72 as through 1..36; 73..76, 112..150 and
  // 192..238 take the middle rank 5; 476..606 go on with the 5, 6, 7, 8 cycle of 464..475.
  for (int s = 1; s <= 72; ++s) m[s] = kNine[(s - 1) % 9];
  for (int s = 73; s <= 76; ++s) m[s] = 5;
  for (int s = 112; s <= 150; ++s) m[s] = 5;
  for (int s = 192; s <= 238; ++s) m[s] = 5;
  for (int s = 464; s <= 606; ++s) m[s] = static_cast<int8_t>(5 + (s - 464) % 4);
  // 77..111, 151..191, 239..463 and 607..623 stay 0 (never inherited).
  // Where the two scenarios differ.
  m[123] = m[124] = answer ? 0 : 3;
  m[144] = answer ? 8 : 0;
  m[145] = answer ? 6 : 0;
  m[149] = answer ? 0 : 6;
  m[150] = answer ? 0 : 8;
  m[573] = answer ? 0 : 6;
  for (int s = 582; s <= 586; ++s) m[s] = answer ? 0 : 6;
  return m;
}

constexpr RankMap sFclSkillRankMapJourney = make_rank_map(false);
constexpr RankMap sFclSkillRankMapAnswer = make_rank_map(true);

}  // namespace

namespace fcl_rules {

const int8_t* rank_map_journey() { return sFclSkillRankMapJourney.data(); }
const int8_t* rank_map_answer() { return sFclSkillRankMapAnswer.data(); }

}  // namespace fcl_rules
