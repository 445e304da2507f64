// The party support's animation choosers: the idle and fidget animation of a party character for
// the field being played (the walk and run choosers are declared beside them).
#include "Calendar/comu_table.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_scene.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"

namespace {

constexpr int32_t kHero = 1;
constexpr int32_t kFlagIdleLong = 3125;  // set by the pad task after 60 idle ticks
constexpr uint32_t kBadStatusOnly = 0x80;

enum class Place { Relaxed, Dungeon, Special, Major33 };

struct Field {
  int32_t major, minor;
  bool is(int32_t a, int32_t b) const { return major == a && minor == b; }
};

Field field() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? Field{s->major, s->minor} : Field{-1, -1};
}

bool dungeon_field(const Field& f) {
  if (func_001a01c0()) return true;
  if (f.minor == 50 && ((f.major >= 21 && f.major <= 27) || (f.major >= 41 && f.major <= 47))) return true;
  return f.is(22, 51) || f.is(23, 51) || f.is(24, 51) || (f.major == 39 && f.minor >= 1 && f.minor <= 3);
}

// The hero's place class by the first matching rule; `fidget` adds the November rule after rule 4.
Place hero_place(bool fidget) {
  const Field f = field();
  if (datGetScenarioMode() == 1 && (f.major == 4 || f.major == 5)) return Place::Relaxed;
  if (func_001a0310()) return Place::Relaxed;
  if ((f.is(7, 6) || f.is(8, 1) || f.is(9, 1)) && datGetTime() == 8) return Place::Relaxed;
  if (f.is(14, 5)) return Place::Special;
  if (fidget && f.major == 14 && datGetTime() == 6 && clndGetCurrentMonth() == 11 &&
      (clndGetCurrentDay() == 18 || clndGetCurrentDay() == 19))
    return Place::Relaxed;
  if (f.major == 33) return Place::Major33;
  if (f.major == 7 && datGetFlag(3584)) return Place::Special;
  if (f.major == 6 && datGetFlag(3680)) return Place::Relaxed;
  if (dungeon_field(f)) return Place::Dungeon;
  return Place::Relaxed;
}

int32_t idle_long() { return datGetFlag(kFlagIdleLong) ? 1 : 0; }
// B: 1 when the character's bad-status bits are exactly 0x80.
int32_t b_of(int32_t character) { return datGetBadStatusNoDown(character) == kBadStatusOnly ? 1 : 0; }

int32_t hero_idle(Place p) {
  switch (p) {
    case Place::Dungeon: return b_of(kHero);
    case Place::Special: return 0;
    default: return 1 - idle_long();
  }
}

}  // namespace

int32_t Q_Support_GetIdleAnimId(int32_t character) {
  if (character == kHero) return hero_idle(hero_place(false));
  const Field f = field();
  const bool s145 = f.is(14, 5);
  switch (character) {
    case 2: return f.major == 6 || f.major == 7 || s145 ? 0 : b_of(character);
    case 5: return s145 || datGetFlag(3119) || f.major == 33 ? 0 : b_of(character);
    case 7: return s145 || f.major == 33 ? 0 : b_of(character);
    case 10:
    case 13: return s145 ? 0 : b_of(character);
    default: return b_of(character);
  }
}

int32_t Q_Support_GetFidgetAnimId(int32_t character) {
  if (character != kHero) return Q_Support_GetIdleAnimId(character);
  switch (const Place p = hero_place(true)) {
    case Place::Relaxed: return 6 + static_cast<int32_t>(fld_unit_calls().random() % 3);
    case Place::Dungeon: return 15;
    default: return hero_idle(p);
  }
}
