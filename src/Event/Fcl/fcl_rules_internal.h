// Shared by the fusion rules' source files.
#pragma once
#include <cstdint>

namespace fcl_rules {

constexpr int kSkillCount = 624;

// The two skill-rank maps (kSkillCount signed ranks each): main story and epilogue.
const int8_t* rank_map_journey();
const int8_t* rank_map_answer();

}  // namespace fcl_rules
