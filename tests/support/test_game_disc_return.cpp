#include "test_game_disc_return.h"

#include <cstring>

#include "game_executable.h"
#include "script_builder.h"

namespace {

// The battle's hero-death watch: it waits (returns 0) for its first ten frames and while a battle
// exists, then is done once the hero is alive. No arguments.
constexpr int16_t kWatchHeroDeath = 0xA6;
// CHANGE_FIELD: major, minor, start marker, alternative minor (0: the field's own).
constexpr int16_t kChangeField = 0x21;
constexpr uint32_t kChangeFieldArguments = 4;
constexpr int16_t kTownMajor = 6, kTownMinor = 3;

}  // namespace

std::vector<TestFieldPiece> battle_return_markers() {
  TestFieldPiece m{};
  m.index = kBattleReturnMarker;
  std::memcpy(m.position, kBattleReturnPosition, sizeof m.position);
  m.value = kBattleReturnYaw;
  return {m};
}

void add_battle_return(ScriptBuilder& s) {
  // The arguments are read from the top of the stack: pushed last to first.
  s.comm(kWatchHeroDeath)
      .push_short(0)
      .push_short(int16_t(kBattleReturnMarker))
      .push_short(kTownMinor)
      .push_short(kTownMajor)
      .comm(kChangeField);
}

void plant_battle_return(GameExecutable& exe) { exe.command_arguments(kChangeField, kChangeFieldArguments); }
