#include "test_game_disc_formation.h"

#include <cstring>
#include <stdexcept>

#include "game_executable.h"
#include "test_game_disc_semblan.h"

namespace {

constexpr uint32_t kFormationTable = 0x694F10;
constexpr uint32_t kEntryBytes = 224, kSlotBytes = 24, kEnemySlotsAt = 96, kCapsAt = 216;
constexpr size_t kPresentationRowBytes = 28;

void f32(GameExecutable& exe, uint32_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  exe.word(at, bits);
}

// One spot {available, x, z, radius cap, height cap}.
void spot(GameExecutable& exe, uint32_t at, const float xz[2], float radiusCap, float heightCap) {
  exe.word(at, 1);
  f32(exe, at + 4, xz[0]);
  f32(exe, at + 8, xz[1]);
  f32(exe, at + 16, radiusCap);
  f32(exe, at + 20, heightCap);
}

}  // namespace

void plant_battle_formation(GameExecutable& exe) {
  // Entry 0 is the first whose caps fit one small enemy, so the battle places its units by it.
  const uint32_t e = kFormationTable;
  spot(exe, e, kFormationHeroSpot, 0, 0);
  spot(exe, e + kEnemySlotsAt, kFormationEnemySpot, kFormationEnemyRadiusCap, kFormationEnemyHeightCap);
  exe.word(e + kCapsAt, 1u | 1u << 16);  // small 1, medium 1
  exe.word(e + kCapsAt + 4, 1);          // large 1
  static_assert(kEnemySlotsAt == 4 * kSlotBytes && kCapsAt == kEnemySlotsAt + 5 * kSlotBytes && kCapsAt + 8 == kEntryBytes);
  // The battle camera's factors: the look point halfway between the group and the actor, the
  // group shot's swing start a quarter farther out than its end, the wide shot's height and the
  // Semblan's reach and framing distance at their plain size.
  f32(exe, 0x7CAD88, 0.5f);   // look-point fraction
  f32(exe, 0x7CAD6C, 1.25f);  // swing distance factor
  f32(exe, 0x7CADB0, 1.0f);   // wide shot's height factor
  f32(exe, 0x7CAD8C, 1.0f);   // Semblan reach factor
  f32(exe, 0x7CAE0C, 1.0f);   // Semblan framing distance factor
  // The battle's base scene colour (red, green, blue, alpha bytes), to which the field colour
  // scale and the units' colours return after a skill's colours: white, the stage as it is drawn.
  exe.word(0x7CC970, 0xFFFFFFFF);
}

std::string skill_presentation_table(size_t bytes) {
  std::string t(bytes, '\0');
  const size_t r = kPresentationRowBytes * size_t(kSemblanSkill);
  if (t.size() < r + kPresentationRowBytes) throw std::logic_error("skill_presentation_table: the table is too short");
  t[r + 2] = 0x20;  // the skill shows its Semblan: the group framer's shot from beside the hero
  const auto colour = [&t, r](size_t at, uint32_t rgba) { std::memcpy(&t[r + at], &rgba, 4); };
  colour(4, kSkillStageColour);
  colour(8, 0xFFFFFFFF), colour(12, 0xFFFFFFFF);  // the field's lights as they are
  colour(16, kSkillCharColour), colour(20, kSkillCharColour);
  return t;
}
